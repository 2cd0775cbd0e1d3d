/*
 * Supplies the default answers of a request description and the builder that turns a description
 * into a platform request. The builder reads the properties through virtual getters, so a request
 * type that overrides one changes the result without touching the builder. The function for
 * encoded bodies serves the JSON request template, whose parameters then take the same path
 * through the encoder.
 */
#include "Netrove/Sources/Core/HTTPRequest.hpp"

#include "Netrove/Sources/Core/JSONRequest.hpp"

namespace Netrove {

tl::expected<Foundation::URLRequest, Foundation::Error> HTTPRequestMiddleware::willSendRequest(Foundation::URLRequest request) {
    return request;
}

void HTTPRequestMiddleware::didReceive(const std::optional<Foundation::HTTPURLResponse>&,
                                       const std::optional<Foundation::URLRequest>&,
                                       const std::optional<Foundation::Data>&) {}

Foundation::URL HTTPRequestDescription::baseURL() const { return service().primaryURL(); }
Foundation::URLRequestCachePolicy HTTPRequestDescription::cachePolicy() const { return HTTPRequestDefaults::cachePolicy; }
double HTTPRequestDescription::timeoutInterval() const { return HTTPRequestDefaults::timeoutInterval; }
HTTPClient::HTTPHeaders HTTPRequestDescription::headers() const { return {}; }
HTTPClient::Parameters HTTPRequestDescription::parameters() const { return {}; }

std::shared_ptr<const HTTPClient::ParameterEncoding> HTTPRequestDescription::parametersEncoder() const {
    return HTTPClient::URLEncoding::defaultEncoding();
}

Middlewares HTTPRequestDescription::middlewares() const { return {}; }

HTTPClient::Parameters parametersOfEncodedBody(const tl::expected<Foundation::Data, Foundation::EncodingError>& encoded) {
    if (!encoded) Runtime::fatalError(encoded.error().asError().localizedDescription());
    auto parsed = Foundation::JSONSerialization::jsonObject(*encoded);
    if (!parsed) Runtime::fatalError(parsed.error().localizedDescription());
    // Valid JSON is not enough: `[1,2]` parses, but has no object value and stops here.
    auto* object = parsed->objectValue();
    if (!object) Runtime::fatalError("The encoded data is not a [String: Any] dictionary");
    return std::move(*object);
}

tl::expected<Foundation::URLRequest, Foundation::Error> HTTPRequestDescription::asURLRequest() const {
    Foundation::URLRequest request(baseURL().appendingPathComponent(path()), cachePolicy(), timeoutInterval());
    request.httpMethod = method().rawValue;
    for (const auto& header : headers()) request.addValue(header.value, header.name);
    // The method must be set before this call, because the default URL encoding looks at it: GET
    // parameters go to the query, POST parameters to the body.
    auto encoded = parametersEncoder()->encode(std::move(request), parameters());
    if (!encoded) return encoded;
    for (const auto& middleware : middlewares()) {
        // The answer replaces `encoded`, so the next middleware gets the rewritten request, with
        // its parameters already in place.
        encoded = middleware->willSendRequest(std::move(*encoded));
        if (!encoded) return encoded;
    }
    return encoded;
}

} // namespace Netrove
