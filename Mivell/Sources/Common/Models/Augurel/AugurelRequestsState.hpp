#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <map>
#include <string>

namespace Mivell {

class ReflectedFields;

// Header fields added to every backend request. Key "additionalHeaders":
// missing or null reads as no headers; always written, empty included.
struct AugurelRequestsState {
    std::map<std::string, std::string> additionalHeaders;

    static const Foundation::CodingKeys<AugurelRequestsState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const AugurelRequestsState&, const AugurelRequestsState&) = default;
};

} // namespace Mivell
