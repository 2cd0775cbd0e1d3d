/*
 * Builds two set-up steps as callables: nothing is dispatched until a step is run with a context,
 * and the promise returned is that of the dispatched action.
 */
#include "Mivell/Sources/Components/Manager/AppSetupLiveSteps.hpp"

#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"

namespace Mivell {
std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);
}

namespace Mivell::AppSetup::Internals {

AppSetupSteps::Step trackAppSetupStarted() {
    return [](const MivellSideEffectContext& context) {
        TrackAppSetupStarted started;
        // The time is taken when the step runs, through the manager's dependencies, not when the
        // step is built.
        started.now = internalManager(context)->dependencies().now();
        return context.dispatch(std::move(started)).promise();
    };
}

AppSetupSteps::Step userNotificationBootstrap() {
    return [](const MivellSideEffectContext& context) {
        return context.dispatch(UserNotification::Bootstrap()).promise();
    };
}

} // namespace Mivell::AppSetup::Internals
