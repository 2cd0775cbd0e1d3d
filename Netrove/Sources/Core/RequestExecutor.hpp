#pragma once

#include "Netrove/Sources/Core/HTTPRequest.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Promises/Promise.hpp"

#include <any>
#include <functional>
#include <memory>

namespace Netrove {

// A request of any type with its serializer behind one interface: the
// description (which builds the platform request) and the conversion of what
// came back into the request's result, held in a std::any.
struct ErasedRequest {
    std::shared_ptr<const HTTPRequestDescription> description;
    std::function<tl::expected<std::any, Foundation::Error>(const HTTPClient::RawResponse&)> serialize;
};

template <class Request>
ErasedRequest erase(const Request& request) {
    auto copy = std::make_shared<const Request>(request);
    return ErasedRequest{copy, [copy](const HTTPClient::RawResponse& raw) -> tl::expected<std::any, Foundation::Error> {
                             auto result = copy->responseSerializer().serialize(raw);
                             if (!result) return tl::make_unexpected(result.error());
                             return std::any(std::move(*result));
                         }};
}

// The typed promise of an erased one, settled on the thread that settles it;
// it holds the result in place, inside the erased value, without a copy.
template <class T>
Promises::Promise<T> typedPromise(const Promises::Promise<std::any>& erased) {
    return erased.template project<T>([](const std::any& value) -> const T& { return std::any_cast<const T&>(value); });
}

// Whatever sends one described request; its promise settles on `queue`.
class RequestExecutor {
public:
    virtual ~RequestExecutor() = default;

    template <class Request>
    Promises::Promise<typename Request::Result> execute(const Request& request, Dispatch::DispatchQueue queue) {
        return typedPromise<typename Request::Result>(executeErased(erase(request), std::move(queue)));
    }

    virtual Promises::Promise<std::any> executeErased(ErasedRequest request, Dispatch::DispatchQueue queue) = 0;
};

} // namespace Netrove
