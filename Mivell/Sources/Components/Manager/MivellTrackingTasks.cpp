/*
 * Pairs support, notification and review actions with the tasks that report them, and hands them
 * back in two lists without registering them. Each task names its action type as a template
 * argument, so a new action needs a line here to be reported by this list.
 */
#include "Mivell/Sources/Components/Manager/MivellTrackingTasks.hpp"

#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"

namespace Mivell {

ComponentTrackingTasks componentTrackingTasks() {
    ComponentTrackingTasks tasks;
    tasks.customerSupport.push_back(customerSupportInvokedTask<CustomerSupport::OpenCustomerSupportEmail>());

    // A reference, so the pushes below fill the returned record; a copy would be lost.
    auto& later = tasks.notificationsAndReview;
    later.push_back(notificationPermissionChangedTask<UserNotification::UpdateNotificationAuthorizationStatus>());
    later.push_back(appActivatedFromNotificationTask<UserNotification::HandleUserResponseToReceivedNotification>());
    later.push_back(std::make_shared<PartialTrackUserAction<Review::TriggerShowSurvey>>("review_flow_survey_displayed"));
    later.push_back(std::make_shared<PartialTrackUserAction<Review::OpenStoreKitReview>>("review_flow_apple_rating_displayed"));
    later.push_back(std::make_shared<PartialTrackUserAction<Review::OpenAppStoreReview>>("review_flow_user_sent_to_app_store"));
    later.push_back(surveyAnsweredTask<Review::AnswerSurvey>());
    later.push_back(std::make_shared<Analytics::TrackingTasks::Review::TrackFeedbackGiven<Review::AnswerFeedback>>());
    // This action and the next share one string, so it alone does not tell which of the two was
    // seen.
    later.push_back(std::make_shared<PartialTrackUserAction<Review::TriggerShowReview>>("review_flow_prompt_displayed"));
    later.push_back(std::make_shared<PartialTrackUserAction<Review::TriggerShowNativeReview>>("review_flow_prompt_displayed"));
    return tasks;
}

} // namespace Mivell
