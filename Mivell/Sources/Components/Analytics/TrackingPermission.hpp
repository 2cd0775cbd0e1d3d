#pragma once

#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <memory>

namespace Hestora {
class HestoraManager;
}

namespace Mivell {

// What the tracking-permission actions reach through the framework manager:
// the identifier service, the search-ads attribution report and the
// backend's set-up request.
class TrackingPermissionServices {
public:
    virtual ~TrackingPermissionServices() = default;
    virtual std::shared_ptr<Hestora::HestoraManager> hestora() const = 0;
    // Starts the search-ads attribution report that follows an authorisation;
    // not awaited.
    virtual void reportSearchAdsAttributionAfterAuthorization(const MivellSideEffectContext& context) const = 0;
    // Sends the backend's set-up request once more and waits for it; its
    // outcome does not matter.
    virtual void repeatBackendSetup(const MivellSideEffectContext& context) const = 0;
};

namespace Analytics {

// Registers the identifier "backend_id" with the identifier service: the
// backend's identifier of the current user, read from the state at each ask
// (none before the backend has named a user).
struct Bootstrap final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Logs the event, then sends it to the tracking client as a custom event in
// `table`, past the tracking services.
struct TrackCustomEvent final : MivellSideEffect<void> {
    TrackCustomEvent(std::string table, Tavlo::TavloDictionary data) : table(std::move(table)), data(std::move(data)) {}
    std::string table;
    Tavlo::TavloDictionary data;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Stores the tracking-permission status.
struct UpdateUserTrackingPermission final : MivellStateUpdater {
    explicit UpdateUserTrackingPermission(Hestora::IDFAAuthorizationStatus newStatus) : newStatus(newStatus) {}
    Hestora::IDFAAuthorizationStatus newStatus;
    void updateState(InternalMivellState& state) const override;
};

// Shows the system prompt while the stored status is undecided; answers the status.
struct AskForUserTrackingPermissions final : MivellSideEffect<Hestora::IDFAAuthorizationStatus> {
    tl::expected<Hestora::IDFAAuthorizationStatus, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Copies the system's status into the state when they differ.
struct CheckUserTrackingStatus final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Asks once, stores the answer, and after an authorisation repeats the
// backend's set-up request; a stored answer is returned without asking.
struct RequestUserTrackingPermissions final : MivellSideEffect<Hestora::IDFAAuthorizationStatus> {
    tl::expected<Hestora::IDFAAuthorizationStatus, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

} // namespace Analytics
} // namespace Mivell
