/*
 * Codes the secret menu's switches to and from JSON. The state's encode and decode both go through
 * one key table, so the two directions cannot drift apart. The backend endpoint travels as raw
 * text through a pair table, while the Mercanta endpoint has handwritten coding because its keys
 * depend on its case.
 */
#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuState.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

namespace Mivell {
namespace {

using Endpoint = SecretMenuState::AugurelBackendEndpoint;
// Both conversions below read this table; a new enumerator needs a row here to have a text.
constexpr std::pair<Endpoint, std::string_view> endpointTexts[] = {{Endpoint::production, "production"},
                                                                   {Endpoint::staging, "staging"},
                                                                   {Endpoint::preProduction, "preProduction"},
                                                                   {Endpoint::custom, "custom"}};

} // namespace

} // namespace Mivell

// The backend endpoint is stored as its raw text. Only this file codes it.
template <>
struct Foundation::RawRepresentable<Mivell::SecretMenuState::AugurelBackendEndpoint> {
    using RawValue = std::string;
    // Copies the text into an owned string, since toString returns only a view and RawValue is
    // std::string.
    static std::string rawValue(Mivell::SecretMenuState::AugurelBackendEndpoint value) {
        return std::string(Mivell::toString(value));
    }
    static std::optional<Mivell::SecretMenuState::AugurelBackendEndpoint> fromRawValue(const std::string& raw) {
        return Mivell::augurelBackendEndpointFromString(raw);
    }
};

namespace Mivell {

std::string_view toString(Endpoint value) { return Runtime::toRawText(endpointTexts, value); }
std::optional<Endpoint> augurelBackendEndpointFromString(std::string_view text) { return Runtime::fromRawText(endpointTexts, text); }

// The presence of a tag, not its text, decides the case: development("qa") gives type
// "development" and tag "qa", while no tag gives type "production" alone.
Foundation::EncodeResult SecretMenuState::MercantaEndpoint::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (!developmentTag) return container.encode("type", std::string("production"));
    // A failed write of the type is returned at once, so the tag is not attempted after it.
    if (auto done = container.encode("type", std::string("development")); !done) return done;
    return container.encode("tag", *developmentTag);
}

// Reads the type first because it decides whether a tag is required. An unreadable container, type
// or required tag passes its own error on to the caller.
Foundation::Decoded<SecretMenuState::MercantaEndpoint> SecretMenuState::MercantaEndpoint::decode(
    const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto type = container->decode<std::string>("type");
    if (!type) return tl::unexpected(std::move(type.error()));
    // A "tag" beside this type is not looked at, so the result keeps the rule that production has
    // none.
    if (*type == "production") return production();
    if (*type == "development") {
        auto tag = container->decode<std::string>("tag");
        if (!tag) return tl::unexpected(std::move(tag.error()));
        return development(std::move(*tag));
    }
    // The match is exact, so "Production" ends here too, and the error carries the text that was
    // found.
    return tl::unexpected(decoder.dataCorrupted("Cannot initialize Case from invalid String value " + *type));
}

namespace {

// The stored switches; the two process-only flags are not listed.
const Foundation::CodingKeys<SecretMenuState>& storedKeys() {
    // A new member of the state is stored only once it has a row here.
    static const Foundation::CodingKeys<SecretMenuState> keys{
        {"isFABPinned", &SecretMenuState::isFABPinned},
        {"isAnalyticsLoggerEnabled", &SecretMenuState::isAnalyticsLoggerEnabled},
        {"augurelBackendEndpoint", &SecretMenuState::augurelBackendEndpoint},
        {"customBackendURL", &SecretMenuState::customBackendURL},
        {"mercantaEndpoint", &SecretMenuState::mercantaEndpoint},
    };
    return keys;
}

} // namespace

Foundation::EncodeResult SecretMenuState::encode(const Foundation::Encoder& encoder) const {
    return storedKeys().encode(encoder, *this);
}

Foundation::Decoded<SecretMenuState> SecretMenuState::decode(const Foundation::Decoder& decoder) {
    return storedKeys().decode(decoder);
}

} // namespace Mivell
