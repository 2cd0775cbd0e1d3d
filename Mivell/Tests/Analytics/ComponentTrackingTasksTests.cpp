// The framework's task list with the customer-support, notification and
// review tasks in their places, driven by the components' own actions.
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/AppSetupMetricsActions.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Components/Manager/MivellTrackingTasks.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include <gtest/gtest.h>

using namespace AnalyticsTests;
using Option = Mivell::UserNotificationState::AuthorizationOption;
using NotificationStatus = Mivell::UserNotificationState::AuthorizationStatus;
using Preference = Mivell::ReviewState::UserPreference;
namespace Review = Mivell::Review;
namespace UN = Mivell::UserNotification;

namespace {

// The options keep the given order, which matters to the row where the action brings the same two
// options reversed.
TestState withNotifications(NotificationStatus status, std::vector<Option> options) {
    TestState state;
    state.mivell.userNotification().authorizationStatus = status;
    state.mivell.userNotification().authorizationOptions = std::move(options);
    return state;
}

// The state after the action updated it (a state updater) or as it was.
TestState applied(const TestState& before, const Vornic::Dispatchable& action) {
    // The copy leaves the before state untouched. A pointer cast gives null for an action that is
    // not a state updater, so the copy then comes back unchanged and no exception is thrown.
    TestState after = before;
    if (auto updater = dynamic_cast<const Mivell::MivellStateUpdater*>(&action)) updater->updateState(after.mivell);
    return after;
}

} // namespace

// Runs each action against the full task list without a store: the after state is computed by
// applied, and the manager gets both states and the action itself. A row therefore covers the
// action's own state update as well as the event that results from it.
TEST(ComponentTrackingTasks, TheComponentActionsSendTheirEvents) {
    struct Case {
        const char* name;
        Vornic::DispatchablePtr action;
        TestState before;
        std::vector<std::string> events;
        std::vector<std::string> clientCalls = {};
    };
    Mivell::Models::UserNotification::NotificationResponse response;
    response.notification.notificationID = {"reminder-7"};
    // The query and the fragment of the URL must be gone from the event, while the number under
    // course passes through as 4.
    response.notification.content.userInfo = {{"url", "https://zave.app/c?u=1#top"}, {"course", 4}};
    // A granted permission is reported because the status moves from not determined to authorized.
    // When the action repeats the stored status and brings the same options in reverse, nothing is
    // sent, so their order does not count. The e-mail events carry the intent and the request type
    // but neither of the two texts passed between them. Feedback is the one row that ends in a
    // custom Tavlo call and no event, and both prompt actions share one event name.
    const std::vector<Case> cases{
        {"support e-mail", std::make_shared<Mivell::CustomerSupport::OpenCustomerSupportEmail>(
                               "profile", std::nullopt, std::nullopt, Mivell::CustomerSupport::RequestType::customerSupport),
         {},
         {"event customer_support_invoked [\"customer_support_intent\": \"profile\", \"customer_support_type\": "
          "\"customerSupport\"]"}},
        {"privacy e-mail", std::make_shared<Mivell::CustomerSupport::OpenCustomerSupportEmail>(
                               "secret_menu", "Data", "Delete", Mivell::CustomerSupport::RequestType::privacySupport),
         {},
         {"event customer_support_invoked [\"customer_support_intent\": \"secret_menu\", \"customer_support_type\": "
          "\"privacySupport\"]"}},
        {"permission asked", std::make_shared<UN::TrackUserAskedForNotificationPermission>(), {},
         {"event notification_permission_requested [:]"}},
        {"permission granted", std::make_shared<UN::UpdateNotificationAuthorizationStatus>(
                                   NotificationStatus::authorized,
                                   std::vector{Mivell::Models::UserNotification::AuthorizationOptions::alert,
                                               Mivell::Models::UserNotification::AuthorizationOptions::sound}),
         withNotifications(NotificationStatus::notDetermined, {}),
         {"event notification_permission_changed [\"authorization_options\": [\"alert\", \"sound\"], "
          "\"authorization_status\": \"authorized\"]"}},
        {"permission unchanged, options reordered",
         std::make_shared<UN::UpdateNotificationAuthorizationStatus>(
             NotificationStatus::authorized, std::vector{Mivell::Models::UserNotification::AuthorizationOptions::sound,
                                                         Mivell::Models::UserNotification::AuthorizationOptions::alert}),
         withNotifications(NotificationStatus::authorized, {Option::alert, Option::sound}),
         {}},
        {"opened from a notification", std::make_shared<UN::HandleUserResponseToReceivedNotification>(response, nullptr), {},
         {"event app_activated_from_notification [\"notification_id\": \"reminder-7\", \"notification_user_info\": "
          "[\"course\": 4, \"url\": \"https://zave.app/c\"]]"}},
        {"survey shown", std::make_shared<Review::TriggerShowSurvey>(), {}, {"event review_flow_survey_displayed [:]"}},
        {"store rating shown", std::make_shared<Review::OpenStoreKitReview>(), {},
         {"event review_flow_apple_rating_displayed [:]"}},
        {"sent to the store", std::make_shared<Review::OpenAppStoreReview>(), {},
         {"event review_flow_user_sent_to_app_store [:]"}},
        {"survey liked", std::make_shared<Review::AnswerSurvey>(Preference::like), {},
         {"event review_flow_survey_answered [\"user_likes_app\": \"like\"]"}},
        {"survey disliked", std::make_shared<Review::AnswerSurvey>(Preference::dislike), {},
         {"event review_flow_survey_answered [\"user_likes_app\": \"dislike\"]"}},
        {"feedback", std::make_shared<Review::AnswerFeedback>("Too fast"), {}, {}, {"custom UserFeedback [\"feedback\": \"Too fast\"]"}},
        {"own prompt", std::make_shared<Review::TriggerShowReview>(), {}, {"event review_flow_prompt_displayed [:]"}},
        {"native prompt", std::make_shared<Review::TriggerShowNativeReview>(), {}, {"event review_flow_prompt_displayed [:]"}},
    };
    for (const auto& c : cases) {
        auto tavlo = std::make_shared<StatefulTavlo>();
        auto recorder = std::make_shared<RecordingService>();
        Mivell::AnalyticsManagerImpl manager;
        // The second argument to setup selects the task list explicitly: the built-in list, put
        // together with the component tasks in it.
        manager.setup({{recorder}, {}, tavlo, false}, Mivell::builtInTrackingTasks(Mivell::componentTrackingTasks()));
        // The same action object produces the after state and is then matched by the tasks, so the
        // two cannot get out of step.
        manager.runTrackingTasks(std::make_shared<const TestState>(c.before),
                                 std::make_shared<const TestState>(applied(c.before, *c.action)), *c.action);
        EXPECT_EQ(recorder->lines(), c.events) << c.name;
        EXPECT_EQ(tavlo->actions, c.clientCalls) << c.name;
    }
}

