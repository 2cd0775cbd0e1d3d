#pragma once

#include "Mivell/Sources/Common/Utilities/DecodableDefault.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/Foundation/JSONSerialization.hpp"

#include <optional>

namespace Mivell {

// The backend client's authentication slice. Keys "_user" (null while not
// set) and "_encryption" (a defaulted value: missing, null or unreadable gives
// none). The user and encryption records are kept as their JSON until the
// backend client gives them their own types.
struct AuthenticationState {
    struct EncryptionDefaultSource {
        using Value = std::optional<Foundation::AnyJSON>;
        static Value defaultValue() { return std::nullopt; }
    };

    Mornel::LateInit<Foundation::AnyJSON> _user;
    DecodableDefault::Wrapper<EncryptionDefaultSource> _encryption;

    friend bool operator==(const AuthenticationState&, const AuthenticationState&) = default;

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<AuthenticationState> decode(const Foundation::Decoder& decoder);
};

} // namespace Mivell
