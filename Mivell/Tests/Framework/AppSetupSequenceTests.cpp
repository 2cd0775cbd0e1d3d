/*
 * Runs the app setup through the harness's store with faked steps, then checks what it leaves in
 * the state, in the monitoring events and in the counted step calls. A test fills FakeSteps,
 * dispatches the bootstrap with the steps' record and pumps the main queue until the dispatched
 * promise settles. A faked step has two separate sides: its promise tells the sequence how it
 * ended, and its onStart hook can write the status into the state, so a test that overrides a step
 * has to keep the two in agreement. Hooks and custom steps have to be in place before the
 * dispatch.
 */
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Tests/Framework/FrameworkHarness.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

using namespace FrameworkHarness;
namespace AppSetup = Mivell::AppSetup;

namespace {

// Pumps the main queue instead of blocking on the promise, so work queued there can go on
// meanwhile. False means the promise is still pending, which is why callers assert on it before
// they read the result.
template <class D>
bool settled(const D& dispatched) {
    return TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); });
}

// The monitoring events under "mivell" / "app_setup".
std::vector<Quivet::DebugEvent> setupEvents(Phone& phone) {
    std::vector<Quivet::DebugEvent> found;
    // Exactly three categories are required because the tests read the third, the phase such as
    // "started" or "completed", by its index.
    for (auto& event : phone.monitoredEvents())
        if (event.categories.size() == 3 && event.categories[0] == "mivell" && event.categories[1] == "app_setup")
            found.push_back(event);
    return found;
}

struct PassingStep final : Mivell::AppSetupCustomStep, Mivell::MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext&) const override { return {}; }
};
struct FailingStep final : Mivell::AppSetupCustomStep, Mivell::MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Mivell::MivellSideEffectContext&) const override {
        // This description is followed to both ends: the printed failure line and the error
        // recorded for the step.
        return tl::unexpected(Foundation::Error("Test", 7, "disk full"));
    }
};

} // namespace

TEST(AppSetupSequence, AllReadyReportsTheCompletedSetupWithItsTimesAndHandlesForegroundReturns) {
    Harness h;
    h.manager->configured->appSetup.customSteps = {
        Mivell::Models::AppSetup::CustomStepConfiguration::of<PassingStep>("warmup", Mivell::Models::AppSetup::StepCompletionSpeed::fast)};
    FakeSteps steps;
    steps.allSucceed();
    // This replaces the step's hook, so it has to report the ready status itself; without it the
    // configuration would not be ready and neither would the overall status. The wait lets the
    // update land before the clock moves on.
    steps["remoteConfigurationBootstrap"].onStart = [&](const Mivell::MivellSideEffectContext& context) {
        context.dispatch(AppSetup::SetRemoteConfigurationStatus(Status::ready())).wait();
        h.phone->seconds = h.phone->seconds + 1.23449;  // the steps take this long on the clock
    };
    h.phone->seconds = h.phone->seconds + 5;  // time before the steps does not count

    auto done = h.store->dispatch(AppSetup::BootstrapFromForeground(steps.record()));
    ASSERT_TRUE(settled(done));
    ASSERT_TRUE(done.result() && *done.result());

    EXPECT_TRUE(h.appSetup().overallStatus().isReady());
    EXPECT_EQ(h.appSetup().progress(), 100);
    EXPECT_EQ(h.appSetup().customSteps.find("warmup")->loadingStatus, Status::ready());
    const auto events = setupEvents(*h.phone);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].categories[2], "started");
    EXPECT_TRUE(events[0].info.empty());
    EXPECT_EQ(events[1].categories[2], "completed");
    // The clock moved by 1.23449 during the steps and three decimals are kept, giving 1.234. Had
    // the 5 seconds from before the dispatch counted, it would be 6.234.
    EXPECT_EQ(events[1].info.at("total_time"), Mornel::JSONValue(1.234));
    // Compared with the payload built from the stored metrics, so this checks that the event and
    // the state agree, not the times themselves.
    EXPECT_EQ(events[1].info.at("custom_times"),
              Mivell::stepMetricsPayload(h.store->getState()->mivell.analytics().appSetupMetrics));
    EXPECT_EQ(steps["trackAppSetupStarted"].calls, 1);
    // The first setup leaves this step alone. Its count therefore equals the round number in the
    // loop below.
    EXPECT_EQ(steps["tryAugurelSetup"].calls, 0);

    // Every later return to the foreground asks the backend and the notifications again.
    for (int round = 1; round <= 2; ++round) {
        h.phone->center.post(UIKit::UIApplication::willEnterForegroundNotification);
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return steps["tryAugurelSetup"].calls == round; }));
        // The setup itself already ran this step once, so round 1 expects 2 calls and round 2
        // expects 3.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return steps["userNotificationBootstrap"].calls == round + 1; }));
    }
}

