#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <string>

namespace AdServices {

// The search-ads attribution token. There is no ad platform here: every
// request fails with platformNotSupported, as on a system without the service.
class AAAttribution {
public:
    static constexpr const char* errorDomain = "AAAttributionErrorDomain";
    enum ErrorCode : long { networkError = 1, internalError = 2, platformNotSupported = 3 };

    static tl::expected<std::string, Foundation::Error> attributionToken();
};

} // namespace AdServices
