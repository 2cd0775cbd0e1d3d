/*
 * Checks the tasks and actions behind notification, review and app set-up events. Small action
 * types are plugged into the task templates, and the manager gets just those tasks, so a row shows
 * what that set sends. The set-up tests call the actions directly: a start action opens the time
 * lines, an update built from two set-up states extends them, and an error action reports a new
 * failure to two clients. The clock of the time-line actions must be replaced before they update
 * the state.
 */
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationModels.hpp"
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include <gtest/gtest.h>

using namespace AnalyticsTests;
using Mivell::Models::AppSetup::Status;
using Point = Mivell::AnalyticsState::AppSetupMetrics::TimePoint;
using Option = Mivell::UserNotificationState::AuthorizationOption;
using NotificationStatus = Mivell::UserNotificationState::AuthorizationStatus;

namespace {

Foundation::Date dateAt(double seconds) { return Foundation::Date::timeIntervalSince1970(seconds); }

// Stand-ins with the fields the component actions carry.
struct SurveyAnswered final : Vornic::ReturningSideEffect<void> {
    // Returns success and does nothing. The type has no fields, so the answer that the survey task
    // reports has to come from the state.
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
struct FeedbackAnswered final : Vornic::ReturningSideEffect<void> {
    // The feedback task takes its text from the action, so this value is the one expected in the
    // custom event.
    std::string feedback = "Too fast";
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
struct NotificationOpened final : Vornic::ReturningSideEffect<void> {
    Mivell::Models::UserNotification::NotificationResponse response;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};
struct AuthorizationUpdated final : Vornic::ReturningSideEffect<void> {
    // With no fields here, the permission task has nothing but the two states to compare.
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

TestState stateWithNotifications(NotificationStatus status, std::vector<Option> options) {
    TestState state;
    state.mivell.userNotification().authorizationStatus = status;
    state.mivell.userNotification().authorizationOptions = std::move(options);
    return state;
}

} // namespace

TEST(NotificationEvents, UserInfoIsConvertedWithURLsCut) {
    // URL strings lose what follows the question mark or hash mark, at the top level and inside
    // arrays. Text that merely contains a question mark stays whole, numbers, the boolean and the
    // nested dictionary are kept, and data is reduced to its size, so abc becomes "3 bytes".
    const Foundation::PropertyListDictionary userInfo{
        {"1", "a"},
        {"b", Foundation::PropertyListDictionary{{"c", 2}}},
        {"link", "https://zave.app/reset?token=s3cret#x"},
        {"deep", Foundation::PropertyListArray{"zave://course/4?email=a@b.c", 1.5, true}},
        {"note", "see ?here"},
        {"blob", Foundation::Data::fromString("abc")},
    };
    const Tavlo::TavloDictionary expected{
        {"1", "a"},
        {"b", Tavlo::TavloDictionary{{"c", 2}}},
        {"link", "https://zave.app/reset"},
        {"deep", std::vector<Tavlo::TavloValue>{"zave://course/4", 1.5, true}},
        {"note", "see ?here"},
        {"blob", "3 bytes"},
    };
    EXPECT_EQ(Mivell::notificationUserInfo(userInfo), expected);
}

TEST(NotificationEvents, PermissionChangesAndComponentEvents) {
    struct Case {
        const char* name;
        Vornic::DispatchablePtr action;
        TestState before, after;
        std::vector<std::string> events;
        std::vector<std::string> clientCalls = {};
    };
    // Filled in before the table is built, because the row holds a copy of it.
    NotificationOpened opened;
    opened.response.notification.notificationID = {"reminder-7"};
    opened.response.notification.content.userInfo = {{"url", "https://zave.app/c?u=1"}};
    auto liked = TestState();
    // The state holds no preference, and so the event is expected to say no_preference.
    liked.mivell.review().userPreference = Mivell::ReviewState::UserPreference::noPreference;
    // Reordered options with the same status send nothing. An added option is enough for an event
    // even if the status is unchanged, and the event then lists the full new set, not just the
    // addition. An empty set is written as [].
    const std::vector<Case> cases{
        {"same options in another order", std::make_shared<AuthorizationUpdated>(),
         stateWithNotifications(NotificationStatus::authorized, {Option::alert, Option::sound}),
         stateWithNotifications(NotificationStatus::authorized, {Option::sound, Option::alert}), {}},
        {"one more option", std::make_shared<AuthorizationUpdated>(),
         stateWithNotifications(NotificationStatus::authorized, {Option::alert}),
         stateWithNotifications(NotificationStatus::authorized, {Option::alert, Option::providesAppNotificationSettings}),
         {"event notification_permission_changed [\"authorization_options\": [\"alert\", "
          "\"provides_app_notification_settings\"], \"authorization_status\": \"authorized\"]"}},
        {"status changed", std::make_shared<AuthorizationUpdated>(), stateWithNotifications(NotificationStatus::notDetermined, {}),
         stateWithNotifications(NotificationStatus::denied, {}),
         {"event notification_permission_changed [\"authorization_options\": [], \"authorization_status\": \"denied\"]"}},
        {"app opened from a notification", std::make_shared<NotificationOpened>(opened), {}, {},
         {"event app_activated_from_notification [\"notification_id\": \"reminder-7\", \"notification_user_info\": "
          "[\"url\": \"https://zave.app/c\"]]"}},
        {"survey answered", std::make_shared<SurveyAnswered>(), {}, liked,
         {"event review_flow_survey_answered [\"user_likes_app\": \"no_preference\"]"}},
        {"feedback", std::make_shared<FeedbackAnswered>(), {}, {}, {},
         {"custom UserFeedback [\"feedback\": \"Too fast\"]"}},
    };
    for (const auto& c : cases) {
        auto tavlo = std::make_shared<StatefulTavlo>();
        auto recorder = std::make_shared<RecordingService>();
        Mivell::AnalyticsManagerImpl manager;
        // The second argument lists four tasks and so keeps the framework's default list out. The
        // templates are given the local action types, which ties each task to the action it
        // answers to.
        manager.setup({{recorder}, {}, tavlo, false},
                      {Mivell::notificationPermissionChangedTask<AuthorizationUpdated>(),
                       Mivell::appActivatedFromNotificationTask<NotificationOpened>(),
                       Mivell::surveyAnsweredTask<SurveyAnswered>(),
                       std::make_shared<Mivell::Analytics::TrackingTasks::Review::TrackFeedbackGiven<FeedbackAnswered>>()});
        manager.runTrackingTasks(std::make_shared<const TestState>(c.before), std::make_shared<const TestState>(c.after),
                                 *c.action);
        EXPECT_EQ(recorder->lines(), c.events) << c.name;
        EXPECT_EQ(tavlo->actions, c.clientCalls) << c.name;
    }
}

TEST(AppSetupMetricsActions, TimeLinesFollowTheStepStatuses) {
    using Mivell::Models::AppSetup::CustomStep;
    TestState state;
    // A reference into the state, as is metrics below: later edits and updates are seen through
    // both without fetching them again.
    auto& setUp = state.mivell.appSetup();
    setUp.customSteps.insertOrAssign(CustomStep{"catalog", {}, Status::loading()});

    Mivell::AppSetup::TrackAppSetupStarted started;
    // The clock must be set before updateState, which stamps the points with it.
    started.now = [] { return dateAt(10); };
    started.updateState(state.mivell);
    const auto& metrics = state.mivell.analytics().appSetupMetrics;
    // Each step known at the start gets one point with its current status; loading is what the
    // configuration has by default.
    EXPECT_EQ(metrics.remoteConfiguration, (std::vector<Point>{{Status::loading(), dateAt(10)}}));
    EXPECT_EQ(metrics.customSteps.at("catalog"), (std::vector<Point>{{Status::loading(), dateAt(10)}}));

    // The configuration becomes ready, the catalog fails, a late step appears.
    const auto before = setUp;
    // The copy taken just above keeps the old statuses, and the update is built from the
    // difference between it and the edited state.
    setUp.mivellStatuses.remoteConfiguration = Status::ready();
    const auto failure = Status::failed(Mivell::Models::AppSetup::Error::customStepError("catalog", Foundation::Error("C", 1, "No")));
    setUp.customSteps.insertOrAssign(CustomStep{"catalog", {}, failure});
    setUp.customSteps.insertOrAssign(CustomStep{"late", {}, Status::loading()});
    // Equal states give no update, so there is nothing to append.
    EXPECT_FALSE(Mivell::Analytics::TrackingTasks::AppSetup::UpdateAppSetupMetrics::make(before, before));
    auto update = Mivell::Analytics::TrackingTasks::AppSetup::UpdateAppSetupMetrics::make(before, setUp);
    ASSERT_TRUE(update);
    // Set on the object that make returned, so the points of this change carry 12.5 while the
    // first ones keep 10.
    update->now = [] { return dateAt(12.5); };
    update->updateState(state.mivell);

    EXPECT_EQ(metrics.remoteConfiguration, (std::vector<Point>{{Status::loading(), dateAt(10)}, {Status::ready(), dateAt(12.5)}}));
    // Its status did not change, so it keeps a single point.
    EXPECT_EQ(metrics.remoteContent, (std::vector<Point>{{Status::loading(), dateAt(10)}}));
    EXPECT_EQ(metrics.customSteps.at("catalog"), (std::vector<Point>{{Status::loading(), dateAt(10)}, {failure, dateAt(12.5)}}));
    // The late step was not there when the set-up started and has no time line; the update extends
    // existing ones and does not open a new one.
    EXPECT_FALSE(metrics.customSteps.count("late"));
}

TEST(AppSetupMetricsActions, AFailedSetUpIsReportedToBothClients) {
    using Errored = Mivell::Analytics::TrackingTasks::AppSetup::TrackAppSetupErrored;
    // A default state has its steps loading, which is why the expected statuses further down list
    // remote_content as loading although it is not set here.
    Mivell::AppSetupState loading;
    auto failed = loading;
    failed.mivellStatuses.remoteConfiguration =
        Status::failed(Mivell::Models::AppSetup::Error::remoteConfiguration(Foundation::Error("Net", -1001, "Timed out")));
    failed.mivellStatuses.forceUpdater = Status::ready();
    // Neither a state without failures nor a failure present on both sides gives an action, so a
    // failure is reported on the transition and not again while the statuses stay the same.
    EXPECT_FALSE(Errored::make(loading, loading));
    EXPECT_FALSE(Errored::make(failed, failed));
    auto errored = Errored::make(loading, failed);
    ASSERT_TRUE(errored);

    std::vector<std::string> tracked;
    std::vector<Tavlo::TavloDictionary> infos;
    // Stores each call as one line of text, with a dash for an absent domain, code or type. The
    // info goes into a second vector under the same index.
    Mivell::DebugEventsManager debugEvents{[&](auto severity, const std::string& message, const std::string& category,
                                               const auto& domain, const auto& code, const auto& type, const auto&,
                                               const Tavlo::TavloDictionary& info, const auto&, const auto&, auto) {
        tracked.push_back(std::to_string(static_cast<int>(severity)) + " " + message + " / " + category + " / " +
                          domain.value_or("-") + " " + code.value_or("-") + " " + type.value_or("-"));
        infos.push_back(info);
    }};
    std::vector<Quivet::DebugEvent> monitored;
    // Starts from a monitor whose operations do nothing and replaces just the track operation.
    auto monitoring = Quivet::Quivet::noop();
    monitoring.track = Quivet::TrackOperation(
        [&](const Quivet::DebugEvent& event, std::string_view, std::string_view, std::uint32_t) { monitored.push_back(event); });
    errored->report(debugEvents, monitoring);

    // Used in both checks, since the two clients must get the same picture of the three steps.
    const auto statuses = Mornel::JSONValue::object({{"remote_configuration", Mornel::JSONValue("failed")},
                                                     {"remote_content", Mornel::JSONValue("loading")},
                                                     {"force_updater", Mornel::JSONValue("ready")}});
    // Guards the index access below and shows that one report makes one call.
    ASSERT_EQ(tracked.size(), 1u);
    // The leading 2 is the severity as an integer. After the message and the category come the
    // error's domain, its code 0 and its type.
    EXPECT_EQ(tracked[0], "2 app_setup_errored / Mivell - App Setup / Mivell.Models.AppSetup.Error 0 remote_configuration");
    EXPECT_EQ(infos[0], (Tavlo::TavloDictionary{{"description", "Timed out"},
                                                {"error_kind", "remote_configuration"},
                                                {"error_type", "Error"},
                                                {"statuses", Tavlo::TavloValue(statuses)}}));
    ASSERT_EQ(monitored.size(), 1u);
    EXPECT_EQ(monitored[0].categories, (std::vector<std::string>{"app_setup", "errored"}));
    EXPECT_EQ(monitored[0].severity, Quivet::DebugEvent::Severity::error);
    // The text has a field of its own here and is left out of the info, whereas the Tavlo call
    // carries it inside the info under description.
    EXPECT_EQ(monitored[0].description, std::optional<std::string>("Timed out"));
    EXPECT_EQ(monitored[0].info, (Quivet::Info{{"error_kind", Mornel::JSONValue("remote_configuration")},
                                               {"error_type", Mornel::JSONValue("Error")},
                                               {"statuses", statuses}}));
}
