#pragma once

// Request descriptions.

#include "Netrove/Sources/Core/Service.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLResponse.hpp"
#include "Platform/HTTPClient/HTTPTypes.hpp"
#include "Platform/HTTPClient/ParameterEncoding.hpp"
#include "Platform/HTTPClient/ResponseSerializer.hpp"
#include "Platform/HTTPClient/Session.hpp"

#include <tl/expected.hpp>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Netrove {

namespace HTTPRequestDefaults {
inline constexpr Foundation::URLRequestCachePolicy cachePolicy = Foundation::URLRequestCachePolicy::useProtocolCachePolicy;
inline constexpr double timeoutInterval = 60.0;
} // namespace HTTPRequestDefaults

// A hook that may rewrite a request just before it is sent and is told what
// came back for it.
class HTTPRequestMiddleware {
public:
    virtual ~HTTPRequestMiddleware() = default;
    // The request to send instead of `request`, or an error that stops the send.
    virtual tl::expected<Foundation::URLRequest, Foundation::Error> willSendRequest(Foundation::URLRequest request);
    virtual void didReceive(const std::optional<Foundation::HTTPURLResponse>& response,
                            const std::optional<Foundation::URLRequest>& request,
                            const std::optional<Foundation::Data>& data);
};

using Middlewares = std::vector<std::shared_ptr<HTTPRequestMiddleware>>;

// Everything of a request description but its response serializer. Every
// property except method, service and path has a default; a request type
// replaces any of them.
class HTTPRequestDescription : public HTTPClient::URLRequestConvertible {
public:
    virtual HTTPClient::HTTPMethod method() const = 0;
    virtual Service service() const = 0;
    // Default: the service's primary URL.
    virtual Foundation::URL baseURL() const;
    virtual std::string path() const = 0;
    virtual Foundation::URLRequestCachePolicy cachePolicy() const;
    virtual double timeoutInterval() const;
    virtual HTTPClient::HTTPHeaders headers() const;
    // Default: an empty object.
    virtual HTTPClient::Parameters parameters() const;
    // Default: URL (form) encoding in its default configuration.
    virtual std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder() const;
    virtual Middlewares middlewares() const;
    // The answer statuses that count as success; none: 200...299 (with the
    // "Accept" check of the default validation).
    virtual std::optional<std::set<int>> validStatusCodes() const { return std::nullopt; }

    // The platform request: path appended to the base URL, cache policy,
    // timeout, method, headers (a repeated name gets its values joined by a
    // comma), the parameters through the encoder, then every middleware's
    // willSendRequest in order. The first failure ends it.
    tl::expected<Foundation::URLRequest, Foundation::Error> asURLRequest() const override;
};

// A request description whose successful answer becomes a value of
// Serializer::SerializedObject (by default the body bytes).
template <class Serializer = HTTPClient::DataResponseSerializer>
class HTTPRequest : public HTTPRequestDescription {
public:
    using ResponseSerializer = Serializer;
    using Result = typename Serializer::SerializedObject;

    virtual Serializer responseSerializer() const { return Serializer{}; }
};

// A request answered by any JSON value, bare strings, numbers, booleans and
// null included, as the platform's JSON serialization reads it.
class JSONResponse : public HTTPRequest<HTTPClient::JSONResponseSerializer> {};

} // namespace Netrove
