/*
 * Gives the secret menu's slice of state its coded form and reads it back. Backend endpoints
 * travel as plain text through one table that serves both directions, the Mercanta endpoint as a
 * container whose single key names the chosen case, and the slice itself through a list pairing
 * keys with members. These texts and keys are the format: after renaming one, data written under
 * the old name no longer matches.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuState.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

// Stands ahead of the code that codes the endpoint, because a specialization must be declared
// before the first use that would instantiate the template.
template <>
struct Foundation::RawRepresentable<Mivell::SecretMenuState::AugurelBackendEndpoint>
    : Runtime::RawTextCoding<Mivell::SecretMenuState::AugurelBackendEndpoint, Mivell::toString,
                                       Mivell::augurelBackendEndpointFromString> {};

namespace Mivell {
namespace {

using Endpoint = SecretMenuState::AugurelBackendEndpoint;
constexpr std::pair<Endpoint, std::string_view> endpointTexts[] = {{Endpoint::production, "production"},
                                                                   {Endpoint::staging, "staging"},
                                                                   {Endpoint::preProduction, "preProduction"},
                                                                   {Endpoint::custom, "custom"}};

} // namespace

std::string_view toString(Endpoint value) { return Runtime::toRawText(endpointTexts, value); }
std::optional<Endpoint> augurelBackendEndpointFromString(std::string_view text) { return Runtime::fromRawText(endpointTexts, text); }

// The absence of a tag is what marks production, so it is written as a "production" key with an
// empty container. A tag "t1" is written as "development" holding "_0": "t1".
Foundation::EncodeResult SecretMenuState::MercantaEndpoint::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (!developmentTag) {
        container.nestedContainer("production");
        return {};
    }
    return container.nestedContainer("development").encode("_0", *developmentTag);
}

Foundation::Decoded<SecretMenuState::MercantaEndpoint> SecretMenuState::MercantaEndpoint::decode(
    const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    const auto keys = container->allKeys();
    // No key names no case and two would leave the choice open, so both count as corrupted data.
    // The check also makes front() below valid.
    if (keys.size() != 1)
        return tl::unexpected(decoder.dataCorrupted("Invalid number of keys found, expected one."));
    if (keys.front() == "production") {
        auto nested = container->nestedContainer("production");
        if (!nested) return tl::unexpected(std::move(nested.error()));
        return production();
    }
    if (keys.front() == "development") {
        auto nested = container->nestedContainer("development");
        if (!nested) return tl::unexpected(std::move(nested.error()));
        auto tag = nested->decode<std::string>("_0");
        if (!tag) return tl::unexpected(std::move(tag.error()));
        return development(std::move(*tag));
    }
    return tl::unexpected(decoder.dataCorrupted("Unknown endpoint " + std::string(keys.front())));
}

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid.
const Foundation::CodingKeys<SecretMenuState>& SecretMenuState::codingKeys() {
    static const Foundation::CodingKeys<SecretMenuState> keys{
        {"isShowingSecretMenu", &SecretMenuState::isShowingSecretMenu},
        {"isFABPinned", &SecretMenuState::isFABPinned},
        {"isAnalyticsLoggerEnabled", &SecretMenuState::isAnalyticsLoggerEnabled},
        {"augurelBackendEndpoint", &SecretMenuState::augurelBackendEndpoint},
        {"customBackendURL", &SecretMenuState::customBackendURL},
        {"mercantaEndpoint", &SecretMenuState::mercantaEndpoint},
        {"experimentsChanged", &SecretMenuState::experimentsChanged},
    };
    return keys;
}

} // namespace Mivell
