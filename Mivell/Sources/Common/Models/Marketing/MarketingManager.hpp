#pragma once

#include "Mivell/Sources/Common/Models/Marketing/MarketingState.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Mivell {

// A system version, major and minor, compared in that order.
struct SystemVersion {
    int major = 0;
    int minor = 0;
    friend auto operator<=>(const SystemVersion&, const SystemVersion&) = default;
};

// The platform's ad-network calls.
class MivellAdNetwork {
public:
    virtual ~MivellAdNetwork() = default;
    virtual void registerAppForAdNetworkAttribution() = 0;
    virtual void updateConversionValue(int value) = 0;
    virtual void updatePostbackConversionValue(int fineValue, MarketingState::CoarseConversionValue coarseValue,
                                               bool lockWindow) = 0;
};

// The ad-network calls of the platform's store kit, each made only on a
// system that has it: registration from 11.3, conversion values from 14.0,
// postback values with a coarse value from 16.1.
class AdNetwork final : public MivellAdNetwork {
public:
    explicit AdNetwork(std::function<SystemVersion()> systemVersion) : systemVersion_(std::move(systemVersion)) {}
    void registerAppForAdNetworkAttribution() override;
    void updateConversionValue(int value) override;
    void updatePostbackConversionValue(int fineValue, MarketingState::CoarseConversionValue coarseValue,
                                       bool lockWindow) override;
    SystemVersion systemVersion() const { return systemVersion_(); }

private:
    std::function<SystemVersion()> systemVersion_;
};

class MivellMarketingManager {
public:
    virtual ~MivellMarketingManager() = default;
    virtual void updateConversionValue(int value) = 0;
    virtual void updatePostbackConversionValue(int fineValue, std::optional<MarketingState::CoarseConversionValue> coarseValue,
                                               bool lockWindow) = 0;
};

// Forwards to its ad network, set at the framework's start.
class MarketingManager final : public MivellMarketingManager {
public:
    Mornel::LateInit<std::shared_ptr<AdNetwork>> adNetwork;

    void updateConversionValue(int value) override { (*adNetwork)->updateConversionValue(value); }
    // A postback value on systems from 16.1 when there is a coarse value,
    // else the plain conversion value (from 14.0).
    void updatePostbackConversionValue(int fineValue, std::optional<MarketingState::CoarseConversionValue> coarseValue,
                                       bool lockWindow) override;
};

} // namespace Mivell
