/*
 * Answers a request for an attribution token with an info line in the log and then an error value,
 * so the caller finds no token to use.
 */
#include "Platform/AdServices/AAAttribution.hpp"

#include "Platform/Runtime/Log.hpp"

namespace AdServices {

tl::expected<std::string, Foundation::Error> AAAttribution::attributionToken() {
    Runtime::Log::write(Runtime::Log::Level::info, "AdServices", "AAAttribution",
                        "Attribution token requested: not available on this platform");
    return tl::unexpected(Foundation::Error(errorDomain, platformNotSupported,
                                            "The attribution token is not available on this platform."));
}

} // namespace AdServices
