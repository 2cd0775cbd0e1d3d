#pragma once

#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupDispatchables.hpp"
#include "Mivell/Sources/Components/ForceUpdater/ForceUpdater.hpp"
#include "Mivell/Sources/Components/Marketing/MarketingDispatchables.hpp"
#include "Mivell/Sources/Components/RemoteConfiguration/RemoteConfigurationDispatchables.hpp"

namespace Mivell::AppSetup {

namespace Internals {
// A step already done: the component is not part of this build.
AppSetupSteps::Step doneStep();
// The remote contents when the component is not part of this build: nothing
// to load, so the step is ready at once.
AppSetupSteps::Step remoteContentWithoutComponent();
// The notification bootstrap through the framework manager's notification manager.
AppSetupSteps::Step userNotificationBootstrap();

template <class A>
AppSetupSteps::Step dispatching() {
    return [](const MivellSideEffectContext& context) { return context.dispatch(A()).promise(); };
}
} // namespace Internals

// The framework's steps for the app's remote-configuration type RC and
// resource-container type TRC.
template <class RC, class TRC>
AppSetupSteps liveSteps() {
    AppSetupSteps steps;
    steps.trackAppSetupStarted = Internals::doneStep();
    steps.initializeRecipes = Internals::doneStep();
    steps.userNotificationBootstrap = Internals::userNotificationBootstrap();
    steps.remoteConfigurationBootstrap = Internals::dispatching<RemoteConfigurationDispatchables::Bootstrap<RC>>();
    steps.remoteContentBootstrap = Internals::remoteContentWithoutComponent();
    steps.checkUserTrackingStatus = Internals::dispatching<Analytics::CheckUserTrackingStatus>();
    steps.marketingBootstrap = Internals::dispatching<Marketing::Bootstrap>();
    steps.forceUpdaterBootstrap = Internals::dispatching<ForceUpdater::Bootstrap>();
    steps.analyticsBootstrap = Internals::doneStep();
    steps.tryAugurelSetup = Internals::dispatching<RemoteConfigurationDispatchables::TryAugurelSetup<RC>>();
    return steps;
}

} // namespace Mivell::AppSetup
