#pragma once

#include "Platform/Foundation/JSONCoding.hpp"

#include <map>
#include <string>

namespace Mivell {

// Header fields added to every backend request. Key "additionalHeaders".
struct AugurelRequestsState {
    std::map<std::string, std::string> additionalHeaders;

    static const Foundation::CodingKeys<AugurelRequestsState>& codingKeys();
    friend bool operator==(const AugurelRequestsState&, const AugurelRequestsState&) = default;
};

} // namespace Mivell
