/*
 * Checks, action by action, which events and user properties the metrics catalogue sends and with
 * what parameters. Most tests are tables: a row prepares a before state, edits a copy into the
 * after state, and a harness runs the catalogue over the pair and records what the service
 * receives. The actions are not applied in the tables, so the edits must mirror their effect. The
 * last tests leave the tables: one sends real actions through a store with the analytics
 * interceptor, one checks the hooks that connect the logic to the catalogue, and one checks the
 * app's analytics configuration.
 */
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "App/Metrics/AnalyticsSetup.hpp"
#include "App/Metrics/Metrics.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace {

using Dictionary = Tavlo::TavloDictionary;
using Event = std::pair<std::string, Dictionary>;

// Events and user information as the services receive them.
struct TableRecorder final : Mivell::TrackingService {
    void trackUserAction(const std::string& name, const Dictionary& data) override {
        // The lock covers the writes only. Assertions read the members directly, so they must come
        // after the manager has finished its work; the store test waits for that explicitly.
        std::lock_guard lock(mutex);
        events.emplace_back(name, data);
    }
    void trackLog(const std::string&, Tavlo::Tavlo::Severity, const Dictionary&) override {}
    void updateSessionData(const Dictionary&) override {}
    void updateUserInfo(const Dictionary& with) override {
        std::lock_guard lock(mutex);
        // Merges key by key: a newer value replaces the old one and keys that are not mentioned
        // stay. Tests that fill this dictionary beforehand rely on that to see untouched
        // properties survive.
        for (const auto& [key, value] : with) userInfo.insert_or_assign(key, value);
    }
    std::mutex mutex;
    std::vector<Event> events;
    Dictionary userInfo;
};

// A client that keeps the user information it is given.
struct KeepingTavlo final : Tavlo::TavloNoop {
    // Gives the tasks the values stored so far, which the counters build on: with a stored
    // classes_started_count of 1, the next started class reports 2. Nothing here updates it, so a
    // test sets it before the run.
    Dictionary userInfoTavloValue() override { return userInfo; }
    Dictionary userInfo;
};

// One service, one client and one manager per instance. The recorder and client stay reachable, so
// a test can fill them before a run and read them after it.
struct Harness {
    std::shared_ptr<TableRecorder> recorder = std::make_shared<TableRecorder>();
    std::shared_ptr<KeepingTavlo> tavlo = std::make_shared<KeepingTavlo>();
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analytics = std::make_shared<Mivell::AnalyticsManagerImpl>();
    // Members are initialised before this body runs, so all three objects exist by now. The full
    // catalogue is installed, which means that user property tasks run in the event tables too,
    // even though those tables compare events only.
    Harness() { analytics->setup({{recorder}, Metrics::trackingTasks(), tavlo, false}, {}); }
    void run(const AppState& before, const AppState& after, const Vornic::Dispatchable& action) {
        // Both states are copied into shared constant objects, so the caller's own states are
        // neither changed nor tied to how long the manager keeps them.
        analytics->runTrackingTasks(std::make_shared<const AppState>(before), std::make_shared<const AppState>(after), action);
    }
};

Models::ContentID id(const char* raw) { return Models::ContentID(raw); }

void startCourse(AppState& state, const char* focus, std::int64_t progress, std::int64_t level, Models::ClassDuration length) {
    auto& courses = state.userData.courses.mutate();
    Models::CourseData::StartedCourse course;
    course.focusId = id(focus);
    course.progress = progress;
    course.level = level;
    course.classDuration = length;
    // Starting the same focus again replaces its entry, while another focus is added beside it. In
    // the "another course" row the after state therefore holds both hips and back.
    courses.startedCourses.wrappedValue.insert_or_assign(id(focus), course);
    // Must be the same id as the key above, so that the current course can be found among the
    // started ones.
    courses.currentCourseFocusId = id(focus);
}

// Its length, focus and name reappear in the expected daily parameters below, so a change here has
// to be made there as well.
Models::ZaveClass tableSampleClass() {
    Models::ZaveClass zaveClass{};
    zaveClass.name = "Evening flow";
    zaveClass.duration = Models::ClassDuration::m15;
    zaveClass.focusId = id("hips");
    zaveClass.sequences = {id("s1")};
    return zaveClass;
}

// A daily class on the details screen whose one sequence is downloaded.
void showDailyClass(AppState& state) {
    // Both steps are needed: the shown class names the sequence s1, and the level comes from the
    // stored sequence of that id. With only the class set, the parameters would be empty.
    state.uiState.classDetail.currentClassType = UIState::ClassDetailState::ClassType::daily(tableSampleClass());
    Mivell::Resource<Models::Sequence> resource{
        "s1", "en", std::nullopt, std::nullopt,
        Models::Sequence{"flow", Models::Level::novice, "standing", "standing", {}, *Foundation::URL::string("https://m.example/s"), {}, 30}};
    state.mivell.remoteContents().resources.sequences.insert_or_assign(id("s1"), resource);
}

// What the state built by showDailyClass yields: "novice" comes from the stored sequence, and the
// other values from the sample class and its daily type.
const Dictionary dailyClass{{"class_type", "daily"},
                            {"class_level", "novice"},
                            {"focus_id", "hips"},
                            {"class_length", "15"},
                            {"daily_class_name", "Evening flow"}};

// Takes the base by value, so the shared constants used as a base are not altered. If a key is in
// both, the value from the second dictionary wins.
Dictionary with(Dictionary base, const Dictionary& more) {
    for (const auto& [key, value] : more) base.insert_or_assign(key, value);
    return base;
}

// The fractional times are chosen to show two treatments: the 61.5 seconds left appear unchanged
// in the quit event, while the 125.9 seconds reached add only 125 to the user's total.
ClassFeedbackLogic::Context feedbackContext(LiveLogic::ClassQuitType quit, std::optional<const char*> sequence) {
    ClassFeedbackLogic::Context context;
    context.classQuitType = quit;
    // Without a sequence the id stays unset, and the quit event is then expected to leave out its
    // sequence_id key, not to send a placeholder.
    if (sequence) context.sequenceId = id(*sequence);
    context.timeLeft = 61.5;
    context.maxTimeReached = 125.9;
    context.isResumed = true;
    return context;
}

