/*
 * Gives tests an HTTP request and a middleware whose behaviour is set through public fields
 * instead of new subclasses. Each accessor of the request reads its field when called, so a field
 * changed later shows in the next call; unset optionals and a null encoder fall through to the
 * base class. The middleware forwards its two hooks to closures.
 */
#pragma once

#include "Netrove/Sources/Core/HTTPRequest.hpp"
#include "Netrove/Sources/Core/JSONRequest.hpp"

#include <functional>

namespace NetroveTesting {

// The parse result is dereferenced unchecked, so the text must be a valid URL.
inline Foundation::URL url(const std::string& text) { return *Foundation::URL::string(text); }

// A request type whose every property can be set; what is not set keeps the default.
template <class Serializer = HTTPClient::DataResponseSerializer>
struct TestRequest : Netrove::HTTPRequest<Serializer> {
    HTTPClient::HTTPMethod verb = HTTPClient::HTTPMethod::get;
    Netrove::Service target{url("https://primary.test"), {}};
    std::string route = "/v2/items";
    std::optional<Foundation::URL> ownBaseURL;
    std::optional<HTTPClient::HTTPHeaders> ownHeaders;
    std::optional<HTTPClient::Parameters> ownParameters;
    std::shared_ptr<const HTTPClient::ParameterEncoding> ownEncoder;
    // Not an optional: an empty list is returned as it is, and the base class is not asked.
    Netrove::Middlewares ownMiddlewares;
    std::optional<double> ownTimeout;

    HTTPClient::HTTPMethod method() const override { return verb; }
    Netrove::Service service() const override { return target; }
    std::string path() const override { return route; }
    Foundation::URL baseURL() const override {
        // The qualified call bypasses virtual dispatch; a plain baseURL() would call this override
        // again without end.
        return ownBaseURL ? *ownBaseURL : Netrove::HTTPRequest<Serializer>::baseURL();
    }
    HTTPClient::HTTPHeaders headers() const override {
        return ownHeaders ? *ownHeaders : Netrove::HTTPRequest<Serializer>::headers();
    }
    HTTPClient::Parameters parameters() const override {
        return ownParameters ? *ownParameters : Netrove::HTTPRequest<Serializer>::parameters();
    }
    std::shared_ptr<const HTTPClient::ParameterEncoding> parametersEncoder() const override {
        return ownEncoder ? ownEncoder : Netrove::HTTPRequest<Serializer>::parametersEncoder();
    }
    Netrove::Middlewares middlewares() const override { return ownMiddlewares; }
    double timeoutInterval() const override {
        // The optional is tested, not its value, so a timeout of 0 counts as set.
        return ownTimeout ? *ownTimeout : Netrove::HTTPRequest<Serializer>::timeoutInterval();
    }
};

// A middleware of closures; each call is noted in `log` when given.
struct ClosureMiddleware : Netrove::HTTPRequestMiddleware {
    std::function<tl::expected<Foundation::URLRequest, Foundation::Error>(Foundation::URLRequest)> onSend;
    std::function<void(const std::optional<Foundation::HTTPURLResponse>&, const std::optional<Foundation::URLRequest>&,
                       const std::optional<Foundation::Data>&)>
        onReceive;

    tl::expected<Foundation::URLRequest, Foundation::Error> willSendRequest(Foundation::URLRequest request) override {
        // Without a closure the request goes on unchanged as a success; a closure may replace it
        // or return an error instead.
        return onSend ? onSend(std::move(request)) : request;
    }
    void didReceive(const std::optional<Foundation::HTTPURLResponse>& response,
                    const std::optional<Foundation::URLRequest>& request,
                    const std::optional<Foundation::Data>& data) override {
        if (onReceive) onReceive(response, request, data);
    }
};

} // namespace NetroveTesting
