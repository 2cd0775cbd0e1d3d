// The fields the app's state types list for readers of the state (the staff
// menu's state browser), in declaration order.

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Common/State/ValueReflection.hpp"

#include <array>
#include <string_view>

namespace {

using Mivell::ReflectedDescription;

// Builds "Type.case" by using the enumerator's numeric value as an index into `names`. The names
// must therefore stand in enumerator order, for an enum that counts up from 0 without gaps. For
// example, Emoji::second has value 1 and becomes "UIState.ClassFeedbackState.Emoji.second".
// Inserting or reordering enumerators without changing the array gives wrong names with no compile
// error.
template <class E, std::size_t N>
ReflectedDescription caseName(const char* type, E value, const std::array<std::string_view, N>& names) {
    // The unsigned conversion turns a negative value into a very large index, so the single test
    // below covers both ends. With three names, a value of 3 is shown as "Type(3)" instead of
    // reading past the array.
    const auto index = static_cast<std::size_t>(value);
    if (index < N) return {std::string(type) + "." + std::string(names[index])};
    return {std::string(type) + "(" + std::to_string(index) + ")"};
}

// Applies `describe` to the value if there is one and keeps an empty optional empty, so an unset
// field is not given a case name. Callers pass a lambda because the name `describe` stands for
// several overloads, and a template parameter cannot be deduced from an overload set.
template <class T, class Describe>
std::optional<ReflectedDescription> described(const std::optional<T>& value, Describe describe) {
    if (!value) return std::nullopt;
    return describe(*value);
}

ReflectedDescription describe(Models::Coach coach) {
    return caseName("Models.Coach", coach, std::array<std::string_view, 3>{"firstCoach", "secondCoach", "thirdCoach"});
}

ReflectedDescription describe(Models::UserLevel level) {
    return caseName("Models.UserLevel", level, std::array<std::string_view, 3>{"beginner", "intermediate", "advanced"});
}

// One overload serves all the message counters, so they share this table; the value 1 reads
// "Models.MessageCounter.second".
ReflectedDescription describe(Models::MessageCounter counter) {
    return caseName("Models.MessageCounter", counter, std::array<std::string_view, 3>{"first", "second", "third"});
}

// The stored texts of these two are not their case names ("30", "boring").
ReflectedDescription describe(Models::ClassDuration duration) {
    // The names follow the enumerator values, so the value 1 reads "Models.ClassDuration.m30".
    return caseName("Models.ClassDuration", duration, std::array<std::string_view, 3>{"m15", "m30", "m60"});
}

// This table has four entries, and N is deduced from the array, so a value of 3 is still named
// here, as "Models.ClassFeedback.finishLater".
ReflectedDescription describe(Models::ClassFeedback feedback) {
    return caseName("Models.ClassFeedback", feedback, std::array<std::string_view, 4>{"easy", "ok", "hard", "finishLater"});
}

// A message is not a plain enum value, so its text comes from toString of its type and not from a
// table here. Only the type is shown.
ReflectedDescription describe(const Models::Message& message) {
    return {"Models.Message." + std::string(Models::toString(message.type()))};
}

} // namespace

// A class is a model, listed here beside the state that holds it, so that its
// length is named by the same case table.
void Models::ZaveClass::reflectFields(Mivell::ReflectedFields& fields) const {
    // These lists are kept by hand: a member added to a struct stays out of its list until a line
    // is added, and the compiler does not point it out. The quoted name is separate text too, so
    // renaming a member does not change it.
    fields.add("name", name);
    // The leading :: starts the lookup at global scope, where the overloads of the unnamed
    // namespace are found. A member or a Models function called describe could otherwise hide
    // them.
    fields.add("duration", ::describe(duration));
    fields.add("userLevelModifier", userLevelModifier);
    fields.add("focusId", focusId);
    fields.add("sequences", sequences);
    fields.add("creationDate", creationDate);
    fields.add("coverImageURL", coverImageURL);
    fields.add("skeletonID", skeletonID);
}

void AppState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("mivell", mivell);
    fields.add("userData", userData);
    fields.add("turnstilesState", turnstilesState);
    // The case table is written in place, as this is its one use in the file. It follows the
    // enumerator order, so the value 2 reads "AppState.MigrationState.done".
    fields.add("migrationState",
               caseName("AppState.MigrationState", migrationState,
                        std::array<std::string_view, 4>{"unknown", "inProgress", "done", "failed"}));
    fields.add("restorableClassState", restorableClassState);
    fields.add("internalMigration", internalMigration);
    fields.add("environment", environment);
    fields.add("uiState", uiState);
    fields.add("localFileState", localFileState);
    fields.add("consentState", consentState);
}