Mivell::Resource<Models::Pose> pose() {
    const auto url = *Foundation::URL::string("https://m.example/p");
    Models::Pose value{"Tree", std::nullopt, Models::Level::beginner, {}, id("standing"), id("balance"), {}, url, url};
    // The id and the name "Tree" are the two values that the pose events report; the rest only
    // completes the model.
    return Mivell::Resource<Models::Pose>{"pose-7", "en", std::nullopt, std::nullopt, value};
}

Mivell::Resource<Models::Focus> focus() {
    // Only the id "back" shows up in an expected event. The remaining fields fill the model.
    return Mivell::Resource<Models::Focus>{"back", "en", std::nullopt, std::nullopt,
                                           Models::Focus{"Back", "", "", 1, std::vector<Foundation::URL>{}, 3, 1, ""}};
}

using State = std::function<void(AppState&)>;
// Used as the after edit it means "same as before", not "default state", because the after state
// starts as a copy of the edited before state.
const State nothing = [](AppState&) {};

// Describes one run of the catalogue: an action, the two states around it and the exact events it
// must cause.
struct Row {
    const char* name;
    Vornic::DispatchablePtr action;
    State before;
    // Applied on top of the before edit, so it lists only what the action changes.
    State after;
    // An empty list means that no event is sent. That differs from an event with an empty
    // dictionary, which is sent without parameters.
    std::vector<Event> expected;
};

template <class A, class... Args>
Vornic::DispatchablePtr make(Args&&... args) {
    // Returns the base pointer type, so different actions fit in one table or list. Braced lists
    // cannot be deduced through the forwarded arguments, which is why rows write out types such as
    // std::set<std::int64_t>{6, 2}.
    return std::make_shared<A>(std::forward<Args>(args)...);
}

void runRows(const std::vector<Row>& rows) {
    for (const auto& row : rows) {
        // A new harness per row keeps events of one row out of the next one's comparison.
        Harness harness;
        AppState before;
        row.before(before);
        // The copy must be taken after the before edit and ahead of the after edit; any other
        // order would make the two states differ in fields the row did not mean to change.
        AppState after = before;
        row.after(after);
        harness.run(before, after, *row.action);
        // Order and number count as well as content. User properties recorded in the same run are
        // ignored here and have their own test.
        EXPECT_EQ(harness.recorder->events, row.expected) << row.name;
    }
}

} // namespace

TEST(MetricsEvents, ClassAndLiveClassEvents) {
    using Quit = LiveLogic::ClassQuitType;
    using Feedback = ClassFeedbackLogic::CompleteClassFeedback;
    // The reported word is not the enum's name: hard is expected as "exhausting" in the events.
    const auto withFeedback = [](AppState& s) { s.uiState.classFeedback.selectedFeedback = Models::ClassFeedback::hard; };
    // The state of a user with a class on screen, used as the before edit. The after copy inherits
    // it, so the class parameters can be read from both sides.
    const auto shown = [](AppState& s) {
        showDailyClass(s);
        // Picked to need rounding: 0.456 must be sent as the text "0.46".
        s.userData.userLevel = 0.456;
    };
    // Shared by the quit and completed events, which add the class parameters and their own keys.
    // The resumed flag is true because the feedback context sets it.
    const Dictionary feedbackCommon{{"user_level", "0.46"}, {"class_feedback", "exhausting"}, {"is_resumed", true}};
    // In the "explored" row only the after state has the class and its sequence, so the full
    // parameters must be read there. A start is resumed when the last argument holds a time, such
    // as 14.0. An unfinished class gives class_quit; completed and markedAsComplete both give
    // class_completed and differ in quit_and_completed. Without a selected feedback the quit event
    // is still sent, but empty. Closing the ambient popup reports the sound, or "-" for none,
    // while opening it sends nothing.
    runRows({
        {"explored with nothing shown", make<ClassDetailsLogic::ShowView>(UIState::ClassDetailState::ClassType::course()), nothing,
         nothing, {{"class_explored", {}}}},
        {"explored", make<ClassDetailsLogic::ShowView>(UIState::ClassDetailState::ClassType::daily(tableSampleClass())), nothing,
         showDailyClass, {{"class_explored", dailyClass}}},
        {"closed", make<ClassDetailsLogic::HideView>(), showDailyClass, nothing, {{"class_closed", dailyClass}}},
        {"started fresh", make<LiveLogic::GoToLiveView>(tableSampleClass(), Models::ClassType::daily, 2, std::nullopt), shown,
         nothing, {{"class_started", with(dailyClass, {{"user_level", "0.46"}, {"is_resumed", false}})}}},
        {"started resumed", make<LiveLogic::GoToLiveView>(tableSampleClass(), Models::ClassType::daily, 2, 14.0), shown, nothing,
         {{"class_started", with(dailyClass, {{"user_level", "0.46"}, {"is_resumed", true}})}}},
        {"quit with a sequence", make<Feedback>(feedbackContext(Quit::unfinished, "s1")), shown, withFeedback,
         {{"class_quit", with(with(dailyClass, feedbackCommon), {{"sequence_id", "s1"}, {"time_left_seconds", 61.5}})}}},
        {"quit without a sequence", make<Feedback>(feedbackContext(Quit::unfinished, std::nullopt)), shown, withFeedback,
         {{"class_quit", with(with(dailyClass, feedbackCommon), {{"time_left_seconds", 61.5}})}}},
        {"quit without a selected feedback", make<Feedback>(feedbackContext(Quit::unfinished, "s1")), shown, nothing,
         {{"class_quit", {}}}},
        {"completed", make<Feedback>(feedbackContext(Quit::completed, "s1")), shown, withFeedback,
         {{"class_completed", with(with(dailyClass, feedbackCommon), {{"quit_and_completed", false}})}}},
        {"marked as complete", make<Feedback>(feedbackContext(Quit::markedAsComplete, "s1")), shown, withFeedback,
         {{"class_completed", with(with(dailyClass, feedbackCommon), {{"quit_and_completed", true}})}}},
        {"seek backward", make<LiveMetrics::TrackSeekBackward>(), nothing, nothing, {{"class_sought_backward", {}}}},
        {"seek forward", make<LiveMetrics::TrackSeekForward>(), nothing, nothing, {{"class_sought_forward", {}}}},
        {"seek bar", make<LiveMetrics::TrackSeekbarUsed>(), nothing, nothing, {{"seekbar_used", {}}}},
        {"voice over", make<LiveLogic::SetVoiceOverEnabled>(false), nothing,
         [](AppState& s) { s.uiState.live.voiceOverEnabled = false; }, {{"voice_over_toggled", {{"voice_over_enabled_status", false}}}}},
        {"ambient popup closed without a sound", make<LiveLogic::SetAmbientSoundPopupStatus>(false), nothing, nothing,
         {{"ambient_sound_changed", {{"ambient_sound_id", "-"}}}}},
        {"ambient popup closed with a sound", make<LiveLogic::SetAmbientSoundPopupStatus>(false), nothing,
         [](AppState& s) { s.userData.selectedAmbientSoundId = id("rain"); }, {{"ambient_sound_changed", {{"ambient_sound_id", "rain"}}}}},
        {"ambient popup opened", make<LiveLogic::SetAmbientSoundPopupStatus>(true), nothing,
         [](AppState& s) { s.uiState.live.shouldShowAmbientSoundPopup = true; }, {}},
    });
}

