/*
 * Creates sessions and their tasks and carries each task from suspended to completed, while the
 * transfers themselves run in the engine. A session builds a shared state for each task, resume()
 * hands that state to the engine, and the outcome comes back through State::complete or
 * State::settle. The state's mutex guards its progress and outcome, and its completed flag lets
 * just one outcome through, whichever of a cancel or a finished transfer comes first. Completions
 * run on the task's queue, outside that mutex. States refer to the engine weakly, so a task may
 * outlive its session.
 */
#include "Platform/Foundation/Networking/URLSession.hpp"

#include "Platform/Foundation/Networking/Internals/CurlEngine.hpp"
#include "Platform/Runtime/Settings.hpp"

#include <cstdlib>
#include <mutex>

namespace Foundation {

// ---- Errors ---------------------------------------------------------------

namespace {

std::string_view describe(URLError::Code code) {
    switch (code) {
    case URLError::Code::unknown: return "The transfer failed.";
    case URLError::Code::cancelled: return "The transfer was cancelled.";
    case URLError::Code::badURL: return "The URL is malformed.";
    case URLError::Code::timedOut: return "The server did not answer in time.";
    case URLError::Code::unsupportedURL: return "The URL is not an http or https URL.";
    case URLError::Code::cannotFindHost: return "The server's host name could not be resolved.";
    case URLError::Code::cannotConnectToHost: return "No connection to the server could be made.";
    case URLError::Code::networkConnectionLost: return "The connection was lost during the transfer.";
    case URLError::Code::httpTooManyRedirects: return "The server redirected too many times.";
    case URLError::Code::resourceUnavailable: return "No cached answer is available.";
    case URLError::Code::badServerResponse: return "The server's answer is malformed.";
    case URLError::Code::secureConnectionFailed: return "The secure connection failed.";
    case URLError::Code::serverCertificateUntrusted: return "The server's certificate is not trusted for this host.";
    case URLError::Code::cannotCreateFile: return "The download file could not be created.";
    case URLError::Code::cannotWriteToFile: return "The download file could not be written.";
    case URLError::Code::dataLengthExceedsMaximum: return "The answer's body is larger than the session allows.";
    }
    // Reached when the code holds a value outside the listed enumerators, which a cast can
    // produce.
    return "The transfer failed.";
}

} // namespace

// The readable description depends on the code alone; the failing URL and the detail travel in the
// typed URLError, and the code is repeated as the plain number of the error.
Error makeURLError(URLError::Code code, std::optional<URL> failingURL, std::string detail) {
    std::string description(describe(code));
    return Error::typed(URLError{code, std::move(failingURL), std::move(detail)}, std::string(URLErrorDomain),
                        static_cast<long>(code), std::move(description));
}

const URLError* asURLError(const Error& error) { return error.as<URLError>(); }

URLSessionConfiguration URLSessionConfiguration::defaultConfiguration() {
    URLSessionConfiguration configuration;
    // The settings are asked for on each call, which trustedCAFile() relies on for the shared
    // session.
    const auto settings = Runtime::Settings::environment();
    configuration.additionalTrustedCAFile = settings.extraCAFile;
    configuration.maximumResponseBodySize = settings.maximumResponseBodyBytes;
    return configuration;
}

// ---- Tasks ------------------------------------------------------------------

std::function<void()> URLSessionTask::State::settle(std::optional<Data> data, std::optional<std::filesystem::path> file,
                                                    std::optional<HTTPURLResponse> finalResponse,
                                                    std::optional<Error> failure) {
    {
        // The check and the change happen under one lock, so of two threads settling at once only
        // one goes on. That one alone moves the completion out below, which is why the lock can
        // end here.
        std::lock_guard lock(mutex);
        if (completed) return nullptr;
        completed = true;
        state = URLSessionTaskState::completed;
        // An outcome without a response leaves one stored earlier in place, whereas the error is
        // always overwritten, with nothing on success.
        if (finalResponse) response = finalResponse;
        error = failure;
    }
    if (download) {
        // The completion is moved into the returned work, so the state no longer holds what it
        // captured once the work is gone. The work is mutable and moves its captures out, so it is
        // good for a single run.
        return [completion = std::move(downloadCompletion), file = std::move(file), finalResponse = std::move(finalResponse),
                failure = std::move(failure)]() mutable {
            std::optional<URL> location;
            if (file) location = URL::fileURLWithPath(file->string(), false);
            completion(std::move(location), std::move(finalResponse), std::move(failure));
            if (file) {
                std::error_code ignored;
                // The file lasts only as long as the completion runs, so a receiver that wants to
                // keep it must move or copy it before returning. If it was moved away, the removal
                // finds nothing and the error is dropped.
                std::filesystem::remove(*file, ignored);
            }
        };
    }
    return [completion = std::move(dataCompletion), data = std::move(data), finalResponse = std::move(finalResponse),
            failure = std::move(failure)]() mutable {
        completion(std::move(data), std::move(finalResponse), std::move(failure));
    };
}

bool URLSessionTask::State::complete(std::optional<Data> data, std::optional<std::filesystem::path> file,
                                     std::optional<HTTPURLResponse> finalResponse, std::optional<Error> failure) {
    auto work = settle(std::move(data), std::move(file), std::move(finalResponse), std::move(failure));
    // An empty function means another caller settled the task first, and this outcome is
    // discarded.
    if (!work) return false;
    queue.async(std::move(work));
    return true;
}

// Read without the lock, as is the request: both are set before the task is handed out.
std::uint64_t URLSessionTask::taskIdentifier() const { return state_->identifier; }
const URLRequest& URLSessionTask::originalRequest() const { return state_->request; }

URLSessionTaskState URLSessionTask::state() const {
    // The lock is held while the value is copied, so the caller gets a consistent snapshot that
    // may already be out of date.
    std::lock_guard lock(state_->mutex);
    return state_->state;
}

std::optional<HTTPURLResponse> URLSessionTask::response() const {
    std::lock_guard lock(state_->mutex);
    return state_->response;
}

std::optional<Error> URLSessionTask::error() const {
    std::lock_guard lock(state_->mutex);
    return state_->error;
}

// ---- The session -------------------------------------------------------------

URLSession::URLSession(URLSessionConfiguration configuration, Dispatch::DispatchQueue delegateQueue)
    : configuration_(configuration), delegateQueue_(std::move(delegateQueue)),
      engine_(startCurlEngine(std::move(configuration))) {}

// Tasks hold the engine only weakly, so they don't prevent this; one resumed after the engine is
// gone completes as cancelled.
URLSession::~URLSession() { stopCurlEngine(*engine_); }

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration, Dispatch::DispatchQueue delegateQueue) {
    return std::shared_ptr<URLSession>(new URLSession(std::move(configuration), std::move(delegateQueue)));
}

