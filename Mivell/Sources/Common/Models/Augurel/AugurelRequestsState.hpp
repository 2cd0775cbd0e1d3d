#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <map>
#include <string>

namespace Mivell {

// Header fields added to every backend request. Key "additionalHeaders":
// missing or null reads as no headers; always written, empty included.
struct AugurelRequestsState {
    std::map<std::string, std::string> additionalHeaders;

    static Foundation::Decoded<AugurelRequestsState> decode(const Foundation::Decoder& decoder);
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    friend bool operator==(const AugurelRequestsState&, const AugurelRequestsState&) = default;
};

} // namespace Mivell
