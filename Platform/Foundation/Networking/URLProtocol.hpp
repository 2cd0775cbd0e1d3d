#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLResponse.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Foundation {

// A loader of requests put in front of the transport: the first protocol of a
// list that can take a request answers it, and only requests that none takes
// go over the network. A list of them is given where a loader accepts custom
// protocols.
class URLProtocol {
public:
    // The answer of one load: the body and the response, or an error.
    using Completion =
        std::function<void(std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error)>;

    virtual ~URLProtocol() = default;
    // Whether this protocol loads `request`.
    virtual bool canInit(const URLRequest& request) const = 0;
    // Loads a request that canInit accepted; calls `completion` exactly once,
    // on any thread.
    virtual void startLoading(const URLRequest& request, Completion completion) = 0;
};

} // namespace Foundation
