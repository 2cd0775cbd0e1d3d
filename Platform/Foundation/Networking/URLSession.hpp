#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLResponse.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// The error of a failed transfer, carried as the typed value of a
// Foundation::Error in the domain "NSURLErrorDomain" with the code below.
struct URLError {
    enum class Code : long {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        badServerResponse = -1011,
        secureConnectionFailed = -1200,
        serverCertificateUntrusted = -1202,
        cannotCreateFile = -3000,
        cannotWriteToFile = -3003,
        dataLengthExceedsMaximum = -1103,
    };
    Code code = Code::unknown;
    std::optional<URL> failingURL;
    std::string detail; // what the transport said, for logs
};

inline constexpr std::string_view URLErrorDomain = "NSURLErrorDomain";
Error makeURLError(URLError::Code code, std::optional<URL> failingURL, std::string detail);
// The URLError inside `error`, when it is one.
const URLError* asURLError(const Error& error);

// Settings of a session. Certificate and host-name verification is always on;
// a CA file can be trusted on top of the system's authorities.
struct URLSessionConfiguration {
    // The environment variable from which defaultConfiguration() takes the
    // extra CA file (PEM); local runs and tests trust their own certificate so.
    static constexpr const char* extraCAFileVariable = "ZAVE_EXTRA_CA_FILE";
    // The environment variable from which defaultConfiguration() takes
    // maximumResponseBodySize: a positive number of bytes. Any other value is
    // logged as an error and the default kept.
    static constexpr const char* maximumResponseBodySizeVariable = "ZAVE_MAXIMUM_RESPONSE_BODY_BYTES";

    // Longest time a whole transfer may take, in seconds.
    double timeoutIntervalForResource = 7 * 24 * 3600;
    // Header fields sent with every request unless the request sets them.
    HTTPHeaderFields httpAdditionalHeaders;
    // Connections kept open to one host at most.
    int httpMaximumConnectionsPerHost = 6;
    // PEM certificates trusted in addition to the system's authorities.
    std::optional<std::filesystem::path> additionalTrustedCAFile;
    // Largest body a data task takes, in bytes, counted as it arrives after
    // decompression; a larger answer fails its task with
    // dataLengthExceedsMaximum. The memory a body takes while it arrives stays
    // within this plus about a megabyte. Download tasks write to a file and
    // are not bounded by it.
    std::int64_t maximumResponseBodySize = 64 * 1024 * 1024;
    // Largest body a download task writes, in bytes, counted in the same way;
    // a larger answer fails its task with dataLengthExceedsMaximum and leaves
    // no file. None (the default), or 0 or less: downloads are not bounded.
    std::optional<std::int64_t> maximumDownloadSize;

    // The defaults above, with additionalTrustedCAFile and
    // maximumResponseBodySize from the environment.
    static URLSessionConfiguration defaultConfiguration();
};

enum class URLSessionTaskState { running, suspended, canceling, completed };

// One transfer. Created suspended; resume() starts it; its completion runs
// exactly once, on the session's delegate queue or the queue given for it.
class URLSessionTask {
public:
    struct State;
    explicit URLSessionTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::uint64_t taskIdentifier() const;
    const URLRequest& originalRequest() const;
    URLSessionTaskState state() const;
    // The response once headers arrived; the error once it failed.
    std::optional<HTTPURLResponse> response() const;
    std::optional<Error> error() const;

    void resume();
    // Stops the transfer; the completion gets URLError cancelled unless it
    // finished already.
    void cancel();

private:
    std::shared_ptr<State> state_;
};

using DataTaskCompletion =
    std::function<void(std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error)>;
// `location` names a temporary file that is removed once the completion
// returns: move or copy it there.
using DownloadTaskCompletion = std::function<void(std::optional<URL> location, std::optional<HTTPURLResponse> response,
                                                  std::optional<Error> error)>;
// Bytes written so far and the expected total (-1 when unknown); runs on the
// completion's queue.
using DownloadProgress = std::function<void(std::int64_t written, std::int64_t expected)>;

// A session of HTTP(S) transfers over one pool of connections, which are kept
// open and reused between requests to the same host.
class URLSession {
public:
    // A session whose completions run on `delegateQueue`.
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration, Dispatch::DispatchQueue delegateQueue);
    // A session with a serial delegate queue of its own.
    static std::shared_ptr<URLSession> make(URLSessionConfiguration configuration);
    // The process's session with the default configuration. Each task trusts
    // the extra CA file that the environment names when the task is made.
    static std::shared_ptr<URLSession> shared();

    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    const URLSessionConfiguration& configuration() const { return configuration_; }
    Dispatch::DispatchQueue delegateQueue() const { return delegateQueue_; }

    // The body in memory. `completionQueue` replaces the delegate queue for this task.
    std::shared_ptr<URLSessionTask> dataTask(URLRequest request, DataTaskCompletion completion,
                                             std::optional<Dispatch::DispatchQueue> completionQueue = std::nullopt);
    // The body in a temporary file under the sandbox's "tmp" folder.
    std::shared_ptr<URLSessionTask> downloadTask(URLRequest request, DownloadTaskCompletion completion,
                                                 DownloadProgress progress = {},
                                                 std::optional<Dispatch::DispatchQueue> completionQueue = std::nullopt);

    // Cancels every task; later tasks complete at once as cancelled.
    void invalidateAndCancel();

    struct Engine;

private:
    URLSession(URLSessionConfiguration configuration, Dispatch::DispatchQueue delegateQueue);

    // The extra CA file a new task trusts.
    std::optional<std::filesystem::path> trustedCAFile() const;

    URLSessionConfiguration configuration_;
    Dispatch::DispatchQueue delegateQueue_;
    bool followsEnvironment_ = false;
    std::shared_ptr<Engine> engine_;
};

} // namespace Foundation
