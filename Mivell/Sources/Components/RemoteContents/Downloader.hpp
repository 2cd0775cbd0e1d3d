#pragma once

#include "Mivell/Sources/Components/RemoteContents/MivellFileManager.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Mivell {

class ContentDocument;

// A session as the downloader needs it: download tasks for URLs.
class MivellURLSession {
public:
    using FinishedDownloading = std::function<void(std::shared_ptr<MivellURLSession> session,
                                                   const std::optional<Foundation::HTTPURLResponse>& response,
                                                   const Foundation::URL& location)>;
    using Completed = std::function<void(std::shared_ptr<MivellURLSession> session,
                                         const std::optional<Foundation::Error>& error)>;

    virtual ~MivellURLSession() = default;
    // A started download of `url`: `finished` once the body is in a temporary
    // file (removed after it returns), then `completed` in every case.
    virtual std::shared_ptr<Foundation::URLSessionTask> downloadTask(const Foundation::URL& url,
                                                                     FinishedDownloading finished,
                                                                     Completed completed) = 0;
    virtual void invalidateAndCancel() = 0;
};

// What receives a download's outcome and settles one promise with it.
class PromisableDownloadDelegate : public std::enable_shared_from_this<PromisableDownloadDelegate> {
public:
    virtual ~PromisableDownloadDelegate() = default;

    std::function<void()> resolveClosure;
    std::function<void(Foundation::Error)> rejectClosure;
    Mornel::LateInit<std::shared_ptr<MivellURLSession>> session;
    Mornel::LateInit<std::shared_ptr<Foundation::URLSessionTask>> downloadTask;

    // The body is at `location`, a temporary file.
    virtual void didFinishDownloading(const std::shared_ptr<MivellURLSession>& session,
                                      const std::optional<Foundation::HTTPURLResponse>& response,
                                      const Foundation::URL& location) = 0;
    // The task ended, with the transfer's error when it failed.
    virtual void didComplete(const std::shared_ptr<MivellURLSession>& session,
                             const std::optional<Foundation::Error>& error) = 0;
    // The largest body the download may write; none: no bound.
    virtual std::optional<std::int64_t> maximumDownloadSize() const { return std::nullopt; }
};

namespace Downloader {

struct Dependencies {
    // One new session per download.
    std::function<std::shared_ptr<MivellURLSession>(Foundation::URLSessionConfiguration)> sessionFactory;

    // Sessions over the platform's URL sessions, each with a serial delegate queue of its own.
    static Dependencies live();
};

// Starts downloads on behalf of delegates: wires the promise's two settle
// functions into the delegate, makes a session (bounded by the delegate's
// maximumDownloadSize) and a task, and starts it.
class Manager {
public:
    Mornel::LateInit<Dependencies> dependencies;

    void download(const Foundation::URL& url, const std::shared_ptr<PromisableDownloadDelegate>& delegate,
                  std::function<void()> resolve, std::function<void(Foundation::Error)> reject);
};

} // namespace Downloader

namespace RemoteContents {

// The largest content file, downloaded or stored, in bytes: the setting
// ZAVE_MAXIMUM_CONTENT_FILE_BYTES (a positive number of bytes; another value
// is reported and the default kept), else 64 MiB. Counted as the file arrives,
// after decompression.
inline constexpr const char* maximumContentFileSizeVariable = "ZAVE_MAXIMUM_CONTENT_FILE_BYTES";
inline constexpr std::int64_t defaultMaximumContentFileSize = 64 * 1024 * 1024;
std::int64_t maximumContentFileSizeSetting();
// A content file over the bound fails as a data task's body over its bound
// does: URLError dataLengthExceedsMaximum.
Foundation::Error contentFileTooLargeError(std::int64_t maximumSize);

// Checks the document of a downloaded content file, read once, before its
// bytes replace the old file.
using ContentCheck = std::function<tl::expected<void, Foundation::Error>(const ContentDocument&)>;

// Puts the downloaded content file in place. Only a successful answer (status
// 200 to 299) of at most `maximumSize` bytes whose body is one JSON object
// replaces the content file, and it does so atomically, once `check` (when
// given) accepts it; anything else rejects and leaves the old file whole.
class DownloadTaskDelegate final : public PromisableDownloadDelegate {
public:
    DownloadTaskDelegate(std::string contentPath, std::shared_ptr<MivellFileManager> fileManager,
                         ContentCheck check = nullptr, std::int64_t maximumSize = defaultMaximumContentFileSize)
        : contentPath(std::move(contentPath)), fileManager(std::move(fileManager)), check(std::move(check)),
          maximumSize(maximumSize) {}

    const std::string contentPath;
    const std::shared_ptr<MivellFileManager> fileManager;
    const ContentCheck check;
    const std::int64_t maximumSize;

    std::optional<std::int64_t> maximumDownloadSize() const override { return maximumSize; }

    void didFinishDownloading(const std::shared_ptr<MivellURLSession>& session,
                              const std::optional<Foundation::HTTPURLResponse>& response,
                              const Foundation::URL& location) override;
    void didComplete(const std::shared_ptr<MivellURLSession>& session,
                     const std::optional<Foundation::Error>& error) override;

private:
    void resolve();
    void reject(Foundation::Error error);
    std::mutex mutex_;
    bool settled_ = false;
};

// The error of an answer whose status is not 200 to 299 (domain
// "Mivell.RemoteContents.DownloadError", code the status).
Foundation::Error badStatusError(int status);

} // namespace RemoteContents

} // namespace Mivell