void AppState::TurnstilesState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("turnstilesValues", turnstilesValues);
}

void AppState::EnvironmentState::reflectFields(Mivell::ReflectedFields& fields) const {
    // Four names for the values 0 to 3; a value of 2 reads
    // "AppState.ReachabilityStatus.reachableEthernetOrWiFi".
    fields.add("reachability", caseName("AppState.ReachabilityStatus", reachability,
                                        std::array<std::string_view, 4>{"unknown", "notReachable",
                                                                        "reachableEthernetOrWiFi", "reachableCellular"}));
    // A case with a payload: shown by its case.
    fields.add("keyboardState", ReflectedDescription{std::holds_alternative<KeyboardState::Visible>(keyboardState.value)
                                                         ? "AppState.KeyboardState.visible"
                                                         : "AppState.KeyboardState.hidden"});
    fields.add("shouldShowLiveViewDebugInformation", shouldShowLiveViewDebugInformation);
    fields.add("is24HourFormat", is24HourFormat);
}

void AppState::LocalFilesState::reflectFields(Mivell::ReflectedFields& fields) const { fields.add("paths", paths); }

void AppState::ConsentState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("isConsentLoading", isConsentLoading);
}

void RestorableClassState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("unfinishedClass", unfinishedClass);
    // The class type is handed over as it is, not through a case table of this file, so its text
    // is decided by the matching `add`.
    fields.add("classType", classType);
    fields.add("currentSequenceIndex", currentSequenceIndex);
    fields.add("currentTimeInSequence", currentTimeInSequence);
}

void UIState::PosesState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("searchQuery", searchQuery);
    fields.add("levelFiter", levelFiter);
    fields.add("typeFilter", typeFilter);
    fields.add("positionFilter", positionFilter);
    // The statuses are also passed as a plain vector; this file has no case table for
    // MasteringStatus.
    fields.add("statusFilter", statusFilter);
}

void UIState::LiveState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("isLiveViewShown", isLiveViewShown);
    fields.add("shouldShowControls", shouldShowControls);
    fields.add("choosenBackgroundSoundId", choosenBackgroundSoundId);
    fields.add("voiceOverEnabled", voiceOverEnabled);
    fields.add("videoIsPlaying", videoIsPlaying);
    fields.add("videoWasPlayingBeforePopup", videoWasPlayingBeforePopup);
    fields.add("shouldShowQuitClassPopup", shouldShowQuitClassPopup);
    fields.add("shouldShowAmbientSoundPopup", shouldShowAmbientSoundPopup);
    fields.add("shouldShowIntroVideo", shouldShowIntroVideo);
}

void UIState::ClassFeedbackState::reflectFields(Mivell::ReflectedFields& fields) const {
    // The emoji is optional, so the case name is built inside `described` and an unanswered
    // question stays empty. Emoji::third, value 2, gives "UIState.ClassFeedbackState.Emoji.third".
    fields.add("selectedEmoji", described(selectedEmoji, [](Emoji emoji) {
                   return caseName("UIState.ClassFeedbackState.Emoji", emoji,
                                   std::array<std::string_view, 3>{"first", "second", "third"});
               }));
    fields.add("selectedFeedback",
               described(selectedFeedback, [](Models::ClassFeedback feedback) { return ::describe(feedback); }));
}

void UIState::ClassDetailState::reflectFields(Mivell::ReflectedFields& fields) const {
    // A case with a payload: shown by its case.
    fields.add("currentClassType", described(currentClassType, [](const ClassType& type) {
                   // Indexed by the variant's alternative, so the order must match
                   // std::variant<Daily, Free, Course>: a Course has index 2 and reads "course". A
                   // new alternative needs a name at the same place, as there is no numeric
                   // fallback like the one in caseName.
                   static constexpr std::array<std::string_view, 3> names{"daily", "free", "course"};
                   return ReflectedDescription{"UIState.ClassDetailState.ClassType." +
                                               std::string(names[type.value.index()])};
               }));
}

// Each of the four parts lists its own fields in its own reflectFields above, so a new field
// belongs there, while a new part needs a line here.
void UIState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("poses", poses);
    fields.add("live", live);
    fields.add("classFeedback", classFeedback);
    fields.add("classDetail", classDetail);
}

