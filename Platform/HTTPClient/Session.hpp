#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/HTTPClient/ResponseSerializer.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace HTTPClient {

// Anything that can build a platform request; building may fail.
class URLRequestConvertible {
public:
    virtual ~URLRequestConvertible() = default;
    virtual tl::expected<Foundation::URLRequest, Foundation::Error> asURLRequest() const = 0;
};

class Session;

// One request of a session. It starts when its first response handler is
// added (or on resume()); every handler gets the same outcome, serialized
// its own way, on its own queue.
class DataRequest : public std::enable_shared_from_this<DataRequest> {
public:
    using Validation = std::function<std::optional<Foundation::Error>(const RawResponse&)>;

    // The default validation: status codes 200...299, and a content type that
    // the request's "Accept" header allows (when it names any).
    DataRequest& validate();
    // Status codes in [from, to].
    DataRequest& validate(int from, int to);
    // A rule of the caller's; nothing means valid.
    DataRequest& validate(Validation validation);

    // Serializes the outcome with `serializer` on `queue` and hands the record
    // to `completion` there.
    template <class Serializer, class Completion>
    DataRequest& response(Dispatch::DispatchQueue queue, Serializer serializer, Completion completion) {
        using T = typename Serializer::SerializedObject;
        addHandler(std::move(queue), [serializer = std::move(serializer), completion = std::move(completion)](const RawResponse& raw) mutable {
            completion(DataResponse<T>{raw.request, raw.response, raw.data, serializer.serialize(raw)});
        });
        return *this;
    }
    DataRequest& responseData(Dispatch::DispatchQueue queue, std::function<void(DataResponse<Foundation::Data>)> completion) {
        return response(std::move(queue), DataResponseSerializer{}, std::move(completion));
    }
    // Hands `completion` the validated outcome itself on `queue`: the one
    // record every handler shares, read in place, with no copy of the request,
    // response or body; the caller serializes it as it needs.
    DataRequest& responseRaw(Dispatch::DispatchQueue queue, std::function<void(const RawResponse&)> completion) {
        addHandler(std::move(queue), std::move(completion));
        return *this;
    }

    void resume();
    void cancel();

    // The request built from the convertible, once it was built.
    std::optional<Foundation::URLRequest> request() const;

    struct State;
    explicit DataRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}

private:
    void addHandler(Dispatch::DispatchQueue queue, std::function<void(const RawResponse&)> handler);
    std::shared_ptr<State> state_;
};

// A session of the HTTP client over one URL session: a request is built from
// its convertible and sent by the thread that starts it; its outcome is
// validated on the queue of its first handler, where the transfer completes,
// and serialized on each handler's queue.
class Session : public std::enable_shared_from_this<Session> {
public:
    // A session over a new URL session with `configuration`; the outcome of a
    // request that has no handler yet when it is sent is collected on
    // `rootQueue` (a serial queue of the session's own when none is given).
    static std::shared_ptr<Session> make(Foundation::URLSessionConfiguration configuration =
                                             Foundation::URLSessionConfiguration::defaultConfiguration(),
                                         std::optional<Dispatch::DispatchQueue> rootQueue = std::nullopt);

    std::shared_ptr<DataRequest> request(std::shared_ptr<const URLRequestConvertible> convertible);
    std::shared_ptr<DataRequest> request(Foundation::URLRequest request);

    const std::shared_ptr<Foundation::URLSession>& urlSession() const { return urlSession_; }
    const Dispatch::DispatchQueue& rootQueue() const { return rootQueue_; }

private:
    Session(std::shared_ptr<Foundation::URLSession> urlSession, Dispatch::DispatchQueue rootQueue)
        : urlSession_(std::move(urlSession)), rootQueue_(std::move(rootQueue)) {}

    std::shared_ptr<Foundation::URLSession> urlSession_;
    Dispatch::DispatchQueue rootQueue_;
};

} // namespace HTTPClient
