#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

class ReflectedFields;

// The secret menu's switches. Stored: "isFABPinned", "isAnalyticsLoggerEnabled",
// "augurelBackendEndpoint" (raw text), "customBackendURL" (left out while
// absent) and "mercantaEndpoint" ({"type": "production"} or {"type":
// "development", "tag": tag}). Whether the menu is shown and whether
// experiments changed live only for the process and are never stored.
struct SecretMenuState {
    enum class AugurelBackendEndpoint { production, staging, preProduction, custom };

    struct MercantaEndpoint {
        // A development endpoint has a tag; production has none.
        std::optional<std::string> developmentTag;

        static MercantaEndpoint production() { return {}; }
        static MercantaEndpoint development(std::string tag) { return {std::move(tag)}; }

        void reflectFields(ReflectedFields& fields) const;

        friend bool operator==(const MercantaEndpoint&, const MercantaEndpoint&) = default;
        Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
        static Foundation::Decoded<MercantaEndpoint> decode(const Foundation::Decoder& decoder);
    };

    // The value a missing or unreadable slice reads as: everything off, production.
    struct DefaultSource {
        using Value = SecretMenuState;
        static SecretMenuState defaultValue() { return SecretMenuState(); }
    };

    bool isShowingSecretMenu = false;
    bool isFABPinned = false;
    bool isAnalyticsLoggerEnabled = false;
    AugurelBackendEndpoint augurelBackendEndpoint = AugurelBackendEndpoint::production;
    std::optional<Foundation::URL> customBackendURL;
    MercantaEndpoint mercantaEndpoint = MercantaEndpoint::production();
    bool experimentsChanged = false;

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<SecretMenuState> decode(const Foundation::Decoder& decoder);
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const SecretMenuState&, const SecretMenuState&) = default;
};

std::string_view toString(SecretMenuState::AugurelBackendEndpoint value);
std::optional<SecretMenuState::AugurelBackendEndpoint> augurelBackendEndpointFromString(std::string_view text);

} // namespace Mivell
