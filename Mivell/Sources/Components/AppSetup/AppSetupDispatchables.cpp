/*
 * Runs the app's start-up sequence and arranges for part of it to run again on later returns to
 * the foreground. BootstrapFromForeground first has SetupCustomSteps fill the custom-step table in
 * the store, then goes through runSteps, where TriggerCustomSteps runs the app's own steps beside
 * the injected ones. Progress is shared through the store: runCustomStep writes each outcome into
 * the table, and the closing event takes its metrics from the store's state. The table must exist
 * before the steps run, since a status update for an unknown identifier changes nothing.
 * waitForAll joins the promises and blocks its caller until they settle.
 */
#include "Mivell/Sources/Components/AppSetup/AppSetupDispatchables.hpp"

#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <atomic>
#include <cmath>
#include <iostream>
#include <set>

namespace Mivell {

std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);

namespace AppSetup {

using Status = Models::AppSetup::Status;
using Outcome = tl::expected<void, Foundation::Error>;

namespace {

// Settles once every promise succeeded, or with the first failure to come.
Outcome waitForAll(const std::vector<Promises::Promise<void>>& promises) {
    // With no promises no callback would ever run, so `all` would stay pending and the wait below
    // would not return.
    if (promises.empty()) return {};
    Promises::Promise<void> all;
    // Shared and atomic, because callbacks can run on different threads and, after an early
    // failure, even once this function has returned.
    auto left = std::make_shared<std::atomic<std::size_t>>(promises.size());
    for (const auto& promise : promises)
        promise.forwardResult([all, left](Promises::Promise<void>::Result result) {
            // fetch_sub gives the value before the subtraction: with three promises the successes
            // see 3, 2 and 1, and the one that sees 1 fulfils `all`. A failed promise does not
            // count down, so after a failure no success can see 1.
            if (!result) {
                all.reject(result.error());
            } else if (left->fetch_sub(1) == 1) {
                all.fulfill();
            }
        });
    return all.wait();
}

// The returned promise settles only after the store has handled the status update, so whoever
// waits for it finds the outcome already in the table. A step that succeeded still counts as
// failed if recording its status fails.
Promises::Promise<void> runCustomStep(const MivellSideEffectContext& context,
                                      const Models::AppSetup::CustomStepConfiguration& configuration) {
    Promises::Promise<void> done;
    // The callbacks may run after this function has returned, so they hold their own context
    // rather than the reference.
    Vornic::AnySideEffectContext store = context;
    context.dispatch(configuration.makeDispatchable())
        .promise()
        .forwardResult([store, done, identifier = configuration.identifier](tl::expected<std::any, Foundation::Error> result) {
            if (result) {
                store.dispatch(UpdateCustomStepStatus(identifier, Status::ready())).promise().forwardResult(
                    [done](Promises::Promise<void>::Result marked) { done.settle(std::move(marked)); });
                return;
            }
            Foundation::Error error = result.error();
            store.dispatch(UpdateCustomStepStatus(identifier, Status::failed(Models::AppSetup::Error::customStepError(identifier, error))))
                .promise()
                .forwardResult([done, error](Promises::Promise<void>::Result marked) {
                    // The step's own error is passed on, unless recording the failure failed too;
                    // then that later error takes its place.
                    done.reject(marked ? error : marked.error());
                });
        });
    return done;
}

// Starts five steps before the first wait, so they overlap. The remaining three start only once
// the remote configuration has succeeded. If it fails they are not started, and the function
// returns without waiting for the steps already under way.
Outcome runSteps(const MivellSideEffectContext& context, const AppSetupSteps& steps) {
    Promises::Promise<void> custom = context.dispatch(TriggerCustomSteps()).promise();
    Promises::Promise<void> notifications = steps.userNotificationBootstrap(context);
    Promises::Promise<void> remoteConfiguration = steps.remoteConfigurationBootstrap(context);
    Promises::Promise<void> remoteContent = steps.remoteContentBootstrap(context);
    Promises::Promise<void> trackingStatus = steps.checkUserTrackingStatus(context);
    if (Outcome configured = remoteConfiguration.wait(); !configured) return configured;
    // The promise is not kept, so the set-up neither waits for this step nor fails with it.
    steps.marketingBootstrap(context);
    Promises::Promise<void> forceUpdater = steps.forceUpdaterBootstrap(context);
    Promises::Promise<void> analytics = steps.analyticsBootstrap(context);
    return waitForAll({notifications, remoteContent, custom, forceUpdater, analytics, trackingStatus});
}

Mornel::JSONValue metricsPayload(const InternalMivellState& slice) {
    return stepMetricsPayload(slice.analytics().appSetupMetrics);
}

} // namespace

// Scales to milliseconds, rounds, and scales back: 1.23456 becomes 1234.56, then 1235, then 1.235.
double roundedToMilliseconds(double seconds) { return std::round(seconds * 1000) / 1000; }

tl::expected<void, Foundation::Error> BootstrapFromForeground::sideEffect(const MivellSideEffectContext& context) const {
    auto manager = internalManager(context);
    // Gives back a success, so whoever dispatched the set-up sees the error only in the printed
    // line and the log, not in the result.
    auto fail = [](const Foundation::Error& error) -> Outcome {
        std::cout << "Bootstrap failed with: " << error.localizedDescription() << std::endl;
        Logger::log("Bootstrap failed with: " + error.localizedDescription(), Logger::MivellCategory::appSetup);
        return {};
    };
    if (Outcome set = context.dispatch(SetupCustomSteps()).wait(); !set) return fail(set.error());
    steps.trackAppSetupStarted(context);
    const Quivet::Quivet monitoring = manager->quivet();
    monitoring.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::info, {"app_setup", "started"}, std::nullopt,
                                        std::nullopt, {}));
    if (Outcome recipes = steps.initializeRecipes(context).wait(); !recipes) return fail(recipes.error());
    // The clock starts after the custom-step table and the recipes are done, so `total_time`
    // covers runSteps alone.
    const auto now = manager->dependencies().now();
    const Foundation::Date start = now();
    if (Outcome ran = runSteps(context, steps); !ran) return fail(ran.error());
    const double total = now() - start;
    const Vornic::AnyState state = context.getAnyState(); // kept while `slice` is read
    const InternalMivellState& slice = InternalMivellState::from(*state);
    monitoring.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::info, {"app_setup", "completed"}, std::nullopt,
                                        std::nullopt,
                                        {{"custom_times", metricsPayload(slice)},
                                         {"total_time", Mornel::JSONValue(roundedToMilliseconds(total))}}));
    Vornic::AnySideEffectContext store = context;
    // Reached only after a successful run; a failed set-up registers no observer. The closure
    // copies the context and the steps because it outlives this action.
    manager->dependencies().notificationCenter().addObserver(
        std::string(UIKit::UIApplication::willEnterForegroundNotification), nullptr, nullptr,
        [store, steps = steps](const Foundation::Notification&) { store.dispatch(HandleResumingFromForeground(steps)); });
    return {};
}

