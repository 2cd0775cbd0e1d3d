#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupState.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Vornic/DispatchableType.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <vector>

namespace Mivell::Observers {

// Checks the tracking permission again when the app launches or comes back
// to the foreground.
struct CheckUserTrackingStatusOnNotification final : Vornic::NotificationObserverDispatchable, MivellSideEffect<void> {
    explicit CheckUserTrackingStatusOnNotification(const Foundation::Notification&) {}
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Hands a changed prefetch outcome of the remote contents to their linkables.
struct OnHighPriorityURLResultChange final : Vornic::StateObserverDispatchable, MivellSideEffect<void> {
    OnHighPriorityURLResultChange(const Vornic::AnyState&, const Vornic::AnyState&) {}
    static bool shouldObserve(const Vornic::AnyState& oldState, const Vornic::AnyState& newState);
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Records the time points of the set-up steps whose status changed, then
// reports the set-up when it has just failed.
struct OnAppSetupChange final : Vornic::StateObserverDispatchable, MivellSideEffect<void> {
    OnAppSetupChange(const Vornic::AnyState& oldState, const Vornic::AnyState& newState);
    AppSetupState before;
    AppSetupState after;
    // The statuses of the built-in steps or the custom steps differ.
    static bool shouldObserve(const Vornic::AnyState& oldState, const Vornic::AnyState& newState);
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The framework's store observers as one observer interceptor on `center`,
// in this order: the tracking-permission check on the two lifecycle
// notifications; the prefetch outcome of the remote contents; the app's
// `appDidLoadDispatchables`, in order, each time the set-up becomes ready; the
// secret menu's visibility; the set-up metrics and failure report.
Vornic::Interceptor observers(std::vector<Vornic::DispatchableType> appDidLoadDispatchables,
                              Foundation::NotificationCenter& center);

} // namespace Mivell::Observers