namespace Models {

void UserData::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("inheritedUser", inheritedUser);
    // Listed under the member's name, whereas the stored key for the same field is
    // "sessionCompleted".
    fields.add("oldAppSessionCompleted", oldAppSessionCompleted);
    fields.add("onboarding", onboarding);
    // The course history and the profile sit in CopyOnWrite wrappers. The dereference passes the
    // wrapped CourseData and ProfileData, so their own fields are what the list receives.
    fields.add("courses", *courses);
    fields.add("profile", *profile);
    fields.add("messageState", messageState);
    // This level is a double, not the UserLevel enum, so it is passed as a number and needs no
    // case name.
    fields.add("userLevel", userLevel);
    // The feedback has a default and is not optional, so it is described directly, without
    // `described`.
    fields.add("lastClassFeedback", ::describe(lastClassFeedback));
    fields.add("cumulativeMultiplier", cumulativeMultiplier);
    fields.add("selectedAmbientSoundId", selectedAmbientSoundId);
    fields.add("reminderPreferences", reminderPreferences);
}

void OnboardingData::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("passed", passed);
    // Coach, level and class duration are optional in this struct, so each goes through
    // `described`, and an answer not yet given stays empty.
    fields.add("chosenCoach", described(chosenCoach, [](Coach coach) { return ::describe(coach); }));
    fields.add("name", name);
    fields.add("gender", gender);
    fields.add("birthYear", birthYear);
    fields.add("level", described(level, [](UserLevel value) { return ::describe(value); }));
    fields.add("classAttended", classAttended);
    fields.add("coursePicked", coursePicked);
    fields.add("classDuration", described(classDuration, [](ClassDuration duration) { return ::describe(duration); }));
}

void CourseData::StartedCourse::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("focusId", focusId);
    fields.add("progress", progress);
    fields.add("level", level);
    // The same enum as in OnboardingData, but a plain value here, so no `described` is needed.
    fields.add("classDuration", ::describe(classDuration));
    fields.add("classes", classes);
    fields.add("lastClassDate", lastClassDate);
}

void CourseData::CompletedCourses::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("focusId", focusId);
    fields.add("times", times);
    fields.add("lastCompletionDate", lastCompletionDate);
}

void CourseData::DailyClassState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("isCompleted", isCompleted);
    fields.add("zaveClass", zaveClass);
}

void CourseData::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("currentCourseFocusId", currentCourseFocusId);
    // Both course collections are held in wrappers; wrappedValue passes the collection itself to
    // the list.
    fields.add("completedCourses", completedCourses.wrappedValue);
    fields.add("startedCourses", startedCourses.wrappedValue);
    fields.add("dailyClass", dailyClass);
    fields.add("freeClassCoverImage", freeClassCoverImage);
}

void ProfileData::ZaveSession::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("date", date);
    fields.add("duration", duration);
}

void ProfileData::reflectFields(Mivell::ReflectedFields& fields) const { fields.add("zaveSessions", zaveSessions); }

// The names and their order are the same as in ReminderPreferences::codingKeys, but the two lists
// are independent, so a new field has to be added to both.
void ReminderPreferences::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("remindersEnabled", remindersEnabled);
    fields.add("reminderHours", reminderHours);
    fields.add("reminderMinutes", reminderMinutes);
    fields.add("reminderWeekDays", reminderWeekDays);
    fields.add("scheduledNotificationsForNext30Days", scheduledNotificationsForNext30Days);
}

void MessageState::MessageEvent::reflectFields(Mivell::ReflectedFields& fields) const {
    // The event's message is reduced to the text of its type; the time stands in its own field.
    fields.add("message", ::describe(message));
    fields.add("triggerTimestamp", triggerTimestamp);
}

void MessageState::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("currentMessageEvent", currentMessageEvent);
    fields.add("previousMessageEventType", previousMessageEventType);
    fields.add("previousMessageEventTimestamp", previousMessageEventTimestamp);
    fields.add("previousPositiveMessageEventType", previousPositiveMessageEventType);
    fields.add("previousPositiveMessageEventTimestamp", previousPositiveMessageEventTimestamp);
    fields.add("previousPositiveMessageClassType", previousPositiveMessageClassType);
    // The four time-of-day counters are separate fields that share one enum, so each advances on
    // its own but is named by the same table.
    fields.add("classCompletedMorningCounter", ::describe(classCompletedMorningCounter));
    fields.add("classCompletedAfternoonCounter", ::describe(classCompletedAfternoonCounter));
    fields.add("classCompletedEveningCounter", ::describe(classCompletedEveningCounter));
    fields.add("classCompletedNightCounter", ::describe(classCompletedNightCounter));
    fields.add("classTypeToRecommend", classTypeToRecommend);
}

} // namespace Models
