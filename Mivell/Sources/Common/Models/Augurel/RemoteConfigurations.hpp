#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <memory>
#include <optional>

namespace Mivell {

// The remote-configuration slice seen without the app's settings type.
class AnyRemoteConfigurations {
public:
    virtual ~AnyRemoteConfigurations() = default;
    virtual bool hasRemoteConfiguration() const = 0;
    virtual std::optional<Foundation::Date> lastRefreshedDate() const = 0;
    virtual std::unique_ptr<AnyRemoteConfigurations> clone() const = 0;
};

// The app's remote settings as last received, and when. Keys "settings" and
// "lastRefreshed", each left out while absent (missing or null reads as absent).
template <class SS>
struct RemoteConfigurations final : AnyRemoteConfigurations {
    std::optional<SS> remoteConfiguration;
    std::optional<Foundation::Date> lastRefreshed;

    bool hasRemoteConfiguration() const override { return remoteConfiguration.has_value(); }
    std::optional<Foundation::Date> lastRefreshedDate() const override { return lastRefreshed; }
    std::unique_ptr<AnyRemoteConfigurations> clone() const override {
        return std::make_unique<RemoteConfigurations>(*this);
    }

    friend bool operator==(const RemoteConfigurations& a, const RemoteConfigurations& b) {
        return a.remoteConfiguration == b.remoteConfiguration && a.lastRefreshed == b.lastRefreshed;
    }

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        auto container = encoder.container();
        if (auto r = container.encodeIfPresent("settings", remoteConfiguration); !r) return r;
        return container.encodeIfPresent("lastRefreshed", lastRefreshed);
    }
    static Foundation::Decoded<RemoteConfigurations> decode(const Foundation::Decoder& decoder) {
        auto container = decoder.container();
        if (!container) return tl::unexpected(std::move(container.error()));
        RemoteConfigurations value;
        auto configuration = container->template decodeIfPresent<SS>("settings");
        if (!configuration) return tl::unexpected(std::move(configuration.error()));
        value.remoteConfiguration = std::move(*configuration);
        auto refreshed = container->template decodeIfPresent<Foundation::Date>("lastRefreshed");
        if (!refreshed) return tl::unexpected(std::move(refreshed.error()));
        value.lastRefreshed = *refreshed;
        return value;
    }
};

} // namespace Mivell
