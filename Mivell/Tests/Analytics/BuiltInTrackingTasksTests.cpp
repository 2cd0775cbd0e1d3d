/*
 * Checks which analytics calls follow from an action and a pair of states. The table test hands a
 * before state, an after state and an action to a fresh manager, then compares the lines of a
 * recording service and the actions of a Tavlo object with literal text. The manager must be set
 * up before it runs tasks, and as setup gets a single argument here, its default task list is the
 * one under test. Two more tests look at the console echo of client calls and at the metrics
 * worked out from a step's time line.
 */
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include <gtest/gtest.h>

using namespace AnalyticsTests;
using Mivell::Models::AppSetup::Status;
using Point = Mivell::AnalyticsState::AppSetupMetrics::TimePoint;

namespace {

Foundation::Date at(double seconds) { return Foundation::Date::timeIntervalSince1970(seconds); }

Status failedConfiguration() {
    return Status::failed(Mivell::Models::AppSetup::Error::remoteConfiguration(Foundation::Error("Net", -1001, "Timed out")));
}

// Sets the three step statuses and leaves the metrics time lines alone, so a case that expects
// durations or a last status must fill them in itself. Statuses and time lines are separate fields
// and may disagree, which the failed case below relies on.
TestState withStatuses(Status configuration, Status content, Status forceUpdate) {
    TestState state;
    auto& statuses = state.mivell.appSetup().mivellStatuses;
    statuses.remoteConfiguration = std::move(configuration);
    statuses.remoteContent = std::move(content);
    statuses.forceUpdater = std::move(forceUpdate);
    return state;
}

TestState withTrackingStatus(Hestora::IDFAAuthorizationStatus status) {
    TestState state;
    state.mivell.analytics().userTrackingStatus = status;
    return state;
}

TestState withExperiments(std::vector<Mivell::ExperimentsState::Experiment> experiments, bool baseline) {
    TestState state;
    state.mivell.experiments()._experiments = std::move(experiments);
    state.mivell.experiments()._isBaselineUser = baseline;
    return state;
}

// Both conversion rows pass 3 in the action. With 12 in the after state the event reports 12, and
// with nothing stored it reports 1, so the number comes from the state and not from the action's
// argument.
TestState withConversion(std::int64_t fine, Mivell::MarketingState::CoarseConversionValue coarse,
                         Mivell::MarketingState::SKANStrategy strategy) {
    TestState state;
    auto& marketing = state.mivell.marketing();
    marketing.adNetworkFineValue = fine;
    marketing.adNetworkCoarseValue = coarse;
    marketing._skanStrategy = strategy;
    return state;
}

TEST(BuiltInTrackingTasks, ActionAndStatesGiveTheFrameworkEvents) {
    using Hestora::IDFAAuthorizationStatus;
    auto ready = withStatuses(Status::ready(), Status::ready(), Status::ready());
    // The two points give a duration of 101.5 - 100 = 1.5 and ready as the last status. Steps
    // without points come out with duration 0.0 and no last_status entry, while the single catalog
    // point gives 0.0 together with a status.
    ready.mivell.analytics().appSetupMetrics.remoteConfiguration = {{Status::loading(), at(100)}, {Status::ready(), at(101.5)}};
    ready.mivell.analytics().appSetupMetrics.customSteps["catalog"] = {{Status::ready(), at(100)}};
    auto failed = withStatuses(failedConfiguration(), Status::loading(), Status::ready());
    // The time line goes on after the failure: 103 - 100 gives 3.0 and the last status is loading,
    // yet the error message is still the one from the point at 102. The event is expected although
    // the remote content is still loading.
    failed.mivell.analytics().appSetupMetrics.remoteConfiguration = {
        {Status::loading(), at(100)}, {failedConfiguration(), at(102)}, {Status::loading(), at(103)}};
    const auto loading = withStatuses(Status::loading(), Status::loading(), Status::loading());
    // Differs from ready in the counter alone, so the row using it shows that a state change
    // without a set-up transition sends nothing.
    auto readyLater = ready;
    readyLater.counter = 5;

    struct Case {
        std::string name;
        Vornic::DispatchablePtr action;
        TestState before, after;
        std::vector<std::string> events;
        std::vector<std::string> clientCalls = {};
    };
    // Rows with {} use a default state on that side. The expected text lists keys in alphabetical
    // order, and segments are sorted by name too, so onboarding precedes paywall although it was
    // passed second. A change of the baseline flag alone makes no call, whereas a segment going
    // from 2 to 3 sends both the flag and the segments even though the flag stayed the same.
    const std::vector<Case> cases{
        {"tracking status changes", std::make_shared<Increment>(), withTrackingStatus(IDFAAuthorizationStatus::notDetermined),
         withTrackingStatus(IDFAAuthorizationStatus::authorized),
         {"event tracking_permission_changed [\"tracking_authorization_status\": \"authorized\"]"}},
        {"tracking status denied", std::make_shared<Increment>(), withTrackingStatus(IDFAAuthorizationStatus::authorized),
         withTrackingStatus(IDFAAuthorizationStatus::denied),
         {"event tracking_permission_changed [\"tracking_authorization_status\": \"denied\"]"}},
        {"tracking status kept", std::make_shared<Increment>(), withTrackingStatus(IDFAAuthorizationStatus::denied),
         withTrackingStatus(IDFAAuthorizationStatus::denied), {}},
        {"a side effect never reaches state tasks", std::make_shared<Ping>(),
         withTrackingStatus(IDFAAuthorizationStatus::notDetermined), withTrackingStatus(IDFAAuthorizationStatus::denied), {}},
        {"popup", std::make_shared<Mivell::Analytics::TrackUserTrackingPopupOpened>(), {}, {},
         {"event tracking_popup_shown [:]"}},
        {"url without query and fragment",
         std::make_shared<Mivell::ThirdParties::TrackAppOpenedFromURL>("zave://class/12?token=secret&email=a@b.c#top"), {}, {},
         {"event app_opened_from_url [\"url\": \"zave://class/12\"]"}},
        {"url with a fragment only", std::make_shared<Mivell::ThirdParties::TrackAppOpenedFromURL>("https://zave.app/p#x"), {},
         {}, {"event app_opened_from_url [\"url\": \"https://zave.app/p\"]"}},
        {"force update shown",
         std::make_shared<Mivell::ForceUpdater::TrackForceUpdateDisplayed>(Mivell::SemanticVersion(2, 9, 1),
                                                                            Mivell::SemanticVersion(2, 10, 0)),
         {}, {}, {"event force_update_displayed [\"current_build_version\": \"2.9.1\", \"min_required_build\": \"2.10.0\"]"}},
        {"store opened", std::make_shared<Mivell::ForceUpdater::TrackUserOpenedAppStore>(), {}, {},
         {"event force_update_opened_app_store [:]"}},
        {"set-up started", std::make_shared<Mivell::AppSetup::TrackAppSetupStarted>(), {}, {}, {"event app_setup_started [:]"}},
        {"notification permission asked", std::make_shared<Mivell::UserNotification::TrackUserAskedForNotificationPermission>(),
         {}, {}, {"event notification_permission_requested [:]"}},
        {"conversion value without stored values", std::make_shared<Mivell::Marketing::UpdateConversionValue>(3), {}, {}, {},
         {"custom SKAdNetworkConversionValueUpdated [\"coarse_value\": nil, \"conversion_value\": 1, \"skan_strategy\": \"old\"]"}},
        {"postback conversion value", std::make_shared<Mivell::Marketing::UpdatePostbackConversionValue>(3, true), {},
         withConversion(12, Mivell::MarketingState::CoarseConversionValue::high, Mivell::MarketingState::SKANStrategy::skan4),
         {},
         {"custom SKAdNetworkConversionValueUpdated [\"coarse_value\": \"high\", \"conversion_value\": 12, "
          "\"skan_strategy\": \"skan4\"]"}},
        {"set-up becomes ready", std::make_shared<Increment>(), loading, ready,
         {"event app_setup_completed [:]",
          "event app_setup_execution_metrics [\"custom_steps_catalog\": [\"duration\": 0.0, \"last_status\": \"ready\"], "
          "\"force_updater\": [\"duration\": 0.0], \"remote_configuration\": [\"duration\": 1.5, \"last_status\": "
          "\"ready\"], \"remote_content\": [\"duration\": 0.0]]"}},
        {"ready stays ready", std::make_shared<Increment>(), ready, readyLater, {}},
        {"set-up fails",
         std::make_shared<Increment>(), loading, failed,
         {"event app_setup_execution_metrics [\"force_updater\": [\"duration\": 0.0], \"remote_configuration\": "
          "[\"duration\": 3.0, \"last_error_message\": \"[remote_configuration] Timed out\", \"last_status\": "
          "\"loading\"], \"remote_content\": [\"duration\": 0.0]]"}},
        {"failed with the same statuses", std::make_shared<Increment>(), failed, failed, {}},
        {"experiments arrive", std::make_shared<Increment>(), {}, withExperiments({{"paywall", 2}, {"onboarding", 1}}, true),
         {}, {"baseline true", "segments onboarding=1 paywall=2"}},
        {"experiments unchanged", std::make_shared<Increment>(), withExperiments({{"paywall", 2}}, false),
         withExperiments({{"paywall", 2}}, true), {}, {}},
        {"experiments segment changes", std::make_shared<Increment>(), withExperiments({{"paywall", 2}}, false),
         withExperiments({{"paywall", 3}}, false), {}, {"baseline false", "segments paywall=3"}},
    };
    for (const auto& c : cases) {
        // New objects for each row keep the recorded lists free of calls from earlier rows.
        auto tavlo = std::make_shared<StatefulTavlo>();
        auto recorder = std::make_shared<RecordingService>();
        Mivell::AnalyticsManagerImpl manager;
        // The braces hold, in order, the tracking services, the extra tasks (none here), the Tavlo
        // object and a flag.
        manager.setup({{recorder}, {}, tavlo, false});
        manager.runTrackingTasks(std::make_shared<const TestState>(c.before), std::make_shared<const TestState>(c.after),
                                 *c.action);
        EXPECT_EQ(recorder->lines(), c.events) << c.name;
        EXPECT_EQ(tavlo->actions, c.clientCalls) << c.name;
    }
}

// The experiment calls and the custom event go to the Tavlo object and not out as service events,
// yet a console logger among the services gets a line for each, in call order.
TEST(BuiltInTrackingTasks, ClientCallsAreEchoedToTheConsoleLogger) {
    auto tavlo = std::make_shared<StatefulTavlo>();
    // Declared before the manager because the logger's callback holds a reference to it and must
    // not outlive it.
    std::vector<std::string> lines;
    Mivell::AnalyticsManagerImpl manager;
    manager.setup({{std::make_shared<Mivell::ConsoleLoggerTrackingService>(
                       [] { return true; }, [&](const std::string& line) { lines.push_back(line); })},
                   {},
                   tavlo,
                   false});
    manager.runTrackingTasks(std::make_shared<const TestState>(),
                             std::make_shared<const TestState>(withExperiments({{"paywall", 2}}, true)), Increment());
    manager.context().trackCustomEvent("UserFeedback", {{"feedback", "great"}});
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Tavlo specific event isBaselineUserDidChange with data: [\"newValue\": true]",
                         "Tavlo specific event trackExperimentSegmentsReceived with data: [\"paywall\": 2]",
                         "Tavlo specific event trackCustomEvent [UserFeedback] with data: [\"feedback\": \"great\"]",
                     }));
    // The echo comes on top of the real call. The last entry is read because the two experiment
    // calls were made first.
    EXPECT_EQ(tavlo->actions.back(), "custom UserFeedback [\"feedback\": \"great\"]");
}

