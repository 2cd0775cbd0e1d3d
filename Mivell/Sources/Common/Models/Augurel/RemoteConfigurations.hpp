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

    template <class Fields>
    void reflectFields(Fields& fields) const {
        fields.add("remoteConfiguration", remoteConfiguration);
        fields.add("lastRefreshed", lastRefreshed);
    }
    static const Foundation::CodingKeys<RemoteConfigurations>& codingKeys() {
        static const Foundation::CodingKeys<RemoteConfigurations> keys{
            {"settings", &RemoteConfigurations::remoteConfiguration},
            {"lastRefreshed", &RemoteConfigurations::lastRefreshed},
        };
        return keys;
    }
};

} // namespace Mivell
