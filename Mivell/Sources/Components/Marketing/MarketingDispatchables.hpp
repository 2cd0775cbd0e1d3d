#pragma once

#include "Mivell/Sources/Components/Augurel/AugurelDispatchables.hpp"

#include <optional>
#include <string>

namespace Mivell {

namespace ASAAttribution {
enum class Trigger { appStartUp, afterTrackingAuthorized };
std::string_view toString(Trigger trigger);  // "app_start_up", "after_tracking_authorized"
inline constexpr std::string_view errorDomain = "Mivell.ASAAttribution.Error";
} // namespace ASAAttribution

namespace Marketing {

// Ad-network fetches allowed per app session, counting every retry.
inline constexpr std::uint64_t adNetworkFetchAttemptsPerSession = 8;

struct SetAdNetworkValuesInState : MivellStateUpdater {
    SetAdNetworkValuesInState(std::optional<std::int64_t> fineValue, std::optional<MarketingState::CoarseConversionValue> coarseValue)
        : fineValue(fineValue), coarseValue(coarseValue) {}
    std::optional<std::int64_t> fineValue;
    std::optional<MarketingState::CoarseConversionValue> coarseValue;
    void updateState(InternalMivellState& state) const override;
};

struct SetHasReceivedASAAttributionTokenInState : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};

// Stores the backend's conversion values (absent ones clear the stored ones).
struct FetchAndSaveAdNetworkConversionValues : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

struct UpdateConversionValue : MivellSideEffect<void> {
    explicit UpdateConversionValue(int fallbackValue) : fallbackValue(fallbackValue) {}
    int fallbackValue;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

struct UpdatePostbackConversionValue : MivellSideEffect<void> {
    UpdatePostbackConversionValue(int fallbackValue, bool lockWindow) : fallbackValue(fallbackValue), lockWindow(lockWindow) {}
    int fallbackValue;
    bool lockWindow;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Fetches the values with back-off (within the session's budget of
// attempts), then reports them as the strategy says: skan3 a conversion
// value, skan4 a postback value, old nothing.
struct HandleSKANForFirstOpen : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The search-ads token to the event-tracking client; the "asa_attribution"
// action once, and again after the user allows tracking.
struct UpdateAndTrackASAAttributionToken : MivellSideEffect<void> {
    explicit UpdateAndTrackASAAttributionToken(ASAAttribution::Trigger trigger) : trigger(trigger) {}
    ASAAttribution::Trigger trigger;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

struct Bootstrap : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace Marketing
} // namespace Mivell
