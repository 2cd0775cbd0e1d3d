/*
 * Runs HTTP requests and delivers their outcomes. Session::request creates a state record; adding
 * a handler or calling resume builds the URL request, hands it to the URL session and starts the
 * transfer. The transfer's completion returns to finish, which applies the validations, stores one
 * shared outcome and passes it to the waiting handlers; later handlers get the stored one. The
 * started flag makes the request go out once, and the outcome makes it finish once. Validations
 * should be added before the first handler, since that handler starts the request.
 */
#include "Platform/HTTPClient/Session.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

#include <mutex>

namespace HTTPClient {

// Shared by the DataRequest and the completion closure of its transfer, so a transfer in progress
// can outlive the DataRequest.
struct DataRequest::State {
    std::shared_ptr<Session> session;
    std::shared_ptr<const URLRequestConvertible> convertible;
    Dispatch::DispatchQueue rootQueue;

    // Guards the data members below it. It is not recursive, so code holding it must not call
    // sentRequest() or finish().
    std::mutex mutex;
    bool started = false;
    bool cancelled = false;
    std::optional<Foundation::URLRequest> request;
    // Set by send and cleared by finish; null at other times, when cancel has nothing to stop.
    std::shared_ptr<Foundation::URLSessionTask> task;
    std::vector<Validation> validations;
    std::shared_ptr<const RawResponse> outcome; // once finished, shared by every handler
    std::vector<std::pair<Dispatch::DispatchQueue, std::function<void(const RawResponse&)>>> handlers;

    explicit State(Dispatch::DispatchQueue queue) : rootQueue(std::move(queue)) {}

    void start(const std::shared_ptr<State>& self);
    void send(const std::shared_ptr<State>& self);
    std::optional<Foundation::URLRequest> sentRequest();
    // Validates and hands the outcome to every handler. With `mayRunHere`, a
    // handler whose queue runs this call runs here, at once; the caller that
    // starts the request never sees its handlers run inside that call.
    void finish(RawResponse raw, bool mayRunHere = true);
};

namespace {

bool mediaMatches(const std::string& accepted, const std::string& actual) {
    if (accepted == "*/*" || accepted == "*") return true;
    const auto slash = accepted.find('/');
    const auto actualSlash = actual.find('/');
    if (slash == std::string::npos || actualSlash == std::string::npos) return Foundation::caseInsensitiveEqual(accepted, actual);
    const std::string type = accepted.substr(0, slash), subtype = accepted.substr(slash + 1);
    return Foundation::caseInsensitiveEqual(type, actual.substr(0, actualSlash)) &&
           (subtype == "*" || Foundation::caseInsensitiveEqual(subtype, actual.substr(actualSlash + 1)));
}

// Both ends are included. Reads raw.response without a check, relying on finish to run validations
// only when there is a response.
std::optional<Foundation::Error> defaultStatusValidation(const RawResponse& raw, int from, int to) {
    const int status = raw.response->statusCode();
    if (status >= from && status <= to) return std::nullopt;
    return makeClientError(ClientError::Kind::unacceptableStatusCode, "", std::nullopt, status);
}

std::optional<Foundation::Error> acceptValidation(const RawResponse& raw) {
    auto accept = raw.request ? raw.request->value("Accept") : std::nullopt;
    if (!accept) return std::nullopt;
    std::vector<std::string> accepted;
    // Splits at commas: "text/html;q=0.9, application/json" gives text/html and application/json,
    // the weight dropped. At the last item end is the size, so start becomes size + 1 and the loop
    // ends, also for an empty header.
    for (std::size_t start = 0; start <= accept->size();) {
        auto end = accept->find(',', start);
        if (end == std::string::npos) end = accept->size();
        std::string item = accept->substr(start, end - start);
        item = item.substr(0, item.find(';'));
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) accepted.push_back(item);
        start = end + 1;
    }
    if (!raw.data || raw.data->isEmpty()) return std::nullopt;
    auto mime = raw.response->mimeType();
    if (!mime) {
        for (const auto& item : accepted)
            if (item == "*/*") return std::nullopt;
        return makeClientError(ClientError::Kind::missingContentType, "accepted " + *accept);
    }
    for (const auto& item : accepted)
        if (mediaMatches(item, *mime)) return std::nullopt;
    return makeClientError(ClientError::Kind::unacceptableContentType, *mime + " is not among " + *accept);
}

} // namespace