// Pins the order of the tasks that are bound to an action type. When such a task is added, removed
// or moved, the expected names must change with it.
TEST(ComponentTrackingTasks, EachTakesItsPlaceInTheFrameworkList) {
    std::vector<std::string> types;
    // Tasks of another kind give null in the cast and are skipped, so this test says nothing about
    // where they sit or whether they are present.
    for (const auto& task : Mivell::builtInTrackingTasks(Mivell::componentTrackingTasks()))
        if (auto typed = std::dynamic_pointer_cast<const Mivell::AnyDispatchableTrackingTask>(task))
            types.push_back(typed->dispatchableType());
    // Names are built from the types themselves, so renaming an action needs no new literal. The
    // comparison holds as long as dispatchableType uses the same full-name form.
    auto name = [](const std::type_info& type) { return Vornic::fullTypeName(type); };
    // The set-up start comes first, then the support, notification and review actions, then the
    // URL, popup, force-update and conversion ones.
    const std::vector<std::string> expected{
        name(typeid(Mivell::AppSetup::TrackAppSetupStarted)),
        name(typeid(Mivell::CustomerSupport::OpenCustomerSupportEmail)),
        name(typeid(UN::TrackUserAskedForNotificationPermission)),
        name(typeid(UN::UpdateNotificationAuthorizationStatus)),
        name(typeid(UN::HandleUserResponseToReceivedNotification)),
        name(typeid(Review::TriggerShowSurvey)),
        name(typeid(Review::OpenStoreKitReview)),
        name(typeid(Review::OpenAppStoreReview)),
        name(typeid(Review::AnswerSurvey)),
        name(typeid(Review::AnswerFeedback)),
        name(typeid(Review::TriggerShowReview)),
        name(typeid(Review::TriggerShowNativeReview)),
        name(typeid(Mivell::ThirdParties::TrackAppOpenedFromURL)),
        name(typeid(Mivell::Analytics::TrackUserTrackingPopupOpened)),
        name(typeid(Mivell::ForceUpdater::TrackForceUpdateDisplayed)),
        name(typeid(Mivell::ForceUpdater::TrackUserOpenedAppStore)),
        name(typeid(Mivell::Marketing::UpdateConversionValue)),
        name(typeid(Mivell::Marketing::UpdatePostbackConversionValue)),
    };
    // Comparing whole vectors catches a wrong order, a duplicate and a missing entry alike.
    EXPECT_EQ(types, expected);
}
