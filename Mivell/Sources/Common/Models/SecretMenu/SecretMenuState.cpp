#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuState.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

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

Foundation::EncodeResult SecretMenuState::MercantaEndpoint::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (!developmentTag) return container.encode("type", std::string("production"));
    if (auto done = container.encode("type", std::string("development")); !done) return done;
    return container.encode("tag", *developmentTag);
}

Foundation::Decoded<SecretMenuState::MercantaEndpoint> SecretMenuState::MercantaEndpoint::decode(
    const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    auto type = container->decode<std::string>("type");
    if (!type) return tl::unexpected(std::move(type.error()));
    if (*type == "production") return production();
    if (*type == "development") {
        auto tag = container->decode<std::string>("tag");
        if (!tag) return tl::unexpected(std::move(tag.error()));
        return development(std::move(*tag));
    }
    return tl::unexpected(decoder.dataCorrupted("Cannot initialize Case from invalid String value " + *type));
}

Foundation::EncodeResult SecretMenuState::encode(const Foundation::Encoder& encoder) const {
    auto container = encoder.container();
    if (auto done = container.encode("isFABPinned", isFABPinned); !done) return done;
    if (auto done = container.encode("isAnalyticsLoggerEnabled", isAnalyticsLoggerEnabled); !done) return done;
    if (auto done = container.encode("augurelBackendEndpoint", std::string(toString(augurelBackendEndpoint))); !done)
        return done;
    if (auto done = container.encodeIfPresent("customBackendURL", customBackendURL); !done) return done;
    return container.encode("mercantaEndpoint", mercantaEndpoint);
}

Foundation::Decoded<SecretMenuState> SecretMenuState::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    SecretMenuState state;
    auto pinned = container->decode<bool>("isFABPinned");
    if (!pinned) return tl::unexpected(std::move(pinned.error()));
    state.isFABPinned = *pinned;
    auto logger = container->decode<bool>("isAnalyticsLoggerEnabled");
    if (!logger) return tl::unexpected(std::move(logger.error()));
    state.isAnalyticsLoggerEnabled = *logger;
    auto endpointText = container->decode<std::string>("augurelBackendEndpoint");
    if (!endpointText) return tl::unexpected(std::move(endpointText.error()));
    const auto endpoint = augurelBackendEndpointFromString(*endpointText);
    if (!endpoint)
        return tl::unexpected(decoder.dataCorrupted("Cannot initialize AugurelBackendEndpoint from invalid String value " +
                                                    *endpointText));
    state.augurelBackendEndpoint = *endpoint;
    auto custom = container->decodeIfPresent<Foundation::URL>("customBackendURL");
    if (!custom) return tl::unexpected(std::move(custom.error()));
    state.customBackendURL = std::move(*custom);
    auto mercanta = container->decode<MercantaEndpoint>("mercantaEndpoint");
    if (!mercanta) return tl::unexpected(std::move(mercanta.error()));
    state.mercantaEndpoint = std::move(*mercanta);
    return state;
}

} // namespace Mivell