tl::expected<void, Foundation::Error> HandleResumingFromForeground::sideEffect(const MivellSideEffectContext& context) const {
    const Vornic::AnyState state = context.getAnyState(); // kept while `slice` is read
    const InternalMivellState& slice = InternalMivellState::from(*state);
    // Returning early is a success, so the caller cannot tell it from a run in which both steps
    // succeeded.
    if (!slice.appSetup().overallStatus().isReady()) return {};
    return waitForAll({steps.tryAugurelSetup(context), steps.userNotificationBootstrap(context)});
}

tl::expected<void, Foundation::Error> SetupCustomSteps::sideEffect(const MivellSideEffectContext& context) const {
    const auto configured = internalManager(context)->configurations().appSetupConfigurations().customSteps;
    AppSetupState::CustomSteps table;
    std::set<std::string> seen;
    for (const auto& step : configured) {
        // Identifiers are the table's keys, so a repeated one would leave two steps sharing a
        // single status. For "a", "b", "a" the third insert reports false and the program stops.
        if (!seen.insert(step.identifier).second)
            Logger::fatal("Two custom set-up steps share the identifier " + step.identifier, Logger::MivellCategory::appSetup);
        table.insertOrAssign({step.identifier, step.stepSpeed, Status::loading()});
    }
    return context.dispatch(InitializeCustomSteps(std::move(table))).wait();
}

// Goes back to the configuration because the table entries carry identifier, speed and status, but
// not the dispatchable to run. The loop starts every step before the wait, and an empty list
// succeeds at once.
tl::expected<void, Foundation::Error> TriggerCustomSteps::sideEffect(const MivellSideEffectContext& context) const {
    const auto configured = internalManager(context)->configurations().appSetupConfigurations().customSteps;
    std::vector<Promises::Promise<void>> running;
    running.reserve(configured.size());
    for (const auto& step : configured) running.push_back(runCustomStep(context, step));
    return waitForAll(running);
}

} // namespace AppSetup
} // namespace Mivell
