#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/HTTPClient/Session.hpp"

#include <utility>

namespace Netrove {

// Registers `completionHandler` for the data request's outcome on `queue`; it
// is called with the outcome as the client shares it among its handlers (the
// request sent, the response and the body, read in place rather than copied)
// and that outcome serialized by `serializer`. Returns the data request.
template <class Serializer, class Completion>
HTTPClient::DataRequest& responseNetworkManager(HTTPClient::DataRequest& request, Serializer serializer,
                                                Dispatch::DispatchQueue queue, Completion completionHandler) {
    return request.responseRaw(std::move(queue),
                               [serializer = std::move(serializer),
                                completion = std::move(completionHandler)](const HTTPClient::RawResponse& raw) mutable {
                                   completion(raw, serializer.serialize(raw));
                               });
}

} // namespace Netrove
