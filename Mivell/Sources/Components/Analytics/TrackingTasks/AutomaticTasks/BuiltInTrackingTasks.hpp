#pragma once

#include "Mivell/Sources/Common/Utilities/SemanticVersion.hpp"
#include "Mivell/Sources/Common/Models/Analytics/AnalyticsState.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"
#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/State/AnyMivellState.hpp"
#include "Mivell/Sources/Components/Marketing/MarketingDispatchables.hpp"
#include "Mivell/Sources/Common/Models/Review/ReviewState.hpp"
#include "Mivell/Sources/Common/Models/UserNotification/UserNotificationState.hpp"
#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Platform/Foundation/Coding/PropertyList.hpp"

#include <memory>
#include <string>
#include <vector>

namespace Mivell {

// Marker actions: side effects that only check they run in a store's context,
// dispatched just before the moment they announce, so that the task
// registered for their type runs.
namespace Analytics {
struct TrackUserTrackingPopupOpened final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override { return {}; }
};
} // namespace Analytics

namespace UserNotification {
struct TrackUserAskedForNotificationPermission final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override { return {}; }
};
} // namespace UserNotification

namespace ThirdParties {
struct TrackAppOpenedFromURL final : MivellSideEffect<void> {
    explicit TrackAppOpenedFromURL(std::string url) : url(std::move(url)) {}
    std::string url;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override { return {}; }
};
} // namespace ThirdParties

namespace ForceUpdater {
struct TrackForceUpdateDisplayed final : MivellSideEffect<void> {
    TrackForceUpdateDisplayed(SemanticVersion currentBuildVersion, SemanticVersion minRequiredBuild)
        : currentBuildVersion(currentBuildVersion), minRequiredBuild(minRequiredBuild) {}
    SemanticVersion currentBuildVersion;
    SemanticVersion minRequiredBuild;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override { return {}; }
};
struct TrackUserOpenedAppStore final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override { return {}; }
};
} // namespace ForceUpdater

// Duration, last status and last failure message of one step's time line.
struct StepMetrics {
    double duration = 0;
    std::optional<Models::AppSetup::Status> lastStatus;
    std::optional<std::string> lastErrorMessage;
};
StepMetrics stepMetrics(const std::vector<AnalyticsState::AppSetupMetrics::TimePoint>& timePoints);
// {"remote_configuration": ..., "remote_content": ..., "force_updater": ...,
// "custom_steps_<id>": ...}, each {"duration", "last_status"?, "last_error_message"?}.
Mornel::JSONValue stepMetricsPayload(const AnalyticsState::AppSetupMetrics& metrics);

// Whether the system takes ad-network conversion values (14.0 and later).
bool systemSupportsConversionValues();

// A URL as tracked: without its query and fragment, which may carry tokens
// or personal data.
std::string urlWithoutQueryAndFragment(const std::string& url);

// A notification's user information as tracked: nested dictionaries and
// arrays converted member by member, numbers, flags and dates kept, bytes as
// their length, and every URL text without its query and fragment.
Tavlo::TavloDictionary notificationUserInfo(const Foundation::PropertyListDictionary& userInfo);

// The texts of the parameters.
std::string_view trackingText(UserNotificationState::AuthorizationStatus status);  // "not_determined", ...
std::string_view trackingText(UserNotificationState::AuthorizationOption option);  // "badge", ..., "provides_app_notification_settings"
std::string_view trackingText(ReviewState::UserPreference preference);            // "like", "dislike", "no_preference"

// Whether the notification permission changed: the status, or the options taken as a set.
bool notificationAuthorizationChanged(const UserNotificationState& previous, const UserNotificationState& next);
Tavlo::TavloDictionary notificationAuthorizationParameters(const UserNotificationState& state);

// "skan_strategy", "conversion_value" (1 without a fine value) and
// "coarse_value" (null without one).
Tavlo::TavloDictionary conversionParameters(const MarketingState& marketing);

namespace Analytics::TrackingTasks::Marketing {

// Sends "SKAdNetworkConversionValueUpdated" to the tracking client directly
// after an update of the conversion values, on system 14.0 and later.
template <class Action>
struct TrackUpdateConversionValue final : AnyDispatchableTrackingTask {
    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(Action)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState&, const Vornic::AnyState&,
                       const Vornic::Dispatchable&) const override {
        return true;
    }
    void execute(const ExecutionContext& context, const Vornic::AnyState&, const Vornic::AnyState& nextState,
                 const Vornic::Dispatchable&) const override {
        if (!systemSupportsConversionValues()) return;
        context.trackCustomEvent("SKAdNetworkConversionValueUpdated",
                                 conversionParameters(InternalMivellState::from(*nextState).marketing()));
    }
};

} // namespace Analytics::TrackingTasks::Marketing