// Apart from courses, these rows pin some value mappings. Course settings report "home" as their
// trigger screen and class settings "class_details". Difficulty is sent as a number: easiest is 1,
// harder 4 and hardest 5. Errors about the terms count as onboarding errors only until onboarding
// is passed.
TEST(MetricsEvents, CourseRemindersSettingsAndLegalEvents) {
    using Duration = Models::ClassDuration;
    using namespace CourseSettingsLogic;
    // A running course with values unlike those of the other course rows (level 2 against 1, 15
    // minutes against 30), so a mix-up of previous and new shows in the result.
    const auto hips = [](AppState& s) {
        startCourse(s, "hips", 3, 2, Duration::m15);
        s.userData.userLevel = 1.0;
    };
    const auto notAuthorized = [](AppState& s) {
        // Serves both ways round: as the after state it is a change that sends the event without a
        // status, and as the before state it lets the move to denied count as a change.
        s.mivell.userNotification().authorizationStatus = Mivell::UserNotificationState::AuthorizationStatus::provisional;
    };
    // The row using this error expects its code 11000 in the event. The unrelated error in the
    // last row, with code 3, is expected to give an event without any code.
    const auto tosError = Mivell::Models::Legal::TermsOfServiceError::documentsNotLoaded().asError();
    // Previous values come from the before state and new ones from the after state: hips at 15
    // minutes to back at 30. A first course has no previous values, so course_changed is sent
    // empty. Starting the current course again is course_started, not a change, and choosing the
    // same length sends nothing. No event is sent either when there is no course afterwards, or
    // when the resumed course was never started.
    runRows({
        {"first course ever", make<CoursePickerLogic::StartNewCourse>(id("hips"), Duration::m15), nothing, hips,
         {{"course_changed", {}}}},
        {"another course", make<CoursePickerLogic::StartNewCourse>(id("back"), Duration::m30), hips,
         [](AppState& s) { startCourse(s, "back", 0, 1, Duration::m30); },
         {{"course_changed",
           {{"previous_length", "15"}, {"new_length", "30"}, {"previous_focus_id", "hips"}, {"new_focus_id", "back"},
            {"course_level", 1}, {"user_level", "1.00"}}}}},
        {"same course again", make<CoursePickerLogic::StartNewCourse>(id("hips"), Duration::m15), hips, nothing,
         {{"course_started", {{"focus_id", "hips"}, {"course_level", 2}, {"user_level", "1.00"}, {"class_length", "15"}}}}},
        {"no course after starting", make<CoursePickerLogic::StartNewCourse>(id("x"), Duration::m15), nothing, nothing, {}},
        {"length 15 to 30", make<CoursePickerLogic::UpdateCurrentCourseDuration>(Duration::m30), hips,
         [](AppState& s) { startCourse(s, "hips", 3, 2, Duration::m30); },
         {{"course_changed",
           {{"previous_length", "15"}, {"new_length", "30"}, {"previous_focus_id", "hips"}, {"new_focus_id", "hips"},
            {"course_level", 2}, {"user_level", "1.00"}}}}},
        {"same length", make<CoursePickerLogic::UpdateCurrentCourseDuration>(Duration::m15), hips, nothing, {}},
        {"resumed", make<CoursePickerLogic::ResumeCourse>(id("hips"), Duration::m15), hips, nothing,
         {{"course_resumed", {{"focus_id", "hips"}, {"course_level", 2}, {"user_level", "1.00"}, {"class_length", "15"}}}}},
        {"resumed a course never started", make<CoursePickerLogic::ResumeCourse>(id("back"), Duration::m15), hips, nothing, {}},
        {"progress 13 is not the end", make<CourseMetrics::TrackCourseCompleted>(), nothing,
         [](AppState& s) { startCourse(s, "hips", 13, 1, Duration::m30); }, {}},
        {"progress 14 completes", make<CourseMetrics::TrackCourseCompleted>(), nothing,
         [](AppState& s) {
             // The boundary value: progress 13 in the row above sends nothing, and 14 completes
             // the course.
             startCourse(s, "hips", 14, 1, Duration::m30);
             // Another feedback whose reported word differs from its name: easy is sent as
             // "boring".
             s.userData.lastClassFeedback = Models::ClassFeedback::easy;
         },
         {{"course_completed",
           {{"focus_id", "hips"}, {"course_level", 1}, {"last_class_feedback", "boring"}, {"user_level", "1.00"},
            {"class_length", "30"}}}}},
        {"reminders dismissed", make<RemindersLogic::DismissRemindersPopup>(), nothing, nothing, {{"reminders_page_dismissed", {}}}},
        {"reminders message", make<RemindersLogic::GoToRemindersPopup>(), nothing, nothing, {{"reminders_message_tapped", {}}}},
        {"reminders answered", make<RemindersLogic::SaveAndHideRemindersPopup>(true, 7, 30, std::set<std::int64_t>{6, 2}), nothing,
         [](AppState& s) { s.userData.reminderPreferences.reminderWeekDays = {6, 2}; },
         {{"reminders_popup_answered",
           {{"reminders_hour", 7}, {"reminders_minute", 30}, {"reminders_days", std::vector<Tavlo::TavloValue>{"Mon", "Fri"}}}}}},
        {"permission unchanged", make<PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded>(false), nothing, nothing, {}},
        {"permission provisional", make<PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded>(false), nothing,
         notAuthorized, {{"notifications_permission_granted", {}}}},
        {"permission authorized", make<PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded>(false), nothing,
         [](AppState& s) {
             // Only a clear answer carries a status: authorized sends true here and denied sends
             // false below. If the status does not change, no event is sent at all.
             s.mivell.userNotification().authorizationStatus = Mivell::UserNotificationState::AuthorizationStatus::authorized;
         },
         {{"notifications_permission_granted", {{"notifications_permission_status", true}}}}},
        {"permission denied", make<PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded>(false), notAuthorized,
         [](AppState& s) {
             // The event keeps its "granted" name for a refusal as well, so the false value is the
             // only sign that the user said no.
             s.mivell.userNotification().authorizationStatus = Mivell::UserNotificationState::AuthorizationStatus::denied;
         },
         {{"notifications_permission_granted", {{"notifications_permission_status", false}}}}},
        {"settings shown", make<GoToCustomizeSettings>(SettingsType::courseSettings), nothing, nothing,
         {{"course_settings_displayed", {{"course_settings_trigger_screen", "home"}}}}},
        {"settings dismissed", make<DismissCustomizeSettings>(SettingsType::classSettings), nothing, nothing,
         {{"course_settings_dismissed", {{"course_settings_trigger_screen", "class_details"}}}}},
        {"update tapped", make<GoToConfirmation>(Models::DifficultyType::easiest, Duration::m60, SettingsType::courseSettings),
         nothing, nothing,
         {{"course_settings_update_tapped", {{"course_settings_trigger_screen", "home"}, {"difficulty", 1}, {"class_length", "60"}}}}},
        {"alert answered",
         make<AnswerConfirmation>(Models::DifficultyType::hardest, Duration::m30, SettingsType::classSettings,
                                  ConfirmationAnswer::updateClass),
         nothing, nothing,
         {{"course_settings_alert_answered",
           {{"course_settings_trigger_screen", "class_details"}, {"difficulty", 5}, {"class_length", "30"},
            {"course_settings_alert_answer", "class"}}}}},
        {"alert dismissed", make<DismissConfirmation>(Models::DifficultyType::harder, Duration::m15, SettingsType::courseSettings),
         nothing, nothing,
         {{"course_settings_alert_dismissed", {{"course_settings_trigger_screen", "home"}, {"difficulty", 4}, {"class_length", "15"}}}}},
        {"banner offering to resume",
         make<CoachMessageLogic::UpdateCurrentMessageEvent>(CoachMessageLogic::ObservedEventName::classQuit,
                                                            CoachMessageLogic::EventData{}, Foundation::Date::timeIntervalSince1970(0), std::nullopt,
                                                            Models::ClassType::course, Foundation::Calendar::current()),
         nothing,
         [](AppState& s) {
             Models::ClassQuitMessage quit;
             // This flag decides the row. The row below stores a default quit message after the
             // same action, and no banner event is expected.
             quit.canResumeClass = true;
             s.userData.messageState.currentMessageEvent = Models::MessageState::MessageEvent{quit, Foundation::Date::timeIntervalSince1970(0)};
         },
         {{"resume_class_banner_displayed", {}}}},
        {"banner without a resume offer",
         make<CoachMessageLogic::UpdateCurrentMessageEvent>(CoachMessageLogic::ObservedEventName::classQuit,
                                                            CoachMessageLogic::EventData{}, Foundation::Date::timeIntervalSince1970(0), std::nullopt,
                                                            Models::ClassType::course, Foundation::Calendar::current()),
         nothing,
         [](AppState& s) {
             // A quit message is present but offers no resume, which shows that the message's kind
             // alone is not enough for the event.
             s.userData.messageState.currentMessageEvent = Models::MessageState::MessageEvent{Models::ClassQuitMessage{}, Foundation::Date::timeIntervalSince1970(0)};
         },
         {}},
        {"banner tapped", make<LiveLogic::ResumeUnfinishedClass>(), nothing, nothing, {{"resume_class_banner_tapped", {}}}},
        {"terms accepted", make<LegalMetrics::TrackOnboardingTosAccepted>("2024-05"), nothing, nothing,
         {{"onboarding_tos_accepted", {{"new_tos_version", "2024-05"}}}}},
        {"terms error in onboarding", make<LegalMetrics::TrackOnboardingTosError>(tosError), nothing, nothing,
         {{"onboarding_tos_error_popup", {{"legal_error_code", 11000}}}}},
        {"terms error after onboarding is not an onboarding error", make<LegalMetrics::TrackOnboardingTosError>(tosError),
         nothing, [](AppState& s) { s.userData.onboarding.passed = true; }, {}},
        {"other legal error after onboarding", make<LegalMetrics::TrackLegalUpdateErrorPopup>(Foundation::Error("Other", 3, "x")),
         nothing, [](AppState& s) { s.userData.onboarding.passed = true; }, {{"legal_update_error_popup", {}}}},
    });
}

