#include "Netrove/Sources/Core/HTTPRequest.hpp"

#include <nlohmann/json.hpp>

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
HTTPClient::Parameters HTTPRequestDescription::parameters() const { return nlohmann::json::object(); }

std::shared_ptr<const HTTPClient::ParameterEncoding> HTTPRequestDescription::parametersEncoder() const {
    return HTTPClient::URLEncoding::defaultEncoding();
}

Middlewares HTTPRequestDescription::middlewares() const { return {}; }

tl::expected<Foundation::URLRequest, Foundation::Error> HTTPRequestDescription::asURLRequest() const {
    Foundation::URLRequest request(baseURL().appendingPathComponent(path()), cachePolicy(), timeoutInterval());
    request.httpMethod = method().rawValue;
    for (const auto& header : headers()) request.addValue(header.value, header.name);
    auto encoded = parametersEncoder()->encode(std::move(request), parameters());
    if (!encoded) return encoded;
    for (const auto& middleware : middlewares()) {
        encoded = middleware->willSendRequest(std::move(*encoded));
        if (!encoded) return encoded;
    }
    return encoded;
}

} // namespace Netrove
