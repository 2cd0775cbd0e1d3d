/*
 * Runs each download in a session of its own and settles one promise from the outcome.
 * Manager::download hands the settle functions to the delegate, makes a session and a task, and
 * starts the task; the session's callbacks then lead back into the delegate. For content files,
 * DownloadTaskDelegate vets the temporary file step by step and replaces the stored file last. The
 * finish callback comes before the completion callback, and a flag under a mutex lets only the
 * first outcome count, so completion can reject without asking what happened earlier.
 */
#include "Mivell/Sources/Components/RemoteContents/Downloader.hpp"

#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentReading.hpp"
#include "Platform/Runtime/Settings.hpp"

namespace Mivell {

namespace {

// Must be owned by a shared_ptr, as live() makes it, because downloadTask calls shared_from_this.
class PlatformSession final : public MivellURLSession, public std::enable_shared_from_this<PlatformSession> {
public:
    explicit PlatformSession(Foundation::URLSessionConfiguration configuration)
        : session_(Foundation::URLSession::make(std::move(configuration))) {}

    std::shared_ptr<Foundation::URLSessionTask> downloadTask(const Foundation::URL& url, FinishedDownloading finished,
                                                             Completed completed) override {
        std::weak_ptr<PlatformSession> weak = shared_from_this();
        auto self = shared_from_this();
        // The handler captures self, so this wrapper and the session it owns stay alive as long as
        // the handler does, even if the caller drops its pointer.
        return session_->downloadTask(
            Foundation::URLRequest(url),
            [self, finished = std::move(finished), completed = std::move(completed)](
                std::optional<Foundation::URL> location, std::optional<Foundation::HTTPURLResponse> response,
                std::optional<Foundation::Error> error) {
                // A transfer error or a missing location skips finished, but completed still runs.
                // It runs second, so the delegate has dealt with the file before it hears that the
                // task ended.
                if (!error && location) finished(self, response, *location);
                completed(self, error);
            });
    }
    void invalidateAndCancel() override { session_->invalidateAndCancel(); }

private:
    std::shared_ptr<Foundation::URLSession> session_;
};

} // namespace

Downloader::Dependencies Downloader::Dependencies::live() {
    return {[](Foundation::URLSessionConfiguration configuration) -> std::shared_ptr<MivellURLSession> {
        return std::make_shared<PlatformSession>(std::move(configuration));
    }};
}

void Downloader::Manager::download(const Foundation::URL& url, const std::shared_ptr<PromisableDownloadDelegate>& delegate,
                                   std::function<void()> resolve, std::function<void(Foundation::Error)> reject) {
    // Both closures are set before the task is resumed: a callback that found them empty would
    // mark the delegate settled without settling the promise.
    delegate->resolveClosure = [resolve = std::move(resolve)] { resolve(); };
    delegate->rejectClosure = std::move(reject);
    auto configuration = Foundation::URLSessionConfiguration::defaultConfiguration();
    // Must precede the making of the session, which takes the configuration by move.
    configuration.maximumDownloadSize = delegate->maximumDownloadSize();
    auto session = dependencies.wrappedValue().sessionFactory(std::move(configuration));
    delegate->session = session;
    // The session's callbacks hold the delegate until the task has ended.
    auto task = session->downloadTask(
        url,
        [delegate](std::shared_ptr<MivellURLSession> s, const std::optional<Foundation::HTTPURLResponse>& response,
                   const Foundation::URL& location) { delegate->didFinishDownloading(s, response, location); },
        [delegate](std::shared_ptr<MivellURLSession> s, const std::optional<Foundation::Error>& error) {
            delegate->didComplete(s, error);
        });
    delegate->downloadTask = task;
    task->resume();
}

namespace RemoteContents {

std::int64_t maximumContentFileSizeSetting() {
    return Runtime::Settings::environment().maximumContentFileBytes;
}

Foundation::Error contentFileTooLargeError(std::int64_t maximumSize) {
    return Foundation::makeURLError(Foundation::URLError::Code::dataLengthExceedsMaximum, std::nullopt,
                                    "the content file is larger than " + std::to_string(maximumSize) + " bytes");
}

Foundation::Error badStatusError(int status) {
    return Foundation::Error("Mivell.RemoteContents.DownloadError", status,
                             "The content service answered with status " + std::to_string(status));
}

// The lock covers only the flag. The closure runs after its release, so code it calls may reach
// resolve or reject again without deadlock; that second call finds settled_ true and returns.
void DownloadTaskDelegate::resolve() {
    {
        std::lock_guard lock(mutex_);
        if (settled_) return;
        settled_ = true;
    }
    if (resolveClosure) resolveClosure();
}

// Shares settled_ with resolve, so a rejection after a success, or after an earlier rejection, is
// dropped.
void DownloadTaskDelegate::reject(Foundation::Error error) {
    {
        std::lock_guard lock(mutex_);
        if (settled_) return;
        settled_ = true;
    }
    if (rejectClosure) rejectClosure(std::move(error));
}

void DownloadTaskDelegate::didFinishDownloading(const std::shared_ptr<MivellURLSession>&,
                                                const std::optional<Foundation::HTTPURLResponse>& response,
                                                const Foundation::URL& location) {
    // An error page, a proxy's answer or a cut-off body never replaces content.
    if (response && (response->statusCode() < 200 || response->statusCode() > 299))
        return reject(badStatusError(response->statusCode()));
    const auto copyFailed = Models::RemoteContents::toError(Models::RemoteContents::LoadingError::failedToCopyContent);
    // The session bounds what it writes; a file left larger is not read.
    const auto size = fileManager->readableFileSize(location.path());
    if (!size) return reject(copyFailed);
    // Compared before the contents are read, so an oversized file is not loaded into memory. A
    // file of exactly maximumSize bytes passes.
    if (*size > maximumSize) return reject(contentFileTooLargeError(maximumSize));
    auto bytes = fileManager->contents(location.path());
    if (!bytes) return reject(copyFailed);
    // Read once: the check gets this document.
    auto document = ContentDocument::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->count()));
    if (!document) return reject(Models::RemoteContents::toError(document.error()));
    if (check)
        if (auto accepted = check(*document); !accepted) return reject(accepted.error());
    if (!fileManager->replaceFile(contentPath, *bytes))
        return reject(Models::RemoteContents::toError(Models::RemoteContents::LoadingError::failedToCopyContent));
    // Comes after the replacement, so whoever waits on the promise finds the new file at
    // contentPath.
    resolve();
}

void DownloadTaskDelegate::didComplete(const std::shared_ptr<MivellURLSession>& session,
                                       const std::optional<Foundation::Error>& error) {
    // The session served this one download, so it is ended whatever the outcome. After a 404,
    // didFinishDownloading has already rejected with the status, and the rejections below change
    // nothing; after a success they are dropped in the same way.
    session->invalidateAndCancel();
    if (error) return reject(*error);
    // Ended without a file to place: nothing was put in place.
    reject(Models::RemoteContents::toError(Models::RemoteContents::LoadingError::failedToCopyContent));
}

} // namespace RemoteContents

} // namespace Mivell