// Several of these actions are used both during onboarding and later from the profile, and the
// passed flag or the action's screen decides which event results. Choosing a coach is
// coach_explored in onboarding but coach_changed from the profile, and setting a gender counts as
// a change only once onboarding is passed.
TEST(MetricsEvents, NavigationPoseProfileReviewAndOnboardingEvents) {
    using Coach = Models::Coach;
    using Screen = Models::CoachChangeScreen;
    using Gender = Models::OnboardingData::Gender;
    // Holds a finished onboarding with a first coach, so the coach row has an old coach to report
    // and the change events are allowed. It also keeps a focus card from being reported as
    // explored.
    const auto passed = [](AppState& s) {
        s.userData.onboarding.passed = true;
        s.userData.onboarding.chosenCoach = Coach::firstCoach;
    };
    // Everything the onboarding_completed event needs. Taking away a single answer, as a later row
    // does, makes the event go out without any parameters.
    const auto allAnswers = [](AppState& s) {
        auto& o = s.userData.onboarding;
        o.chosenCoach = Coach::secondCoach;
        o.level = Models::UserLevel::intermediate;
        // False is a real answer and is sent as studio_class false. An unset value is different:
        // it counts as missing and empties the whole event.
        o.classAttended = false;
        o.classDuration = Models::ClassDuration::m30;
        // The chosen focus is kept with the courses and not with the other onboarding answers, so
        // it has to be set separately.
        s.userData.courses.mutate().currentCourseFocusId = id("hips");
    };
    // One action can cause several events, and the table fixes their order: a review from the
    // profile sends sent_to_app_store and then leave_review_tapped, while one from the flow sends
    // only the first. Private input stays out, as the name change carries no name. A removed birth
    // year is sent as 0. A missing value is "-" for the tab origin, yet for the selected coach and
    // birth year it leaves the event empty.
    runRows({
        {"free class creator", make<ClassDetailsLogic::GoToFreeClassCreator>(), nothing, nothing, {{"free_class_creator_explored", {}}}},
        {"home to profile", make<NavigationMetrics::TrackTabChanged>(NavigationMetrics::Tab::home, NavigationMetrics::Tab::profile),
         nothing, nothing, {{"navigated_to_tab", {{"origin", "home"}, {"destination", "profile"}}}}},
        {"no origin", make<NavigationMetrics::TrackTabChanged>(std::nullopt, NavigationMetrics::Tab::poses), nothing, nothing,
         {{"navigated_to_tab", {{"origin", "-"}, {"destination", "poses"}}}}},
        {"pose opened from a class", make<PosesLogic::GoToDetailView>(pose(), PosesLogic::PoseTriggerScreen::zaveClass), nothing,
         nothing, {{"pose_explored", {{"pose_id", "pose-7"}, {"pose_name", "Tree"}, {"pose_trigger_screen", "class"}}}}},
        {"pose closed", make<PosesLogic::HideDetail>(pose(), PosesLogic::PoseTriggerScreen::poseList), nothing, nothing,
         {{"pose_closed", {{"pose_id", "pose-7"}, {"pose_name", "Tree"}, {"pose_trigger_screen", "pose_list"}}}}},
        {"search", make<PoseMetrics::TrackSearchStarted>(true), nothing, nothing, {{"tapped_on_search_bar", {{"with_filter_open", true}}}}},
        {"filter", make<PoseMetrics::TrackFilterUsed>(), nothing, nothing, {{"filter_used", {}}}},
        {"coach from the profile", make<OnboardingLogic::SelectCoach>(Coach::thirdCoach, Screen::profile), passed,
         [](AppState& s) { s.userData.onboarding.chosenCoach = Coach::thirdCoach; },
         {{"coach_changed", {{"old_coach", "Tessaly"}, {"new_coach", "Quenby"}}}}},
        {"coach in onboarding", make<OnboardingLogic::SelectCoach>(Coach::secondCoach, Screen::onboarding), nothing,
         [](AppState& s) { s.userData.onboarding.chosenCoach = Coach::secondCoach; },
         {{"coach_explored", {{"coach", "Orvan"}, {"coach_trigger_screen", "onboarding"}}}}},
        {"coach cleared in onboarding", make<OnboardingLogic::SelectCoach>(std::nullopt, Screen::onboarding), nothing, nothing,
         {{"coach_explored", {}}}},
        {"coach explored in the profile", make<ProfileMetrics::TrackCoachExplored>(Coach::firstCoach), nothing, nothing,
         {{"coach_explored", {{"coach", "Tessaly"}, {"coach_trigger_screen", "profile"}}}}},
        {"review from the profile", make<ProfileLogic::LeaveReview>(false), nothing, nothing,
         {{"sent_to_app_store", {{"review_page_trigger_screen", "profile"}}}, {"leave_review_tapped", {}}}},
        {"review from the flow", make<ProfileLogic::LeaveReview>(true), nothing, nothing,
         {{"sent_to_app_store", {{"review_page_trigger_screen", "direct_prompt"}}}}},
        {"instagram", make<ProfileLogic::OpenInstagramPage>(), nothing, nothing, {{"follow_on_instagram_tapped", {}}}},
        {"name changed, never sent", make<ProfileLogic::ChangeUserName>("Ada"), nothing,
         [](AppState& s) { s.userData.onboarding.name = "Ada"; }, {{"name_changed", {}}}},
        {"gender changed", make<OnboardingLogic::SetGender>(Gender::male), passed,
         [](AppState& s) { s.userData.onboarding.gender = Gender::male; }, {{"gender_changed", {{"gender", "male"}}}}},
        {"gender set in onboarding", make<OnboardingLogic::SetGender>(Gender::male), nothing, nothing, {}},
        {"birth year removed", make<OnboardingLogic::SetBirthYear>(std::nullopt, 2026), passed, nothing,
         {{"birth_year_changed", {{"birthyear", 0}}}}},
        {"reminders explored", make<ProfileLogic::GoToRemindersSettings>(), nothing,
         [](AppState& s) {
             // All four preferences are set because the explored event reports the stored settings
             // as a whole.
             auto& r = s.userData.reminderPreferences;
             r.remindersEnabled = true;
             r.reminderHours = 8;
             r.reminderMinutes = 15;
             // Weekdays are numbered from Sunday, so 1 is sent as "Sun", 2 as "Mon" and 6 as
             // "Fri".
             r.reminderWeekDays = {1};
         },
         {{"reminders_explored",
           {{"reminders_enabled", true}, {"reminders_hour", 8}, {"reminders_minute", 15},
            {"reminders_days", std::vector<Tavlo::TavloValue>{"Sun"}}}}}},
        {"reminders switched on", make<RemindersLogic::SetRemindersEnabled>(true), nothing,
         [](AppState& s) { s.userData.reminderPreferences.remindersEnabled = true; },
         {{"reminders_status_changed", {{"reminders_enabled", true}}}}},
        {"reminders left as they were", make<RemindersLogic::SetRemindersEnabled>(false), nothing, nothing, {}},
        {"only the hour changed", make<ProfileLogic::SaveAndClosePickerPopup>(9, 0, std::set<std::int64_t>{7}), nothing,
         [](AppState& s) { s.userData.reminderPreferences.reminderHours = 9; }, {{"reminders_hour_changed", {{"reminders_hour", 9}}}}},
        {"minutes and days changed", make<ProfileLogic::SaveAndClosePickerPopup>(18, 45, std::set<std::int64_t>{2, 3}), nothing,
         [](AppState& s) {
             // Each changed field gives its own event, the minutes ahead of the days. The hour is
             // not edited here and gives none, although the action carries an hour too.
             s.userData.reminderPreferences.reminderMinutes = 45;
             // Given out of order on purpose: the days must be sent in weekday order, so 3 and 2
             // become "Mon" and "Tue".
             s.userData.reminderPreferences.reminderWeekDays = {3, 2};
         },
         {{"reminders_minute_changed", {{"reminders_minute", 45}}},
          {"reminders_days_changed", {{"reminders_days", std::vector<Tavlo::TavloValue>{"Mon", "Tue"}}}}}},
        {"survey shown", make<ReviewMetrics::TrackSurveyDisplayed>(), nothing, nothing, {{"review_prompt_question_displayed", {}}}},
        {"survey liked", make<Mivell::Review::AnswerSurvey>(Mivell::ReviewState::UserPreference::like), nothing,
         [](AppState& s) { s.mivell.review().userPreference = Mivell::ReviewState::UserPreference::like; },
         {{"review_flow_question_answered", {{"app_liked", true}}}}},
        {"survey disliked", make<Mivell::Review::AnswerSurvey>(Mivell::ReviewState::UserPreference::dislike), nothing,
         [](AppState& s) { s.mivell.review().userPreference = Mivell::ReviewState::UserPreference::dislike; },
         {{"review_flow_question_answered", {{"app_liked", false}}}}},
        {"survey answered, no preference kept", make<Mivell::Review::AnswerSurvey>(Mivell::ReviewState::UserPreference::like),
         nothing, nothing, {{"review_flow_question_answered", {}}}},
        {"leave review popup", make<ReviewFlowLogic::ShowLeaveReview>(), nothing, nothing, {{"review_prompt_displayed", {}}}},
        {"rating prompt", make<ReviewMetrics::TrackAppleRatingPromptDisplayed>(), nothing, nothing,
         {{"apple_rating_prompt_displayed", {}}}},
        {"landing", make<OnboardingLogic::GoToOnboarding>(), nothing, nothing, {{"landing_page_displayed", {}}}},
        {"get started", make<OnboardingLogic::GoToOnboardingPickCoach>(true), nothing, nothing, {{"get_started_tapped", {}}}},
        {"coach selected", make<OnboardingMetrics::TrackCoachSelected>(), nothing,
         [](AppState& s) { s.userData.onboarding.chosenCoach = Coach::thirdCoach; }, {{"coach_selected", {{"coach", "Quenby"}}}}},
        {"coach selected without a coach", make<OnboardingMetrics::TrackCoachSelected>(), nothing, nothing, {{"coach_selected", {}}}},
        {"gender selected", make<OnboardingLogic::ConfirmGenderSelection>(Gender::female), nothing,
         [](AppState& s) { s.userData.onboarding.gender = Gender::female; }, {{"gender_selected", {{"gender", "female"}}}}},
        {"birth year selected without one", make<OnboardingLogic::ConfirmBirthYearSelection>(1990), nothing, nothing,
         {{"birth_year_selected", {}}}},
        {"birth year selected", make<OnboardingLogic::ConfirmBirthYearSelection>(1990), nothing,
         [](AppState& s) { s.userData.onboarding.birthYear = 1990; }, {{"birth_year_selected", {{"birthyear", 1990}}}}},
        {"level selected", make<OnboardingLogic::SetExperienceLevel>(Models::UserLevel::advanced), nothing,
         [](AppState& s) { s.userData.onboarding.level = Models::UserLevel::advanced; },
         {{"level_selected", {{"onboarding_level", "advanced"}}}}},
        {"studio class", make<OnboardingLogic::SetClassAttended>(true), nothing,
         [](AppState& s) { s.userData.onboarding.classAttended = true; }, {{"did_attend_studio_class", {{"studio_class", true}}}}},
        {"focus selected", make<OnboardingLogic::SelectCourse>(id("hips")), nothing,
         [](AppState& s) { s.userData.courses.mutate().currentCourseFocusId = id("hips"); },
         {{"focus_selected", {{"focus_id", "hips"}}}}},
        {"focus card in onboarding", make<CoursePickerLogic::ShowCardDetailView>(focus(), 1, 0.0),
         nothing, nothing, {{"focus_explored", {{"focus_id", "back"}}}}},
        {"focus card after onboarding", make<CoursePickerLogic::ShowCardDetailView>(focus(), 1, 0.0),
         passed, nothing, {}},
        {"class length", make<OnboardingLogic::SetClassDuration>(Models::ClassDuration::m60), nothing,
         [](AppState& s) { s.userData.onboarding.classDuration = Models::ClassDuration::m60; },
         {{"class_length_selected", {{"class_length", "60"}}}}},
        {"onboarding completed", make<OnboardingLogic::GoToOnboardingChat>(true), allAnswers, nothing,
         {{"onboarding_completed",
           {{"focus_id", "hips"}, {"coach", "Orvan"}, {"user_level", "intermediate"}, {"studio_class", false}, {"class_length", "30"}}}}},
        {"onboarding completed without the studio answer", make<OnboardingLogic::GoToOnboardingChat>(true), allAnswers,
         [](AppState& s) { s.userData.onboarding.classAttended.reset(); }, {{"onboarding_completed", {}}}},
        {"chat before a class length", make<OnboardingLogic::GoToOnboardingChat>(true), nothing, nothing, {}},
    });
}

