#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/HTTPClient/Session.hpp"

#include <utility>

namespace Netrove {

// Registers `completionHandler` for the data request's outcome, serialized by
// `serializer`, on `queue`; returns the data request.
template <class Serializer, class Completion>
HTTPClient::DataRequest& responseNetworkManager(HTTPClient::DataRequest& request, Serializer serializer,
                                                Dispatch::DispatchQueue queue, Completion completionHandler) {
    return request.response(std::move(queue), std::move(serializer), std::move(completionHandler));
}

} // namespace Netrove
