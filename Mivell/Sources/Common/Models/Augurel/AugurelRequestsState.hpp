#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <map>
#include <string>

namespace Mivell {

// Header fields added to every backend request. Key "additionalHeaders":
// missing or null reads as no headers; always written, empty included.
struct AugurelRequestsState {
    std::map<std::string, std::string> additionalHeaders;

    static const Foundation::CodingKeys<AugurelRequestsState>& codingKeys();
    friend bool operator==(const AugurelRequestsState&, const AugurelRequestsState&) = default;
};

} // namespace Mivell