void DataRequest::State::start(const std::shared_ptr<State>& self) {
    // Built and sent by the thread that starts the request, the main thread
    // too: building is a URL, headers, a small encoded body and a signature
    // (microseconds), less than the hand-off to another queue would cost
    // every request. The transfer itself runs on the URL session's thread.
    send(self);
}

void DataRequest::State::send(const std::shared_ptr<State>& self) {
    auto built = self->convertible->asURLRequest();
    if (!built) {
        // An error that is already a ClientError, such as parameterEncodingFailed, keeps its kind;
        // others are wrapped.
        const auto* clientError = asClientError(built.error());
        Foundation::Error error = clientError ? built.error()
                                              : makeClientError(ClientError::Kind::createURLRequestFailed, "", built.error());
        self->finish(RawResponse{std::nullopt, std::nullopt, std::nullopt, std::move(error)}, false);
        return;
    }
    std::shared_ptr<Foundation::URLSessionTask> toResume;
    {
        // One lock covers both the cancelled check and the storing of task. A cancel() before it
        // is seen here, and one after it finds the task, so none is lost in between.
        std::lock_guard lock(self->mutex);
        self->request = *built;
        if (!self->cancelled) {
            // The transfer completes on the queue of the first handler
            // waiting for it, which then runs there without another hop. The
            // request sent is read back from `request`, set once above.
            Dispatch::DispatchQueue completionQueue =
                self->handlers.empty() ? self->rootQueue : self->handlers.front().first;
            self->task = self->session->urlSession()->dataTask(
                std::move(*built),
                [self](std::optional<Foundation::Data> data, std::optional<Foundation::HTTPURLResponse> response,
                       std::optional<Foundation::Error> error) {
                    RawResponse raw{self->sentRequest(), std::move(response), std::move(data), std::nullopt};
                    if (error) raw.error = clientErrorFromTransport(*error);
                    self->finish(std::move(raw));
                },
                std::move(completionQueue));
            toResume = self->task;
        }
    }
    // Resumed after the lock is released, as the completion takes the same mutex. No task means
    // the request was cancelled first, and *built was then not moved from.
    if (toResume) toResume->resume();
    else
        self->finish(
            RawResponse{std::move(*built), std::nullopt, std::nullopt,
                        makeClientError(ClientError::Kind::explicitlyCancelled, "cancelled before it was sent")},
            false);
}

std::optional<Foundation::URLRequest> DataRequest::State::sentRequest() {
    std::lock_guard lock(mutex);
    return request;
}

void DataRequest::State::finish(RawResponse raw, bool mayRunHere) {
    // Let go of once the handlers were handed the outcome: the task is often
    // the last holder of its transfer's state, which is not worth waiting for.
    std::shared_ptr<Foundation::URLSessionTask> finishedTask;
    std::vector<std::pair<Dispatch::DispatchQueue, std::function<void(const RawResponse&)>>> waiting;
    std::shared_ptr<const RawResponse> shared;
    {
        std::lock_guard lock(mutex);
        // The first outcome stands; a later call changes nothing and reaches no handler.
        if (outcome) return;
        // Validations judge only a transfer that succeeded with a response, in the order added,
        // and the first failure ends the loop. They run with the mutex held, so they must not call
        // back into this request.
        if (!raw.error && raw.response)
            for (const auto& validation : validations)
                if (auto failure = validation(raw)) {
                    raw.error = std::move(failure);
                    break;
                }
        outcome = shared = std::make_shared<const RawResponse>(std::move(raw));
        // Taken under the lock that publishes the outcome: addHandler either gets into this list
        // or sees the outcome, so no handler is missed or run twice.
        waiting.swap(handlers);
        finishedTask.swap(task);
    }
    session = nullptr;
    // A handler whose queue runs this call runs here; the others on their queues.
    const auto current = Dispatch::DispatchQueue::current();
    std::function<void(const RawResponse&)> here;
    for (auto& [queue, handler] : waiting) {
        // At most one handler runs here; a second one on the same queue is posted like the rest.
        if (mayRunHere && !here && current && queue == *current) here = std::move(handler);
        else queue.async([shared, handler = std::move(handler)] { handler(*shared); });
    }
    if (here) here(*shared);
}

