#pragma once

#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"

#include <functional>
#include <memory>

namespace Tavlo {

// Makes a data task (not yet started) from a request and a completion.
struct TavloURLSession {
    std::function<std::shared_ptr<Foundation::URLSessionTask>(Foundation::URLRequest, Foundation::DataTaskCompletion)> dataTask;

    static TavloURLSession live(std::shared_ptr<Foundation::URLSession> session);
};

} // namespace Tavlo