std::shared_ptr<URLSession> URLSession::make(URLSessionConfiguration configuration) {
    // Each session made this way gets a queue object of its own for completions.
    return make(std::move(configuration), Dispatch::DispatchQueue("URLSession.delegate"));
}

std::shared_ptr<URLSession> URLSession::shared() {
    // The pointer is never deleted, so the session's destructor doesn't run at process exit and
    // its engine isn't stopped while other statics are being destroyed. Initialisation of a local
    // static happens once even with several threads calling, and the flag is set before any of
    // them can see the session.
    static auto* session = [] {
        auto made = make(URLSessionConfiguration::defaultConfiguration());
        made->followsEnvironment_ = true;
        return new std::shared_ptr<URLSession>(std::move(made));
    }();
    return *session;
}

std::optional<std::filesystem::path> URLSession::trustedCAFile() const {
    // The shared session looks the file up anew for each task, so a changed setting reaches tasks
    // created afterwards. Other sessions keep the file they were configured with.
    if (followsEnvironment_) return URLSessionConfiguration::defaultConfiguration().additionalTrustedCAFile;
    return configuration_.additionalTrustedCAFile;
}

std::shared_ptr<URLSessionTask> URLSession::dataTask(URLRequest request, DataTaskCompletion completion,
                                                     std::optional<Dispatch::DispatchQueue> completionQueue) {
    // A queue given for this task takes precedence over the session's own.
    auto state = std::make_shared<URLSessionTask::State>(std::move(request), completionQueue.value_or(delegateQueue_));
    state->identifier = nextTaskIdentifier(*engine_);
    // Fixed when the task is created, not when it is resumed.
    state->trustedCAFile = trustedCAFile();
    state->dataCompletion = std::move(completion);
    state->engine = engine_;
    return std::make_shared<URLSessionTask>(std::move(state));
}

std::shared_ptr<URLSessionTask> URLSession::downloadTask(URLRequest request, DownloadTaskCompletion completion,
                                                         DownloadProgress progress,
                                                         std::optional<Dispatch::DispatchQueue> completionQueue) {
    auto state = std::make_shared<URLSessionTask::State>(std::move(request), completionQueue.value_or(delegateQueue_));
    state->identifier = nextTaskIdentifier(*engine_);
    state->trustedCAFile = trustedCAFile();
    // Makes settle() choose the download completion; without it the outcome would go to
    // dataCompletion, which is left unset here.
    state->download = true;
    state->downloadCompletion = std::move(completion);
    state->progress = std::move(progress);
    state->engine = engine_;
    return std::make_shared<URLSessionTask>(std::move(state));
}

void URLSession::invalidateAndCancel() { invalidateCurlEngine(*engine_); }

void URLSessionTask::resume() {
    {
        std::lock_guard lock(state_->mutex);
        // Only a suspended task starts. Changing the state under the same lock keeps a second
        // resume() from submitting the transfer twice.
        if (state_->state != URLSessionTaskState::suspended || state_->completed) return;
        state_->state = URLSessionTaskState::running;
    }
    // The locked pointer keeps the engine alive for the length of the call. The mutex is already
    // released, as complete() takes it again and it is not recursive.
    if (auto engine = state_->engine.lock()) submitTask(*engine, state_);
    else
        state_->complete(std::nullopt, std::nullopt, std::nullopt,
                         makeURLError(URLError::Code::cancelled, state_->request.url, "the session is gone"));
}

void URLSessionTask::cancel() {
    bool started = false;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->completed) return;
        // Must be read before the next line overwrites the state, since it decides who finishes
        // the task.
        started = state_->state == URLSessionTaskState::running;
        state_->state = URLSessionTaskState::canceling;
    }
    auto engine = state_->engine.lock();
    // A started transfer is ended through the engine. A task that was never resumed was not
    // submitted there, so it is completed here directly, as is one whose engine is gone; its
    // completion still runs, with a cancelled error.
    if (started && engine) cancelTask(*engine, state_->identifier);
    else
        state_->complete(std::nullopt, std::nullopt, std::nullopt,
                         makeURLError(URLError::Code::cancelled, state_->request.url, "cancelled"));
}

} // namespace Foundation