// Covers the properties that follow from an action, mainly counters that add to a value stored
// earlier. The expected dictionary is the user information as a whole after the run, not just the
// part that changed.
TEST(MetricsUserInfo, ActionPropertiesFollowTheirActions) {
    using Quit = LiveLogic::ClassQuitType;
    struct Case {
        const char* name;
        Vornic::DispatchablePtr action;
        // What earlier sessions left behind. An empty dictionary stands for a user without
        // history, whose counters start at 1.
        Dictionary stored;
        State after;
        Dictionary expected;
    };
    // Quitting adds time but no completion: 10 plus 125 gives 135 and the count stays at 3. A
    // stored count of the wrong kind, the text "two", is treated as missing and restarts at 1. The
    // direct prompt and the review question raise the same counter.
    const std::vector<Case> cases{
        {"first class started", make<LiveLogic::GoToLiveView>(tableSampleClass(), Models::ClassType::daily), {}, nothing,
         {{"classes_started_count", 1}}},
        {"second class started", make<LiveLogic::GoToLiveView>(tableSampleClass(), Models::ClassType::daily),
         {{"classes_started_count", 1}}, nothing, {{"classes_started_count", 2}}},
        {"quit after 125.9 s", make<ClassFeedbackLogic::CompleteClassFeedback>(feedbackContext(Quit::unfinished, "s1")),
         {{"seconds_in_classes", 10}, {"classes_completed_count", 3}}, nothing,
         {{"seconds_in_classes", 135}, {"classes_completed_count", 3}}},
        {"completed", make<ClassFeedbackLogic::CompleteClassFeedback>(feedbackContext(Quit::completed, "s1")), {}, nothing,
         {{"seconds_in_classes", 125}, {"classes_completed_count", 1}}},
        {"course completed", make<CourseMetrics::TrackCourseCompleted>(), {{"course_completed_count", "two"}}, nothing,
         {{"course_completed_count", 1}}},
        {"direct prompt", make<ReviewFlowLogic::ShowDirectPrompt>(), {{"review_prompt_displayed_count", 4}}, nothing,
         {{"review_prompt_displayed_count", 5}}},
        {"review question", make<ReviewFlowLogic::ShowReviewQuestionIfPossible>(), {{"review_prompt_displayed_count", 5}}, nothing,
         {{"review_prompt_displayed_count", 6}}},
        {"store review", make<ProfileLogic::LeaveReview>(true), {}, nothing, {{"sent_to_app_store_count", 1}}},
        {"recommended length without settings", make<OnboardingLogic::SetExperienceLevel>(Models::UserLevel::beginner), {},
         nothing, {}},
        {"recommended length computed for a beginner", make<OnboardingLogic::SetExperienceLevel>(Models::UserLevel::beginner), {},
         [](AppState& s) {
             // The recommended length depends on the remote settings. Without them the row above
             // expects no property at all, even for the same action.
             s.mivell.remoteConfiguration().remoteConfiguration = AppFixtures::remoteSettings();
             s.userData.onboarding.level = Models::UserLevel::beginner;
         },
         {{"class_length_recommended", "15"}}},
        {"a name is never sent", make<ProfileLogic::ChangeUserName>("Ada"), {},
         [](AppState& s) { s.userData.onboarding.name = "Ada"; }, {}},
    };
    for (const auto& row : cases) {
        Harness harness;
        // The client is where the tasks look up earlier values; left empty, the second started
        // class would report 1 instead of 2.
        harness.tavlo->userInfo = row.stored;
        // The same values go to the recorder because the tasks send only what changes. Without
        // them the quit row would miss the completed count of 3, which is not sent again.
        harness.recorder->userInfo = row.stored;
        AppState before;
        AppState after = before;
        row.after(after);
        harness.run(before, after, *row.action);
        // Compares the merged dictionary, so a property that should not have been sent fails the
        // row as well.
        EXPECT_EQ(harness.recorder->userInfo, row.expected) << row.name;
    }
}

