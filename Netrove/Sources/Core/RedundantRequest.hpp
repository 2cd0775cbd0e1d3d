/*
 * Takes a snapshot of a request's properties at construction and answers the getters from it, with
 * another base URL in place of the request's own. The inherited builder reads these getters, so an
 * attempt at another server keeps the method, path, headers and parameters. The executor later
 * reads the serializer, middlewares and valid statuses from the same snapshot.
 */
#pragma once

#include "Netrove/Sources/Core/HTTPRequest.hpp"

namespace Netrove {

// A request bound to one chosen base URL: every value is read once from the
// wrapped request, the base URL is the given one, and the platform request is
// built by the default builder.
template <class Request>
class RedundantRequest : public HTTPRequest<typename Request::ResponseSerializer> {
public:
    using Serializer = typename Request::ResponseSerializer;

    // Reading parameters() makes a JSONRequest encode its body model here, so a model that cannot
    // be encoded stops the program at construction.
    RedundantRequest(const Request& request, Foundation::URL baseURL)
        : method_(request.method()), service_(request.service()), path_(request.path()), baseURL_(std::move(baseURL)),
          cachePolicy_(request.cachePolicy()), timeoutInterval_(request.timeoutInterval()), headers_(request.headers()),
          parameters_(request.parameters()), parametersEncoder_(request.parametersEncoder()),
          responseSerializer_(request.responseSerializer()), middlewares_(request.middlewares()),
          validStatusCodes_(request.validStatusCodes()) {}

    HTTPClient::HTTPMethod method() const override { return method_; }
    // Still the whole service, alternatives included; the URL in use comes from baseURL().
    Service service() const override { return service_; }
    std::string path() const override { return path_; }
    Foundation::URL baseURL() const override { return baseURL_; }
    Foundation::URLRequestCachePolicy cachePolicy() const override { return cachePolicy_; }
    double timeoutInterval() const override { return timeoutInterval_; }
    HTTPClient::HTTPHeaders headers() const override { return headers_; }
    HTTPClient::Parameters parameters() const override { return parameters_; }
    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder() const override { return parametersEncoder_; }
    Serializer responseSerializer() const override { return responseSerializer_; }
    // The vector is copied but its pointers are shared, so willSendRequest and didReceive reach
    // the same middleware objects.
    Middlewares middlewares() const override { return middlewares_; }
    // An absent set and an empty one differ: absent selects the default validation, empty accepts
    // no status.
    std::optional<std::set<int>> validStatusCodes() const override { return validStatusCodes_; }

private:
    HTTPClient::HTTPMethod method_;
    Service service_;
    std::string path_;
    Foundation::URL baseURL_;
    Foundation::URLRequestCachePolicy cachePolicy_;
    double timeoutInterval_;
    HTTPClient::HTTPHeaders headers_;
    HTTPClient::Parameters parameters_;
    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder_;
    Serializer responseSerializer_;
    Middlewares middlewares_;
    std::optional<std::set<int>> validStatusCodes_;
};

} // namespace Netrove
