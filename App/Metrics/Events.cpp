/*
 * Builds the catalogue that maps dispatched actions to analytics events. Each entry names an
 * action type, an optional condition and a function for the parameters; both functions get the
 * state before the dispatch, the state after it and the action itself. Entries are grouped by
 * area, and trackingTasks joins the groups into one list on its first call. One action may feed
 * several entries, and one event name may come from several actions, so neither is a unique key. A
 * parameter function that finds its data absent mostly returns an empty dictionary, which leaves
 * the event without parameters but does not hold it back.
 */
#include "App/Metrics/Metrics.hpp"

#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Review/ReviewFlowLogic.hpp"
#include "Mivell/Sources/Components/CustomerSupport/CustomerSupportDispatchables.hpp"
#include "Mivell/Sources/Common/Models/Legal/LegalState.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"

namespace Metrics {

// A missing coach becomes "-", so the key stays in the dictionary. Callers that would rather leave
// the key out test the optional first, as coach_selected does.
std::string_view coachText(const std::optional<Models::Coach>& coach) {
    return coach ? Models::presentation(*coach).englishName : std::string_view("-");
}

// The word for the onboarding answer. onboardingSummary sends it under "user_level", while class
// and course events put the formatted numeric level under that same key; the value's form
// therefore depends on the event.
std::string_view userLevelText(Models::UserLevel level) {
    switch (level) {
    case Models::UserLevel::beginner: return "beginner";
    case Models::UserLevel::intermediate: return "intermediate";
    case Models::UserLevel::advanced: return "advanced";
    }
    return "-";
}

// Tries the error as a terms-of-service error first, then as a privacy-notice error. The code goes
// out under one key in both cases, so the key alone does not tell which document failed. An error
// of neither kind gives an empty dictionary.
Tavlo::TavloDictionary legalErrorParameters(const Foundation::Error& error) {
    if (const auto* tos = Mivell::Models::Legal::TermsOfServiceError::from(error))
        return {{"legal_error_code", static_cast<long long>(tos->trackingCode())}};
    if (const auto* notice = Mivell::Models::Legal::PrivacyNoticeError::from(error))
        return {{"legal_error_code", static_cast<long long>(notice->trackingCode())}};
    return {};
}

namespace {

using Dictionary = Tavlo::TavloDictionary;
using Task = std::shared_ptr<Mivell::AnyTrackingTask>;
using Tasks = std::vector<Task>;
using StartedCourse = Models::CourseData::StartedCourse;

// The arguments are, in order, the state before the dispatch, the state after it and the action.
// The first two have the same type, so swapping them compiles and silently reverses a comparison.
template <class A>
using Condition = std::function<bool(const AppState&, const AppState&, const A&)>;
template <class A>
using Parameters = std::function<Dictionary(const AppState&, const AppState&, const A&)>;

// One event of the catalogue: sent after each `A` whose condition holds (no
// condition: always), with the given parameters (none: the empty dictionary).
template <class A>
Task event(std::string name, Condition<A> condition = nullptr, Parameters<A> parameters = nullptr) {
    // Calling an empty std::function throws, so a missing parameter function is replaced by one
    // that returns an empty dictionary. A missing condition is passed on as it is.
    if (!parameters) parameters = [](const AppState&, const AppState&, const A&) { return Dictionary{}; };
    return std::make_shared<Mivell::TrackUserAction<AppState, A>>(std::move(name), std::move(condition),
                                                                 std::move(parameters));
}

// An event whose parameters read only the state after the dispatch.
template <class A>
Task eventAfter(std::string name, std::function<Dictionary(const AppState&)> parameters) {
    // The given function is moved into the wrapping lambda, so the event owns it and does not
    // depend on the caller's copy.
    return event<A>(std::move(name), nullptr,
                    [parameters = std::move(parameters)](const AppState&, const AppState& next, const A&) {
                        return parameters(next);
                    });
}

std::string lengthText(Models::ClassDuration duration) { return std::string(Models::toString(duration)); }
std::string userLevel(const AppState& state) { return formattedUserLevel(state.userData.userLevel); }
// Null when the state has no current started course. Callers either test the pointer or rely on
// their event's condition having tested it.
const StartedCourse* course(const AppState& state) { return state.userData.courses->currentStartedCourse(); }
// std::int64_t is a different built-in type on different platforms; the cast gives the dictionary
// values one fixed integer type.
long long integer(std::int64_t value) { return static_cast<long long>(value); }

std::vector<Tavlo::TavloValue> weekDayTexts(const AppState& state) {
    std::vector<Tavlo::TavloValue> days;
    // Keeps the order in which the preferences list the days. With no symbols the result is an
    // empty list, and "reminders_days" is still sent.
    for (auto& symbol : state.userData.reminderPreferences.shortWeekDaySymbols()) days.emplace_back(std::move(symbol));
    return days;
}

// --- class group -----------------------------------------------------------

Dictionary feedbackParameters(const AppState& previous, const AppState& next,
                              const ClassFeedbackLogic::CompleteClassFeedback& action, bool quit) {
    // The feedback is read from the state after the dispatch. Without a selection the dictionary
    // is empty, yet the event still goes out, because the conditions of class_quit and
    // class_completed look only at the quit type.
    const auto& feedback = next.uiState.classFeedback.selectedFeedback;
    if (!feedback) return {};
    const auto& context = action.feedbackContext;
    // The class is described as it was before the dispatch, but the level is taken from after it.
    // insert_or_assign matters here: it replaces a "user_level" that classParameters may already
    // have set, where a plain insert would keep the older one.
    auto parameters = classParameters(previous);
    parameters.insert_or_assign("user_level", userLevel(next));
    if (quit) {
        // For a quit, the sequence comes from the feedback context alone. When the context has
        // none, the key is erased, so that a sequence id from classParameters cannot be reported
        // as the place where the user stopped.
        if (context.sequenceId)
            parameters.insert_or_assign("sequence_id", context.sequenceId->rawValue);
        else
            parameters.erase("sequence_id");
        parameters.insert_or_assign("time_left_seconds", context.timeLeft);
    }
    parameters.insert_or_assign("class_feedback", std::string(Models::toString(*feedback)));
    parameters.insert_or_assign("is_resumed", context.isResumed);
    // Only class_completed carries this key. It tells a class the user marked as complete (true)
    // from one that ended with another quit type (false); an unfinished class goes to class_quit
    // and never gets here.
    if (!quit)
        parameters.insert_or_assign("quit_and_completed",
                                    context.classQuitType == LiveLogic::ClassQuitType::markedAsComplete);
    return parameters;
}

// The last two entries share one action and have opposite conditions on the unfinished quit type,
// so each CompleteClassFeedback sends exactly one of class_quit and class_completed. A new quit
// type would count as completed unless both conditions are changed together.
Tasks classGroup() {
    using Feedback = ClassFeedbackLogic::CompleteClassFeedback;
    using Quit = LiveLogic::ClassQuitType;
    return {
        eventAfter<ClassDetailsLogic::ShowView>("class_explored", classParameters),
        eventAfter<ClassDetailsLogic::HideView>("class_closed", classParameters),
        event<LiveLogic::GoToLiveView>("class_started", nullptr,
                                       [](const AppState&, const AppState& next, const LiveLogic::GoToLiveView& action) {
                                           auto parameters = classParameters(next);
                                           parameters.insert_or_assign("user_level", userLevel(next));
                                           // Both the sequence index and the time within it are
                                           // needed for a resumed class. An index of 3 with no
                                           // time gives false, just as a fresh start with neither
                                           // does.
                                           parameters.insert_or_assign("is_resumed",
                                                                       action.sequenceIndexToRestore.has_value() &&
                                                                           action.timeInSequenceToRestore.has_value());
                                           return parameters;
                                       }),
        event<Feedback>(
            "class_quit",
            [](const AppState&, const AppState&, const Feedback& a) { return a.feedbackContext.classQuitType == Quit::unfinished; },
            [](const AppState& p, const AppState& n, const Feedback& a) { return feedbackParameters(p, n, a, true); }),
        event<Feedback>(
            "class_completed",
            [](const AppState&, const AppState&, const Feedback& a) { return a.feedbackContext.classQuitType != Quit::unfinished; },
            [](const AppState& p, const AppState& n, const Feedback& a) { return feedbackParameters(p, n, a, false); }),
    };
}

Tasks liveClassGroup() {
    return {
        event<LiveMetrics::TrackSeekBackward>("class_sought_backward"),
        event<LiveMetrics::TrackSeekForward>("class_sought_forward"),
        event<LiveMetrics::TrackSeekbarUsed>("seekbar_used"),
        eventAfter<LiveLogic::SetVoiceOverEnabled>(
            "voice_over_toggled",
            [](const AppState& n) { return Dictionary{{"voice_over_enabled_status", n.uiState.live.voiceOverEnabled}}; }),
        event<LiveLogic::SetAmbientSoundPopupStatus>(
            "ambient_sound_changed",
            [](const AppState&, const AppState& n, const LiveLogic::SetAmbientSoundPopupStatus&) {
                // The same action both opens and closes the popup. Testing the state after the
                // dispatch lets only the closing through, when the selected sound can be read from
                // the state.
                return !n.uiState.live.shouldShowAmbientSoundPopup;
            },
            [](const AppState&, const AppState& n, const LiveLogic::SetAmbientSoundPopupStatus&) {
                // No selected sound is reported as "-", so the key is present in each of these
                // events.
                const auto& sound = n.userData.selectedAmbientSoundId;
                return Dictionary{{"ambient_sound_id", sound ? sound->rawValue : std::string("-")}};
            }),
    };
}

// --- course group ----------------------------------------------------------

Dictionary courseChangeParameters(const AppState& previous, const AppState& next) {
    // A change is described by two courses, so either one missing gives an empty dictionary. This
    // does happen: the course_changed conditions accept a state without a previous course, and the
    // first course then sends the event with no parameters.
    const auto* before = course(previous);
    const auto* after = course(next);
    if (!before || !after) return {};
    // EventData turns its fields into tracking keys, so focus, length and level are named there
    // and not here. The user level is added afterwards, because it comes from the state and not
    // from either course.
    CoachMessageLogic::EventData data;
    data.previousLength = before->classDuration;
    data.newLength = after->classDuration;
    data.previousFocusID = before->focusId;
    data.newFocusID = after->focusId;
    data.courseLevel = after->level;
    auto parameters = data.trackingParameters();
    parameters.insert_or_assign("user_level", userLevel(next));
    return parameters;
}

// "focus_id" and "course_level" of the course, the state's user level and the
// course's class length.
Dictionary courseParameters(const AppState& state, const StartedCourse& started,
                            std::optional<Models::ClassFeedback> lastClassFeedback = std::nullopt) {
    CoachMessageLogic::EventData data;
    data.focusID = started.focusId;
    data.courseLevel = started.level;
    // Stays unset for most callers; only course_completed passes the user's last feedback.
    data.lastClassFeedback = lastClassFeedback;
    auto parameters = data.trackingParameters();
    parameters.insert_or_assign("user_level", userLevel(state));
    parameters.insert_or_assign("class_length", lengthText(started.classDuration));
    return parameters;
}

// StartNewCourse feeds two entries whose conditions are exact opposites whenever a course exists
// after the dispatch: the same focus before and after sends course_started, while another focus or
// no previous course sends course_changed. Without a course afterwards neither is sent. Changing
// one condition alone would make an action count twice or not at all.
Tasks courseGroup() {
    using Start = CoursePickerLogic::StartNewCourse;
    using Duration = CoursePickerLogic::UpdateCurrentCourseDuration;
    using Resume = CoursePickerLogic::ResumeCourse;
    return {
        event<Start>(
            "course_started",
            [](const AppState& p, const AppState& n, const Start&) {
                // The parameter function below dereferences course(n) without a test, so this
                // condition has to keep checking that `after` is not null.
                const auto* before = course(p);
                const auto* after = course(n);
                return after && before && before->focusId == after->focusId;
            },
            [](const AppState&, const AppState& n, const Start&) { return courseParameters(n, *course(n)); }),
        event<Duration>(
            "course_changed",
            [](const AppState& p, const AppState& n, const Duration&) {
                const auto* before = course(p);
                const auto* after = course(n);
                // Saving the length the course already has sends nothing: 30 to 30 minutes is
                // silent, 30 to 60 is reported. A missing previous course also counts as a change.
                return after && (!before || before->classDuration != after->classDuration);
            },
            [](const AppState& p, const AppState& n, const Duration&) { return courseChangeParameters(p, n); }),
        event<Start>(
            "course_changed",
            [](const AppState& p, const AppState& n, const Start&) {
                const auto* before = course(p);
                const auto* after = course(n);
                return after && (!before || before->focusId != after->focusId);
            },
            [](const AppState& p, const AppState& n, const Start&) { return courseChangeParameters(p, n); }),
        event<Resume>(
            "course_resumed",
            [](const AppState&, const AppState& n, const Resume& action) {
                // Checks that the requested focus has a started course, not that this course is
                // now the current one. That is why the parameter function below tests its pointer
                // again and falls back to an empty dictionary.
                return n.userData.courses->startedCourses.wrappedValue.count(action.focusID) > 0;
            },
            [](const AppState&, const AppState& n, const Resume&) {
                const auto* after = course(n);
                return after ? courseParameters(n, *after) : Dictionary{};
            }),
        event<CourseMetrics::TrackCourseCompleted>(
            "course_completed",
            [](const AppState&, const AppState& n, const CourseMetrics::TrackCourseCompleted&) {
                const auto* after = course(n);
                // The progress must be above one less than the full count: in a course of 10
                // classes, 9 is not enough and 10 is. The null test here also covers the unchecked
                // dereference in the parameters.
                return after && after->progress > Models::CourseData::classesPerCourse - 1;
            },
            [](const AppState&, const AppState& n, const CourseMetrics::TrackCourseCompleted&) {
                return courseParameters(n, *course(n), n.userData.lastClassFeedback);
            }),
    };
}

// --- reminders group -------------------------------------------------------

std::string triggerScreen(CourseSettingsLogic::SettingsType type) {
    // Every settings type other than courseSettings is reported as "class_details", so a new type
    // would be counted there until it gets its own text.
    return type == CourseSettingsLogic::SettingsType::courseSettings ? "home" : "class_details";
}

// Works for any action with settingsType, difficultyType and duration; the three confirmation
// actions share it. The difficulty goes out as the enum's number, so reordering that enum would
// change the meaning of values already collected.
template <class A>
Dictionary courseSettingsParameters(const A& action) {
    return {{"course_settings_trigger_screen", triggerScreen(action.settingsType)},
            {"difficulty", static_cast<long long>(action.difficultyType)},
            {"class_length", lengthText(action.duration)}};
}

template <class A>
Task courseSettingsEvent(std::string name) {
    return event<A>(std::move(name), nullptr,
                    [](const AppState&, const AppState&, const A& action) { return courseSettingsParameters(action); });
}

Tasks remindersGroup() {
    using namespace CourseSettingsLogic;
    using Permission = PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded;
    using Status = Mivell::UserNotificationState::AuthorizationStatus;
    // The generic action parameter lets this one lambda serve both the displayed and the dismissed
    // event, whose action types differ. It reads settingsType and nothing else from them.
    const auto screenOnly = [](const AppState&, const AppState&, const auto& action) {
        return Dictionary{{"course_settings_trigger_screen", triggerScreen(action.settingsType)}};
    };
    return {
        event<RemindersLogic::DismissRemindersPopup>("reminders_page_dismissed"),
        event<RemindersLogic::GoToRemindersPopup>("reminders_message_tapped"),
        event<RemindersLogic::SaveAndHideRemindersPopup>(
            "reminders_popup_answered", nullptr,
            [](const AppState&, const AppState& n, const RemindersLogic::SaveAndHideRemindersPopup& action) {
                // The hour and minute come from the action, but the days come from the state after
                // the dispatch, so the days are right only if the action's update has stored them
                // by then.
                return Dictionary{{"reminders_hour", integer(action.selectedReminderHours)},
                                  {"reminders_minute", integer(action.selectedReminderMinutes)},
                                  {"reminders_days", weekDayTexts(n)}};
            }),
        event<Permission>(
            "notifications_permission_granted",
            [](const AppState& p, const AppState& n, const Permission&) {
                // Compares the status across the dispatch, so a request that leaves it unchanged
                // sends nothing. Despite the event's name a refusal is reported too, with the
                // status parameter set to false.
                return p.mivell.userNotification().authorizationStatus != n.mivell.userNotification().authorizationStatus;
            },
            [](const AppState&, const AppState& n, const Permission&) {
                const auto status = n.mivell.userNotification().authorizationStatus;
                if (status == Status::authorized) return Dictionary{{"notifications_permission_status", true}};
                if (status == Status::denied) return Dictionary{{"notifications_permission_status", false}};
                // A change to any other status has no yes-or-no answer, so the event goes out
                // without the parameter.
                return Dictionary{};
            }),
        event<GoToCustomizeSettings>("course_settings_displayed", nullptr, screenOnly),
        event<DismissCustomizeSettings>("course_settings_dismissed", nullptr, screenOnly),
        courseSettingsEvent<GoToConfirmation>("course_settings_update_tapped"),
        event<AnswerConfirmation>("course_settings_alert_answered", nullptr,
                                  [](const AppState&, const AppState&, const AnswerConfirmation& action) {
                                      // Starts from the parameters shared with the tapped and
                                      // dismissed events and adds the answer: "course" for
                                      // updateCourse, "class" for any other.
                                      auto parameters = courseSettingsParameters(action);
                                      parameters.insert_or_assign(
                                          "course_settings_alert_answer",
                                          action.answer == ConfirmationAnswer::updateCourse ? "course" : "class");
                                      return parameters;
                                  }),
        courseSettingsEvent<DismissConfirmation>("course_settings_alert_dismissed"),
        event<CoachMessageLogic::UpdateCurrentMessageEvent>(
            "resume_class_banner_displayed",
            [](const AppState&, const AppState& n, const CoachMessageLogic::UpdateCurrentMessageEvent&) {
                // The action covers every change of the current message. Only a message that
                // offers to resume a class counts as the banner; having no current message sends
                // nothing.
                const auto message = n.userData.messageState.currentMessage();
                return message && message->canResumeClass();
            }),
        event<LiveLogic::ResumeUnfinishedClass>("resume_class_banner_tapped"),
    };
}

// --- legal group -----------------------------------------------------------

Tasks legalGroup() {
    using Accepted = LegalMetrics::TrackOnboardingTosAccepted;
    using TosError = LegalMetrics::TrackOnboardingTosError;
    using UpdateError = LegalMetrics::TrackLegalUpdateErrorPopup;
    // The two error events divide by the onboarding: TosError is reported only while it is not
    // passed, UpdateError only once it is. Both read the state after the dispatch and take the
    // error code from the action.
    return {
        event<Accepted>("onboarding_tos_accepted", nullptr,
                        [](const AppState&, const AppState&, const Accepted& action) {
                            return Dictionary{{"new_tos_version", action.newTosVersion}};
                        }),
        event<TosError>(
            "onboarding_tos_error_popup",
            [](const AppState&, const AppState& n, const TosError&) { return !n.userData.onboarding.passed; },
            [](const AppState&, const AppState&, const TosError& action) { return legalErrorParameters(action.error); }),
        event<UpdateError>(
            "legal_update_error_popup",
            [](const AppState&, const AppState& n, const UpdateError&) { return n.userData.onboarding.passed; },
            [](const AppState&, const AppState&, const UpdateError& action) { return legalErrorParameters(action.error); }),
    };
}

// --- navigation and pose groups --------------------------------------------

std::string tabText(const std::optional<NavigationMetrics::Tab>& tab) {
    // A change with no origin or destination tab is reported as "-", so both keys are sent each
    // time.
    return tab ? std::string(NavigationMetrics::toString(*tab)) : std::string("-");
}

// Shared by the opening and closing of a pose, so the two events carry the same keys and can be
// matched. Any trigger other than zaveClass is reported as "pose_list".
template <class A>
Dictionary poseParameters(const A& action) {
    return {{"pose_id", action.pose.id.rawValue},
            {"pose_name", action.pose.appDefined.name},
            {"pose_trigger_screen", action.trigger == PosesLogic::PoseTriggerScreen::zaveClass ? "class" : "pose_list"}};
}

Tasks navigationGroup() {
    return {
        event<ClassDetailsLogic::GoToFreeClassCreator>("free_class_creator_explored"),
        event<NavigationMetrics::TrackTabChanged>(
            "navigated_to_tab", nullptr,
            [](const AppState&, const AppState&, const NavigationMetrics::TrackTabChanged& action) {
                return Dictionary{{"origin", tabText(action.origin)}, {"destination", tabText(action.destination)}};
            }),
    };
}

Tasks poseGroup() {
    return {
        event<PosesLogic::GoToDetailView>(
            "pose_explored", nullptr,
            [](const AppState&, const AppState&, const PosesLogic::GoToDetailView& a) { return poseParameters(a); }),
        event<PosesLogic::HideDetail>(
            "pose_closed", nullptr,
            [](const AppState&, const AppState&, const PosesLogic::HideDetail& a) { return poseParameters(a); }),
        event<PoseMetrics::TrackSearchStarted>(
            "tapped_on_search_bar", nullptr,
            [](const AppState&, const AppState&, const PoseMetrics::TrackSearchStarted& action) {
                return Dictionary{{"with_filter_open", action.withFilterOpen}};
            }),
        event<PoseMetrics::TrackFilterUsed>("filter_used"),
    };
}

// --- profile group ---------------------------------------------------------

std::string genderText(const AppState& state) {
    // An unset gender becomes "-". gender_changed can send that value, while gender_selected tests
    // for a gender first and then sends no key at all.
    const auto& gender = state.userData.onboarding.gender;
    return gender ? std::string(Models::toString(*gender)) : std::string("-");
}

// For actions that are dispatched both while onboarding and later from the profile. Reading the
// flag after the dispatch keeps first-time answers out of the "changed" events; the onboarding
// group reports those under its own names.
template <class A>
Condition<A> onboardingPassed() {
    return [](const AppState&, const AppState& n, const A&) { return n.userData.onboarding.passed; };
}

Tasks profileGroup() {
    using Picker = ProfileLogic::SaveAndClosePickerPopup;
    using Coach = OnboardingLogic::SelectCoach;
    // The reference extends the lambda's life only to the end of this function, so the events
    // below capture it by copy. The explicit return type makes it hand out a reference and not a
    // copy of the preferences.
    const auto& reminders = [](const AppState& s) -> const Models::ReminderPreferences& {
        return s.userData.reminderPreferences;
    };
    return {
        event<Coach>("coach_changed", onboardingPassed<Coach>(),
                     [](const AppState& p, const AppState& n, const Coach&) {
                         // The old coach can be read only from the state before the dispatch. A
                         // state without a coach gives "-" on its side.
                         return Dictionary{{"old_coach", std::string(coachText(p.userData.onboarding.chosenCoach))},
                                           {"new_coach", std::string(coachText(n.userData.onboarding.chosenCoach))}};
                     }),
        event<ProfileMetrics::TrackCoachExplored>(
            "coach_explored", nullptr,
            [](const AppState&, const AppState&, const ProfileMetrics::TrackCoachExplored& action) {
                return Dictionary{{"coach", std::string(coachText(action.coach))}, {"coach_trigger_screen", "profile"}};
            }),
        event<ProfileLogic::LeaveReview>(
            "leave_review_tapped",
            [](const AppState&, const AppState&, const ProfileLogic::LeaveReview& action) { return !action.isFromReviewFlow; }),
        event<ProfileLogic::OpenInstagramPage>("follow_on_instagram_tapped"),
        event<Mivell::CustomerSupport::OpenCustomerSupportEmail>("contact_support_tapped"),
        // The name is the user's own free text: the event says that it
        // changed, never what it is.
        event<ProfileLogic::ChangeUserName>("name_changed"),
        event<OnboardingLogic::SetGender>(
            "gender_changed", onboardingPassed<OnboardingLogic::SetGender>(),
            [](const AppState&, const AppState& n, const OnboardingLogic::SetGender&) {
                return Dictionary{{"gender", genderText(n)}};
            }),
        event<OnboardingLogic::SetBirthYear>(
            "birth_year_changed", onboardingPassed<OnboardingLogic::SetBirthYear>(),
            [](const AppState&, const AppState& n, const OnboardingLogic::SetBirthYear&) {
                // An unset birth year is sent as 0, so a 0 in the collected data means no year.
                return Dictionary{{"birthyear", integer(n.userData.onboarding.birthYear.value_or(0))}};
            }),
        eventAfter<ProfileLogic::GoToRemindersSettings>("reminders_explored",
                                                        [reminders](const AppState& n) {
                                                            const auto& r = reminders(n);
                                                            return Dictionary{{"reminders_enabled", r.remindersEnabled},
                                                                              {"reminders_hour", integer(r.reminderHours)},
                                                                              {"reminders_minute", integer(r.reminderMinutes)},
                                                                              {"reminders_days", weekDayTexts(n)}};
                                                        }),
        event<RemindersLogic::SetRemindersEnabled>(
            "reminders_status_changed",
            [reminders](const AppState& p, const AppState& n, const RemindersLogic::SetRemindersEnabled&) {
                // Setting the switch to the value it already has sends nothing.
                return reminders(p).remindersEnabled != reminders(n).remindersEnabled;
            },
            [reminders](const AppState&, const AppState& n, const RemindersLogic::SetRemindersEnabled&) {
                return Dictionary{{"reminders_enabled", reminders(n).remindersEnabled}};
            }),
        event<Picker>(
            "reminders_hour_changed",
            [reminders](const AppState& p, const AppState& n, const Picker&) {
                // One save of the picker feeds this entry and the two after it, and each compares
                // only its own part. Moving a reminder from 8:00 to 9:30 on the same days sends
                // the hour event and the minute event but not the days event.
                return reminders(p).reminderHours != reminders(n).reminderHours;
            },
            [reminders](const AppState&, const AppState& n, const Picker&) {
                return Dictionary{{"reminders_hour", integer(reminders(n).reminderHours)}};
            }),
        event<Picker>(
            "reminders_minute_changed",
            [reminders](const AppState& p, const AppState& n, const Picker&) {
                return reminders(p).reminderMinutes != reminders(n).reminderMinutes;
            },
            [reminders](const AppState&, const AppState& n, const Picker&) {
                return Dictionary{{"reminders_minute", integer(reminders(n).reminderMinutes)}};
            }),
        event<Picker>(
            "reminders_days_changed",
            [reminders](const AppState& p, const AppState& n, const Picker&) {
                // The stored week days are compared, while the event sends their short texts.
                return reminders(p).reminderWeekDays != reminders(n).reminderWeekDays;
            },
            [](const AppState&, const AppState& n, const Picker&) { return Dictionary{{"reminders_days", weekDayTexts(n)}}; }),
    };
}

// --- review group ----------------------------------------------------------

Tasks reviewGroup() {
    return {
        event<ReviewMetrics::TrackSurveyDisplayed>("review_prompt_question_displayed"),
        event<Mivell::Review::AnswerSurvey>(
            "review_flow_question_answered", nullptr,
            [](const AppState&, const AppState& n, const Mivell::Review::AnswerSurvey&) {
                using Preference = Mivell::ReviewState::UserPreference;
                // The answer is read from the state after the dispatch, not from the action.
                // noPreference leaves the switch and ends in the empty dictionary below, so the
                // event is still sent, without "app_liked".
                switch (n.mivell.review().userPreference) {
                case Preference::like: return Dictionary{{"app_liked", true}};
                case Preference::dislike: return Dictionary{{"app_liked", false}};
                case Preference::noPreference: break;
                }
                return Dictionary{};
            }),
        event<ReviewFlowLogic::ShowLeaveReview>("review_prompt_displayed"),
        event<ReviewMetrics::TrackAppleRatingPromptDisplayed>("apple_rating_prompt_displayed"),
        event<ProfileLogic::LeaveReview>(
            "sent_to_app_store", nullptr, [](const AppState&, const AppState&, const ProfileLogic::LeaveReview& action) {
                // Sent for each LeaveReview, whichever screen it came from. A tap in the profile
                // therefore gives two events, this one and leave_review_tapped, while one from the
                // review flow gives only this one.
                return Dictionary{{"review_page_trigger_screen", action.isFromReviewFlow ? "direct_prompt" : "profile"}};
            }),
    };
}

// --- onboarding group ------------------------------------------------------

Dictionary onboardingSummary(const AppState& state) {
    const auto& onboarding = state.userData.onboarding;
    const auto& focus = state.userData.courses->currentCourseFocusId;
    // All five answers are required, and they are dereferenced below without further tests. If one
    // is missing the whole summary is empty; onboarding_completed is still sent, as its condition
    // asks only for the class duration.
    if (!onboarding.chosenCoach || !onboarding.level || !focus || !onboarding.classAttended || !onboarding.classDuration)
        return {};
    CoachMessageLogic::EventData data;
    data.focusID = *focus;
    auto parameters = data.trackingParameters();
    parameters.insert_or_assign("coach", std::string(coachText(onboarding.chosenCoach)));
    parameters.insert_or_assign("user_level", std::string(userLevelText(*onboarding.level)));
    parameters.insert_or_assign("studio_class", *onboarding.classAttended);
    parameters.insert_or_assign("class_length", lengthText(*onboarding.classDuration));
    return parameters;
}

Tasks onboardingGroup() {
    using namespace OnboardingLogic;
    return {
        event<GoToOnboarding>("landing_page_displayed"),
        event<GoToOnboardingPickCoach>("get_started_tapped"),
        eventAfter<OnboardingMetrics::TrackCoachSelected>("coach_selected",
                                                          [](const AppState& n) {
                                                              const auto& coach = n.userData.onboarding.chosenCoach;
                                                              // Here an absent coach leaves the key out, unlike
                                                              // coach_changed, which sends "-". The other answers
                                                              // in this group follow the same pattern.
                                                              if (!coach) return Dictionary{};
                                                              return Dictionary{{"coach", std::string(coachText(coach))}};
                                                          }),
        event<SelectCoach>(
            "coach_explored",
            [](const AppState&, const AppState&, const SelectCoach& action) {
                // SelectCoach is also dispatched outside the onboarding, so the trigger screen
                // decides. The profile group sends the same event name from another action, with
                // "profile" as the trigger screen; the two are told apart by that parameter.
                return action.triggerScreen == Models::CoachChangeScreen::onboarding;
            },
            [](const AppState&, const AppState& n, const SelectCoach&) {
                const auto& coach = n.userData.onboarding.chosenCoach;
                if (!coach) return Dictionary{};
                return Dictionary{{"coach", std::string(coachText(coach))}, {"coach_trigger_screen", "onboarding"}};
            }),
        eventAfter<ConfirmGenderSelection>("gender_selected",
                                           [](const AppState& n) {
                                               if (!n.userData.onboarding.gender) return Dictionary{};
                                               return Dictionary{{"gender", genderText(n)}};
                                           }),
        eventAfter<ConfirmBirthYearSelection>("birth_year_selected",
                                              [](const AppState& n) {
                                                  const auto& year = n.userData.onboarding.birthYear;
                                                  if (!year) return Dictionary{};
                                                  return Dictionary{{"birthyear", integer(*year)}};
                                              }),
        eventAfter<SetExperienceLevel>("level_selected",
                                       [](const AppState& n) {
                                           const auto& level = n.userData.onboarding.level;
                                           if (!level) return Dictionary{};
                                           return Dictionary{{"onboarding_level", std::string(userLevelText(*level))}};
                                       }),
        eventAfter<SetClassAttended>("did_attend_studio_class",
                                     [](const AppState& n) {
                                         const auto& attended = n.userData.onboarding.classAttended;
                                         if (!attended) return Dictionary{};
                                         return Dictionary{{"studio_class", *attended}};
                                     }),
        eventAfter<SelectCourse>("focus_selected",
                                 [](const AppState& n) {
                                     const auto& focus = n.userData.courses->currentCourseFocusId;
                                     if (!focus) return Dictionary{};
                                     return Dictionary{{"focus_id", focus->rawValue}};
                                 }),
        event<CoursePickerLogic::ShowCardDetailView>(
            "focus_explored",
            [](const AppState&, const AppState& n, const CoursePickerLogic::ShowCardDetailView&) {
                // The card detail can be opened after the onboarding too; only openings before it
                // is passed count as exploring a focus.
                return !n.userData.onboarding.passed;
            },
            [](const AppState&, const AppState&, const CoursePickerLogic::ShowCardDetailView& action) {
                return Dictionary{{"focus_id", action.focus.id.rawValue}};
            }),
        eventAfter<SetClassDuration>("class_length_selected",
                                     [](const AppState& n) {
                                         const auto& duration = n.userData.onboarding.classDuration;
                                         if (!duration) return Dictionary{};
                                         return Dictionary{{"class_length", lengthText(*duration)}};
                                     }),
        event<GoToOnboardingChat>(
            "onboarding_completed",
            [](const AppState&, const AppState& n, const GoToOnboardingChat&) {
                // Opening the chat without a chosen class duration does not count as completing
                // the onboarding.
                return n.userData.onboarding.classDuration.has_value();
            },
            [](const AppState&, const AppState& n, const GoToOnboardingChat&) { return onboardingSummary(n); }),
    };
}

} // namespace

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid and later calls cost nothing. The language makes this first build happen once, even
// if several threads call at the same time.
const std::vector<std::shared_ptr<Mivell::AnyTrackingTask>>& Events::trackingTasks() {
    static const auto tasks = [] {
        Tasks all;
        // A group's entries take part only if the group is named here. The order of the groups,
        // and of the entries inside each, becomes the order of the list. The tasks are shared
        // pointers, so copying a group copies no task.
        for (auto group : {onboardingGroup(), courseGroup(), classGroup(), reviewGroup(), liveClassGroup(),
                           navigationGroup(), profileGroup(), poseGroup(), remindersGroup(), legalGroup()})
            all.insert(all.end(), group.begin(), group.end());
        return all;
    }();
    return tasks;
}

} // namespace Metrics