namespace {

// Stands in for the app's manager and offers its analytics manager through the holder interface.
// The analytics object is created together with it, so a test can configure it before any store
// exists.
struct Manager : Mivell::MivellManager, Mivell::AnalyticsManagerHolder {
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analytics = std::make_shared<Mivell::AnalyticsManagerImpl>();
    // Hands out the same shared instance on each call, so the interceptor's work lands on the
    // object that the test configured and later waits for.
    std::shared_ptr<Mivell::AnalyticsManagerImpl> analyticsManager() const override { return analytics; }
};

// The store's side effect dependencies reduced to the manager provider. The manager has to be
// filled in after construction, as the factory in the test below does.
struct Dependencies final : Vornic::SideEffectDependencyContainer, Mivell::MivellManagerProvider {
    std::shared_ptr<Manager> manager;
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};

} // namespace

// The catalogue behind the store's interceptor: the states it sees are the
// store's own before and after the action.
TEST(MetricsEvents, TheStoresInterceptorFeedsTheCatalogue) {
    auto manager = std::make_shared<Manager>();
    auto recorder = std::make_shared<TableRecorder>();
    // Done before the store gets its first action, so the catalogue and recorder are in place when
    // the interceptor runs.
    manager->analytics->setup({{recorder}, Metrics::trackingTasks(), std::make_shared<KeepingTavlo>(), false}, {});
    AppState initial;
    // Needed for the second action: a gender set before onboarding is passed sends no
    // gender_changed event.
    initial.userData.onboarding.passed = true;
    Vornic::Store<AppState, Dependencies> store(
        std::vector<Vornic::Interceptor>{Mivell::analyticsInterceptor()}, [initial] { return initial; },
        [manager](Vornic::DispatchFunction, Vornic::Store<AppState, Dependencies>::GetState) {
            // Each call builds a new container, but the captured manager is shared between them,
            // so tracking goes to one recorder.
            auto dependencies = std::make_shared<Dependencies>();
            dependencies->manager = manager;
            return dependencies;
        });
    // The list type can be deduced only because both calls return the same base pointer type,
    // although the actions differ.
    for (Vornic::DispatchablePtr action : {make<LiveLogic::SetVoiceOverEnabled>(false),
                                           make<OnboardingLogic::SetGender>(Models::OnboardingData::Gender::female)}) {
        auto promise = store.dispatch(action);
        // Runs the main queue until the dispatch has settled. Finishing one action before sending
        // the next keeps the order of the recorded events fixed. If it does not settle, the test
        // stops here and does not go on to compare half a result.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    }
    // A settled dispatch does not show that tracking is over as well, so the recorder is read only
    // after the analytics manager has become idle.
    manager->analytics->waitUntilIdle();
    // No edits help here: the voice over flag and the gender come from the state that the store
    // itself produced from the actions.
    EXPECT_EQ(recorder->events, (std::vector<Event>{{"voice_over_toggled", {{"voice_over_enabled_status", false}}},
                                                    {"gender_changed", {{"gender", "female"}}}}));
    // Only the gender is a user property. The voice over switch gives an event and leaves no trace
    // in the user information.
    EXPECT_EQ(recorder->userInfo, (Dictionary{{"gender", "female"}}));
}

// Makes sure that each hook returns the catalogue's own action type. The hooks create actions and
// the test merely inspects them, so no store or manager is needed.
TEST(MetricsEvents, TheLogicsHooksDispatchTheCataloguesActions) {
    LogicDependencies logic;
    OnboardingLogic::Dependencies onboarding;
    LegalLogic::Dependencies legal;
    ReviewFlowLogic::Dependencies review;
    // Must come first, as it fills the hooks of all four structures that the calls below go
    // through.
    Metrics::connectTrackingHooks(logic, onboarding, legal, review);
    const Foundation::Error error("Other", 1, "x");
    // Kept in a variable because the action is looked at twice and has to stay alive between the
    // checks.
    auto accepted = onboarding.trackOnboardingTosAccepted("v9");
    // Stops the test on a wrong type or a null pointer, since the next line dereferences the
    // pointer and casts to a reference, which would throw on a mismatch.
    ASSERT_NE(dynamic_cast<const LegalMetrics::TrackOnboardingTosAccepted*>(accepted.get()), nullptr);
    EXPECT_EQ(dynamic_cast<const LegalMetrics::TrackOnboardingTosAccepted&>(*accepted).newTosVersion, "v9");
    // The temporary pointer lives until the end of the statement, long enough for the cast result
    // to be compared with null.
    EXPECT_NE(dynamic_cast<const CourseMetrics::TrackCourseCompleted*>(logic.trackCourseCompleted().get()), nullptr);
    EXPECT_NE(dynamic_cast<const LegalMetrics::TrackOnboardingTosError*>(legal.trackOnboardingTosError(error).get()), nullptr);
    EXPECT_NE(dynamic_cast<const LegalMetrics::TrackLegalUpdateErrorPopup*>(legal.trackLegalUpdateErrorPopup(error).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<const ReviewMetrics::TrackSurveyDisplayed*>(review.trackSurveyDisplayed().get()), nullptr);
    EXPECT_NE(dynamic_cast<const ReviewMetrics::TrackAppleRatingPromptDisplayed*>(review.trackAppleRatingPromptDisplayed().get()),
              nullptr);
}

TEST(MetricsSetup, TheAppsAnalyticsAndOutsideServices) {
    // Declared ahead of the configuration because the dispatch function captures it by reference
    // and is called later through the coach's service.
    std::vector<Vornic::DispatchablePtr> dispatched;
    // The two plain arguments must come back unchanged in the configuration, the flag as
    // installedBeforeTavlo and the text as the key checked below.
    const auto analytics = Metrics::analyticsConfigurations(
        [&](Vornic::DispatchablePtr action) { dispatched.push_back(std::move(action)); }, true, "signing-key-setting");
    using Kind = Mivell::TrackingServiceKind::Kind;
    // The checks that follow index the first three services, so a shorter list has to end the test
    // here.
    ASSERT_EQ(analytics.trackingServices.size(), 3u);
    EXPECT_EQ(analytics.trackingServices[0].kind, Kind::consoleLogger);
    EXPECT_EQ(analytics.trackingServices[1].kind, Kind::notificationLogger);
    // The position matters: the last part of this test reaches the coach's service through this
    // index and uses its customService pointer.
    EXPECT_EQ(analytics.trackingServices[2].kind, Kind::custom);
    EXPECT_TRUE(analytics.customIdentifier.empty());
    EXPECT_TRUE(analytics.installedBeforeTavlo);
    EXPECT_EQ(analytics.kestrinKey, "signing-key-setting");
    // The app has to install the complete catalogue, the same list that the tables above run
    // against.
    EXPECT_EQ(analytics.trackingTasks, Metrics::trackingTasks());

    // The coach's service turns the coach's events into the store's triggers.
    analytics.trackingServices[2].customService->trackUserAction("course_changed", {});
    // One tracked event must lead to exactly one dispatched action. The check also protects the
    // next line, which reads the first element and needs a list that is not empty.
    ASSERT_EQ(dispatched.size(), 1u);
    // Looks at the type only; which trigger the event maps to is not checked here.
    EXPECT_NE(dynamic_cast<const CoachMessageLogic::TriggerEvent*>(dispatched.front().get()), nullptr);

    const auto outside = Metrics::thirdPartiesConfigurations();
    EXPECT_FALSE(outside.simulateProductionForThirdParties);
    // Exactly one outside service is expected, so enabling another one means changing this test
    // too. It also guards the access to the first element.
    ASSERT_EQ(outside.enabledServices.size(), 1u);
    EXPECT_EQ(outside.enabledServices.front().kind, Mivell::Models::ThirdParties::ServiceKind::Kind::analyticsKit);
}