namespace Analytics::TrackingTasks::Review {

// Sends the custom event "UserFeedback" with the feedback the user wrote.
template <class AnswerFeedback>
struct TrackFeedbackGiven final : AnyDispatchableTrackingTask {
    const std::string& dispatchableType() const override { return Vornic::fullTypeName(typeid(AnswerFeedback)); }
    bool shouldExecute(const ExecutionContext&, const Vornic::AnyState&, const Vornic::AnyState&,
                       const Vornic::Dispatchable&) const override {
        return true;
    }
    void execute(const ExecutionContext& context, const Vornic::AnyState&, const Vornic::AnyState&,
                 const Vornic::Dispatchable& dispatchable) const override {
        if (auto answer = dynamic_cast<const AnswerFeedback*>(&dispatchable))
            context.trackCustomEvent("UserFeedback", {{"feedback", answer->feedback}});
    }
};

} // namespace Analytics::TrackingTasks::Review

// Tasks of the customer-support, notification and review components, built
// over their action types.
template <class OpenCustomerSupportEmail>
std::shared_ptr<AnyTrackingTask> customerSupportInvokedTask() {
    return std::make_shared<PartialTrackUserAction<OpenCustomerSupportEmail>>(
        "customer_support_invoked", nullptr,
        [](const Vornic::AnyState&, const Vornic::AnyState&, const OpenCustomerSupportEmail& action) {
            return Tavlo::TavloDictionary{{"customer_support_intent", action.intent},
                                          {"customer_support_type", std::string(toString(action.requestType))}};
        });
}
template <class UpdateNotificationAuthorizationStatus>
std::shared_ptr<AnyTrackingTask> notificationPermissionChangedTask() {
    return std::make_shared<PartialTrackUserAction<UpdateNotificationAuthorizationStatus>>(
        "notification_permission_changed",
        [](const Vornic::AnyState& p, const Vornic::AnyState& n, const UpdateNotificationAuthorizationStatus&) {
            return notificationAuthorizationChanged(AnyStateWithMivell::from(*p).anyMivell().userNotification(),
                                                    AnyStateWithMivell::from(*n).anyMivell().userNotification());
        },
        [](const Vornic::AnyState&, const Vornic::AnyState& n, const UpdateNotificationAuthorizationStatus&) {
            return notificationAuthorizationParameters(AnyStateWithMivell::from(*n).anyMivell().userNotification());
        });
}
template <class HandleUserResponseToReceivedNotification>
std::shared_ptr<AnyTrackingTask> appActivatedFromNotificationTask() {
    return std::make_shared<PartialTrackUserAction<HandleUserResponseToReceivedNotification>>(
        "app_activated_from_notification", nullptr,
        [](const Vornic::AnyState&, const Vornic::AnyState&, const HandleUserResponseToReceivedNotification& action) {
            const auto& request = action.response.notification;
            return Tavlo::TavloDictionary{{"notification_id", request.notificationID.rawValue},
                                          {"notification_user_info", notificationUserInfo(request.content.userInfo)}};
        });
}
template <class AnswerSurvey>
std::shared_ptr<AnyTrackingTask> surveyAnsweredTask() {
    return std::make_shared<PartialTrackUserAction<AnswerSurvey>>(
        "review_flow_survey_answered", nullptr, [](const Vornic::AnyState&, const Vornic::AnyState& n, const AnswerSurvey&) {
            return Tavlo::TavloDictionary{
                {"user_likes_app", std::string(trackingText(AnyStateWithMivell::from(*n).anyMivell().review().userPreference))}};
        });
}

// The tasks over the actions of the customer-support, notification and
// review components, which the analytics component cannot name; the manager
// makes them (componentTrackingTasks) and each takes its place in the list.
struct ComponentTrackingTasks {
    // Right after the set-up metrics.
    std::vector<std::shared_ptr<AnyTrackingTask>> customerSupport;
    // Right after the notification permission request.
    std::vector<std::shared_ptr<AnyTrackingTask>> notificationsAndReview;
};

// The framework's own tasks, registered after the app's.
std::vector<std::shared_ptr<AnyTrackingTask>> builtInTrackingTasks(const ComponentTrackingTasks& components = {});

} // namespace Mivell