TEST(AppSetupSequence, ARemoteConfigurationFailureEndsTheSetupBeforeTheForcedUpdateWhileContentGoesOn) {
    Harness h;
    FakeSteps steps;
    steps.allSucceed();
    const Foundation::Error offline("Test", 1, "offline");
    // The rejected promise is what ends the sequence; the hook below only puts the matching
    // failure into the state, where the overall status is read from.
    steps["remoteConfigurationBootstrap"].promise = Promises::Promise<void>::rejected(offline);
    steps["remoteConfigurationBootstrap"].onStart = [&](const Mivell::MivellSideEffectContext& context) {
        context.dispatch(AppSetup::SetRemoteConfigurationStatus(Status::failed(Mivell::Models::AppSetup::Error::remoteConfiguration(offline)))).wait();
    };
    steps["remoteContentBootstrap"].promise = Promises::Promise<void>();  // still loading
    // With no hook nothing sets the content status, so it stays loading while the rest of the
    // setup ends.
    steps["remoteContentBootstrap"].onStart = nullptr;

    testing::internal::CaptureStdout();
    auto done = h.store->dispatch(AppSetup::BootstrapFromForeground(steps.record()));
    ASSERT_TRUE(settled(done));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(done.result() && *done.result()) << "the bootstrap itself ends without an error";
    EXPECT_NE(printed.find("Bootstrap failed with: offline"), std::string::npos) << printed;

    // These three steps come after the configuration in the sequence and so are not reached. The
    // content step does not wait for the configuration, hence its one call.
    EXPECT_EQ(steps["forceUpdaterBootstrap"].calls, 0);
    EXPECT_EQ(steps["marketingBootstrap"].calls, 0);
    EXPECT_EQ(steps["analyticsBootstrap"].calls, 0);
    EXPECT_EQ(steps["remoteContentBootstrap"].calls, 1);
    EXPECT_TRUE(h.appSetup().overallStatus().isFailed());
    EXPECT_TRUE(h.appSetup().mivellStatuses.remoteContent.isLoading());
    ASSERT_EQ(setupEvents(*h.phone).size(), 1u) << "started, never completed";

    // The content finishes on its own afterwards.
    h.store->dispatch(AppSetup::SetRemoteContentStatus(Status::ready()));
    steps["remoteContentBootstrap"].promise.fulfill();
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return h.appSetup().mivellStatuses.remoteContent.isReady(); }));
    // No foreground observer after a failed set-up.
    h.phone->center.post(UIKit::UIApplication::willEnterForegroundNotification);
    // Lets whatever the notification may have queued run first. A count of zero taken right after
    // the post would prove nothing.
    TestSupport::drainMainQueue();
    EXPECT_EQ(h.count<AppSetup::HandleResumingFromForeground>(), 0u);
}

TEST(AppSetupSequence, ACustomStepFailureIsRecordedAndFailsTheSetup) {
    Harness h;
    using Speed = Mivell::Models::AppSetup::StepCompletionSpeed;
    h.manager->configured->appSetup.customSteps = {
        Mivell::Models::AppSetup::CustomStepConfiguration::of<PassingStep>("warmup", Speed::fast),
        Mivell::Models::AppSetup::CustomStepConfiguration::of<FailingStep>("cleanup", Speed::slow)};
    FakeSteps steps;
    steps.allSucceed();

    testing::internal::CaptureStdout();
    auto done = h.store->dispatch(AppSetup::BootstrapFromForeground(steps.record()));
    ASSERT_TRUE(settled(done));
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Bootstrap failed with: disk full"), std::string::npos) << printed;

    // The first failure ends the set-up; a step still running goes on and is
    // recorded when it ends.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return h.appSetup().customSteps.find("warmup")->loadingStatus == Status::ready(); }));
    const auto& custom = h.appSetup().customSteps;
    const Status failed = custom.find("cleanup")->loadingStatus;
    ASSERT_TRUE(failed.isFailed());
    // The cast gives null for an error of another kind, so the test stops here before it
    // dereferences the pointer.
    const auto* error = failed.error()->as<Mivell::Models::AppSetup::Error::CustomStepError>();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->identifier, "cleanup");
    // The step's own error is wrapped, not replaced: the wrapper adds the identifier and the
    // description stays as the step returned it.
    EXPECT_EQ(error->error.localizedDescription(), "disk full");
    EXPECT_TRUE(h.appSetup().overallStatus().isFailed());
    EXPECT_EQ(setupEvents(*h.phone).size(), 1u);
}

// The handler is dispatched directly, with no bootstrap before it, so the counts start from zero.
// The ready row thus expects one call of the notification step, not two as after a full setup.
TEST(AppSetupSequence, AReturnToTheForegroundActsOnlyWhileTheSetupIsReady) {
    struct Case {
        const char* name;
        Status status;
        int backendCalls;
    };
    const Status failed = Status::failed(Mivell::Models::AppSetup::Error::forceUpdater("old"));
    for (const auto& [name, status, backendCalls] :
         std::initializer_list<Case>{{"loading", Status::loading(), 0}, {"failed", failed, 0}, {"ready", Status::ready(), 1}}) {
        // A fresh harness and fresh steps for each row keep calls and statuses of one row out of
        // the next.
        Harness h;
        FakeSteps steps;
        steps.allSucceed();
        // Configuration and content are ready in every row, which leaves the force updater's
        // status to decide the overall one.
        h.apply(AppSetup::SetRemoteConfigurationStatus(Status::ready()));
        h.apply(AppSetup::SetRemoteContentStatus(Status::ready()));
        h.apply(AppSetup::SetForceUpdaterStatus(status));
        auto done = h.store->dispatch(AppSetup::HandleResumingFromForeground(steps.record()));
        ASSERT_TRUE(settled(done)) << name;
        EXPECT_EQ(steps["tryAugurelSetup"].calls, backendCalls) << name;
        EXPECT_EQ(steps["userNotificationBootstrap"].calls, backendCalls) << name;
    }
}