// Checks the status first, so a 404 with the wrong content type is reported as
// unacceptableStatusCode.
DataRequest& DataRequest::validate() {
    return validate([](const RawResponse& raw) {
        if (auto failure = defaultStatusValidation(raw, 200, 299)) return failure;
        return acceptValidation(raw);
    });
}

DataRequest& DataRequest::validate(int from, int to) {
    return validate([from, to](const RawResponse& raw) { return defaultStatusValidation(raw, from, to); });
}

DataRequest& DataRequest::validate(Validation validation) {
    std::lock_guard lock(state_->mutex);
    state_->validations.push_back(std::move(validation));
    return *this;
}

void DataRequest::addHandler(Dispatch::DispatchQueue queue, std::function<void(const RawResponse&)> handler) {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->outcome) {
            state_->handlers.emplace_back(std::move(queue), std::move(handler));
        } else {
            // Posted even if the caller is on that queue, so the handler does not run inside
            // addHandler.
            auto shared = state_->outcome;
            queue.async([shared, handler = std::move(handler)] { handler(*shared); });
        }
    }
    // Called outside the lock, which resume takes itself; does nothing if the request has started.
    resume();
}

void DataRequest::resume() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->started) return;
        state_->started = true;
    }
    state_->start(state_);
}

// Calls no handler itself. A request not yet sent ends in send with explicitlyCancelled once it is
// started; for one that has a task, the cancel is passed on to the task.
void DataRequest::cancel() {
    std::shared_ptr<Foundation::URLSessionTask> task;
    {
        std::lock_guard lock(state_->mutex);
        state_->cancelled = true;
        task = state_->task;
    }
    if (task) task->cancel();
}

std::optional<Foundation::URLRequest> DataRequest::request() const {
    std::lock_guard lock(state_->mutex);
    return state_->request;
}

std::shared_ptr<Session> Session::make(Foundation::URLSessionConfiguration configuration,
                                       std::optional<Dispatch::DispatchQueue> rootQueue) {
    Dispatch::DispatchQueue root = rootQueue.value_or(Dispatch::DispatchQueue("HTTPClient.Session.rootQueue"));
    auto urlSession = Foundation::URLSession::make(std::move(configuration), root);
    // request() calls shared_from_this, so a Session must be owned by a shared_ptr.
    return std::shared_ptr<Session>(new Session(std::move(urlSession), std::move(root)));
}

std::shared_ptr<DataRequest> Session::request(std::shared_ptr<const URLRequestConvertible> convertible) {
    auto state = std::make_shared<DataRequest::State>(rootQueue_);
    state->session = shared_from_this();
    state->convertible = std::move(convertible);
    return std::make_shared<DataRequest>(std::move(state));
}

namespace {
struct FixedRequest : URLRequestConvertible {
    explicit FixedRequest(Foundation::URLRequest request) : request(std::move(request)) {}
    tl::expected<Foundation::URLRequest, Foundation::Error> asURLRequest() const override { return request; }
    Foundation::URLRequest request;
};
} // namespace

std::shared_ptr<DataRequest> Session::request(Foundation::URLRequest request) {
    // The this-> is needed because the parameter request hides the member function.
    return this->request(std::make_shared<FixedRequest>(std::move(request)));
}

} // namespace HTTPClient
