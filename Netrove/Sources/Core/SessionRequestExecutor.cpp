/*
 * Sends an erased request through the HTTP client session and settles a promise with the outcome.
 * The base URL's scheme is checked before the client is involved, and the final URL's scheme once
 * the client has the request built. Validation is attached first, then the completion handler,
 * which tells the middlewares, and only then settles the promise. Failures leave here wrapped as
 * Netrove::Error, the form that failover inspects.
 */
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"

#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Helpers/ResponseNetworkManager.hpp"
#include "Platform/HTTPClient/ClientError.hpp"

namespace Netrove {
namespace {

Foundation::Error unsupportedScheme(std::optional<std::string> scheme) {
    // A URL without a scheme is reported as "unsupportedScheme(nil)".
    std::string description = "unsupportedScheme(" + scheme.value_or("nil") + ")";
    return Foundation::Error::typed(SessionRequestExecutor::Error{SessionRequestExecutor::UnsupportedScheme{scheme}},
                                    std::string(SessionRequestExecutor::errorDomain), 0, std::move(description));
}

// The description as the HTTP client sees it, with one more check after it
// built the request: the URL that would be sent is still "https".
struct HTTPSOnly : HTTPClient::URLRequestConvertible {
    explicit HTTPSOnly(std::shared_ptr<const HTTPRequestDescription> description) : description(std::move(description)) {}
    tl::expected<Foundation::URLRequest, Foundation::Error> asURLRequest() const override {
        auto request = description->asURLRequest();
        if (!request) return request;
        // Checked on the built request because a middleware may have replaced the URL: an "https"
        // base can still end as "http" here.
        auto scheme = request->url.scheme();
        if (scheme != std::optional<std::string>("https")) return tl::make_unexpected(unsupportedScheme(scheme));
        return request;
    }
    std::shared_ptr<const HTTPRequestDescription> description;
};

// Gives the stored function the serialize method that responseNetworkManager calls on its
// serializer.
struct ErasedSerializer {
    using SerializedObject = std::any;
    std::function<tl::expected<std::any, Foundation::Error>(const HTTPClient::RawResponse&)> serializeFunction;
    tl::expected<std::any, Foundation::Error> serialize(const HTTPClient::RawResponse& raw) const {
        return serializeFunction(raw);
    }
};

} // namespace

SessionRequestExecutor::SessionRequestExecutor(const SessionFactory& sessionFactory)
    : session_(sessionFactory.makeSession()) {}

Promises::Promise<std::any> SessionRequestExecutor::executeErased(ErasedRequest request, Dispatch::DispatchQueue queue) {
    const auto scheme = request.description->baseURL().scheme();
    // The promise is already rejected when it is returned, and the middlewares are not told.
    // Without a status code, failover goes by the error's type and may try the next base URL.
    if (scheme != std::optional<std::string>("https"))
        return Promises::Promise<std::any>::rejected(
            Netrove::makeError(Netrove::Error{unsupportedScheme(scheme), std::nullopt, std::nullopt}));

    // Handed to the client from here: it builds and sends on this thread and
    // the transfer runs on the URL session's, so a hop to a queue first would
    // only add a thread hand-off per request.
    Promises::Promise<std::any> promise;
    // The wrapper holds its own pointer to the description, so moving `request.description` into
    // the handler below does not take it from the client.
    auto dataRequest = session_->request(std::make_shared<HTTPSOnly>(request.description));
    if (auto codes = request.description->validStatusCodes()) {
        // The given set replaces the default range instead of adding to it: with {200, 404} a 404
        // passes and a 204 fails.
        dataRequest->validate([codes = std::move(*codes)](const HTTPClient::RawResponse& raw) -> std::optional<Foundation::Error> {
            const int status = raw.response->statusCode();
            if (codes.count(status) > 0) return std::nullopt;
            return HTTPClient::makeClientError(HTTPClient::ClientError::Kind::unacceptableStatusCode, "", std::nullopt, status);
        });
    } else {
        dataRequest->validate();
    }
    // `request` is emptied by this call, so its last reads must stand above it.
    responseNetworkManager(*dataRequest, ErasedSerializer{std::move(request.serialize)}, std::move(queue),
                           [description = std::move(request.description), promise](
                               const HTTPClient::RawResponse& raw, tl::expected<std::any, Foundation::Error> result) {
                               // Runs for success and failure alike, before the promise settles,
                               // so the middlewares have seen the answer when the caller's
                               // continuations start.
                               for (const auto& middleware : description->middlewares())
                                   middleware->didReceive(raw.response, raw.request, raw.data);
                               if (result) {
                                   promise.fulfill(std::move(*result));
                                   return;
                               }
                               Netrove::Error error{std::move(result.error()), std::nullopt, std::nullopt};
                               // Recorded for failed serialization as well: a 200 with an
                               // unreadable body is rejected with code 200.
                               if (raw.response) error.responseCode = raw.response->statusCode();
                               // The body is copied because `raw` is shared and const; an empty
                               // body leaves rawData unset.
                               if (raw.data && !raw.data->isEmpty()) error.rawData.emplace(*raw.data);
                               promise.reject(Netrove::makeError(std::move(error)));
                           });
    // Shares its state with the copy in the handler, which settles it later.
    return promise;
}

} // namespace Netrove
