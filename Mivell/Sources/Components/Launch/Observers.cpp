/*
 * Connects state changes and app lifecycle notifications to the actions that follow them. For a
 * state change, a shouldObserve function compares the old and the new state, and only when it
 * returns true does the paired action run its side effect. observers() puts these pairs into a
 * single interceptor, which setUp places ahead of the app's own interceptors in the store's chain.
 */
#include "Mivell/Sources/Components/Launch/Observers.hpp"

#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Sources/Components/Augurel/AugurelRefreshStateDispatchables.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/Vornic/ObserverInterceptor.hpp"

namespace Mivell::Observers {

namespace {
const InternalMivellState& slice(const Vornic::AnyState& state) { return InternalMivellState::from(*state); }
} // namespace

// The permission check is dispatched without waiting, so this side effect succeeds whatever
// becomes of it.
tl::expected<void, Foundation::Error> CheckUserTrackingStatusOnNotification::sideEffect(const MivellSideEffectContext& context) const {
    context.dispatch(Analytics::CheckUserTrackingStatus());
    return {};
}

bool OnHighPriorityURLResultChange::shouldObserve(const Vornic::AnyState& oldState, const Vornic::AnyState& newState) {
    return highPriorityURLResultChanged(slice(oldState).anyRemoteContents(), slice(newState).anyRemoteContents());
}

// Waits for the dispatched action and returns its result, so a failure there is a failure here
// too.
tl::expected<void, Foundation::Error> OnHighPriorityURLResultChange::sideEffect(const MivellSideEffectContext& context) const {
    return context.dispatch(RemoteContents::OnHighPriorityURLResultStateChange()).wait();
}

// Copies both set-up slices, so the side effect works on exactly this change even if the store has
// moved on by the time it runs.
OnAppSetupChange::OnAppSetupChange(const Vornic::AnyState& oldState, const Vornic::AnyState& newState)
    : before(slice(oldState).appSetup()), after(slice(newState).appSetup()) {}

bool OnAppSetupChange::shouldObserve(const Vornic::AnyState& oldState, const Vornic::AnyState& newState) {
    const AppSetupState& a = slice(oldState).appSetup();
    const AppSetupState& b = slice(newState).appSetup();
    // One difference is enough: with equal built-in statuses and one changed custom step this is
    // false || true, so the change is observed. Changes elsewhere in the set-up state do not
    // count.
    return !(a.mivellStatuses == b.mivellStatuses) || !(a.customSteps == b.customSteps);
}

tl::expected<void, Foundation::Error> OnAppSetupChange::sideEffect(const MivellSideEffectContext& context) const {
    using namespace Analytics::TrackingTasks::AppSetup;
    // An empty result from make means there are no metrics to update. Otherwise the time is filled
    // in from the manager's dependencies, and the wait lets the update finish before a failure is
    // reported; if the update itself fails, its error is returned and the report below is not
    // sent.
    if (auto metrics = UpdateAppSetupMetrics::make(before, after)) {
        metrics->now = internalManager(context)->dependencies().now();
        if (auto updated = context.dispatch(*metrics).wait(); !updated) return updated;
    }
    // Not waited for, so the outcome of the report does not change this result.
    if (auto errored = TrackAppSetupErrored::make(before, after)) context.dispatch(*errored);
    return {};
}

Vornic::Interceptor observers(std::vector<Vornic::DispatchableType> appDidLoadDispatchables, Foundation::NotificationCenter& center) {
    using Observation = Vornic::ObserverInterceptor::Observation;
    const auto check = Vornic::DispatchableType::of<CheckUserTrackingStatusOnNotification>();
    std::vector<Observation> observations{
        Observation::onNotification(UIKit::UIApplication::willEnterForegroundNotification, {check}),
        Observation::onNotification(UIKit::UIApplication::didFinishLaunchingNotification, {check}),
        Observation::onStateChange(&OnHighPriorityURLResultChange::shouldObserve,
                                   {Vornic::DispatchableType::of<OnHighPriorityURLResultChange>()}),
        Observation::onStateChange(appSetupBecameReady, std::move(appDidLoadDispatchables)),
        SecretMenu::OnSecretMenuVisibilityStateChange::observation(),
        Observation::onStateChange(&OnAppSetupChange::shouldObserve, {Vornic::DispatchableType::of<OnAppSetupChange>()}),
    };
    return Vornic::ObserverInterceptor(std::move(observations), center).interceptor();
}

} // namespace Mivell::Observers
