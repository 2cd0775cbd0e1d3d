/*
 * Builds set-up steps as closures that hold nothing themselves and look up the framework manager
 * through the context each time they are called.
 */
#include "Mivell/Sources/Components/AppSetup/AppSetupLiveSteps.hpp"

#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace Mivell {
std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);
}

namespace Mivell::AppSetup::Internals {

AppSetupSteps::Step trackAppSetupStarted() {
    return [](const MivellSideEffectContext& context) {
        TrackAppSetupStarted started;
        // Filled in when the step runs, not when it is built, so the action uses the dependencies
        // of the manager in the calling context.
        started.now = internalManager(context)->dependencies().now();
        return context.dispatch(std::move(started)).promise();
    };
}

AppSetupSteps::Step userNotificationBootstrap() {
    return [](const MivellSideEffectContext& context) {
        auto manager = std::dynamic_pointer_cast<MivellManagerImpl>(context.managerProvider().mivellManager());
        // The cast gives null both for a missing manager and for one of another type, so either
        // ends here.
        if (!manager) Logger::fatal("Something went wrong... MivellManager is not a MivellManagerImpl", Logger::MivellCategory::generic);
        auto notifications = manager->userNotification();
        // The bootstrap runs on the global queue and the promise is fulfilled once it returns.
        // Without a notification manager the step still succeeds, so it does not hold up the
        // set-up.
        return Promises::Promise<void>::make(Dispatch::DispatchQueue::global(), [notifications](auto fulfill, auto) {
            if (notifications) notifications->bootstrap();
            fulfill();
        });
    };
}

} // namespace Mivell::AppSetup::Internals
