/*
 * Assembles the table of set-up steps in the form that the manager's startWith takes. Each entry
 * is a callable that dispatches one action and returns its promise, so building the table runs
 * nothing. The order of the assignments is not an order of execution.
 */
#pragma once

#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupDispatchables.hpp"
#include "Mivell/Sources/Components/ForceUpdater/ForceUpdater.hpp"
#include "Mivell/Sources/Components/Marketing/MarketingDispatchables.hpp"
#include "Mivell/Sources/Components/RemoteConfiguration/RemoteConfigurationDispatchables.hpp"
#include "Mivell/Sources/Components/RemoteContents/RemoteContentsDispatchables.hpp"

namespace Mivell::AppSetup {

namespace Internals {
// Starts the time line of the set-up steps on the framework's clock.
AppSetupSteps::Step trackAppSetupStarted();
// The notification bootstrap through the framework manager's notification manager.
AppSetupSteps::Step userNotificationBootstrap();

// A must be default-constructible. A fresh A is made on each run, so a repeated step shares no
// action object with the earlier run.
template <class A>
AppSetupSteps::Step dispatching() {
    return [](const MivellSideEffectContext& context) { return context.dispatch(A()).promise(); };
}
} // namespace Internals

// The framework's steps for the app's remote-configuration type RC and
// resource-container type TRC.
template <class RC, TypedResourceContainer TRC>
AppSetupSteps liveSteps() {
    AppSetupSteps steps;
    steps.trackAppSetupStarted = Internals::trackAppSetupStarted();
    steps.initializeRecipes = Internals::dispatching<RemoteContents::InitializeRecipes>();
    steps.userNotificationBootstrap = Internals::userNotificationBootstrap();
    steps.remoteConfigurationBootstrap = Internals::dispatching<RemoteConfigurationDispatchables::Bootstrap<RC>>();
    // The action comes from the factory of<TRC>(), which dispatching<A>() cannot express.
    steps.remoteContentBootstrap = [](const MivellSideEffectContext& context) {
        return context.dispatch(RemoteContents::Bootstrap::of<TRC>()).promise();
    };
    steps.checkUserTrackingStatus = Internals::dispatching<Analytics::CheckUserTrackingStatus>();
    steps.marketingBootstrap = Internals::dispatching<Marketing::Bootstrap>();
    steps.forceUpdaterBootstrap = Internals::dispatching<ForceUpdater::Bootstrap>();
    steps.analyticsBootstrap = Internals::dispatching<Analytics::Bootstrap>();
    // MivellManagerImpl::repeatBackendSetup also runs this entry on its own and waits for its
    // promise.
    steps.tryAugurelSetup = Internals::dispatching<RemoteConfigurationDispatchables::TryAugurelSetup<RC>>();
    return steps;
}

} // namespace Mivell::AppSetup