TEST(BuiltInTrackingTasks, StepMetricsReportTheLatestFailure) {
    // A failure of another kind than failedConfiguration, so the message shows which of two
    // failures was picked.
    const auto other = Status::failed(Mivell::Models::AppSetup::Error::forceUpdater("Store unreachable"));
    struct Case {
        std::vector<Point> points;
        double duration;
        std::optional<std::string> message;
    };
    // No points give duration 0, no message and no status, and one point gives 0 as well. In the
    // last row 4.25 - 1 = 3.25 spans the first to the last point, and the message is from the
    // failure at 2, the later of the two, although the step ended ready.
    const std::vector<Case> cases{
        {{}, 0, std::nullopt},
        {{{Status::ready(), at(5)}}, 0, std::nullopt},
        {{{failedConfiguration(), at(1)}, {other, at(2)}, {Status::ready(), at(4.25)}}, 3.25,
         "[force_updater] Store unreachable"},
    };
    for (const auto& c : cases) {
        const auto metrics = Mivell::stepMetrics(c.points);
        EXPECT_DOUBLE_EQ(metrics.duration, c.duration);
        EXPECT_EQ(metrics.lastErrorMessage, c.message);
        EXPECT_EQ(metrics.lastStatus.has_value(), !c.points.empty());
    }
}

} // namespace
