// The app state of a user after a year, for the programs that measure what
// the app does with a real user's state.
#pragma once

#include "App/State/AppState.hpp"

#include <string>

namespace Bench {

// Builds one fixed, repeatable app state. The helper derives a class's name, modifier, sequences
// and cover from its focus and number, so equal arguments give equal classes. The state builder
// calls it for the classes of the courses, the daily class and the class to restore, and places
// everything on one time line by adding offsets in seconds to a common start. None of the values
// set here comes from a clock or a random source.
inline Models::ZaveClass generatedClass(const std::string& focus, int number, double created) {
    Models::ZaveClass zaveClass;
    zaveClass.name = "Class " + std::to_string(number) + " of " + focus;
    zaveClass.duration = Models::ClassDuration::m30;
    zaveClass.userLevelModifier = 0.125 * (number % 5);
    zaveClass.focusId = focus;
    for (int i = 0; i < 22; ++i)
        zaveClass.sequences.emplace_back("sequence-" + focus + "-" + std::to_string(number * 31 + i));
    zaveClass.creationDate = Foundation::Date::timeIntervalSinceReferenceDate(created);
    zaveClass.coverImageURL = Foundation::URL::string("https://content.example/focus/" + focus + "/cover-" +
                                                      std::to_string(number % 6) + ".jpg");
    zaveClass.skeletonID = "skeleton-" + focus + "-30";
    return zaveClass;
}

// A user after a year: two sessions most days, ten courses taken (eight
// finished, some twice), a daily class, an unfinished class and a month of
// scheduled reminders.
inline AppState yearOldState() {
    AppState state;
    auto& user = state.userData;
    // Seconds since the Foundation reference date, the start of 2001 in UTC; the other times below
    // are offsets from it.
    const double start = 790000000;
    user.onboarding = {true,
                       Models::Coach::secondCoach,
                       "Marguerite",
                       Models::OnboardingData::Gender::female,
                       1987,
                       Models::UserLevel::intermediate,
                       true,
                       true,
                       Models::ClassDuration::m30};
    auto& sessions = user.profile.mutate().zaveSessions;
    for (int day = 0; day < 365; ++day)
        for (int i = 0; i < (day % 3 == 0 ? 1 : 2); ++i)
            sessions.push_back({Foundation::Date::timeIntervalSinceReferenceDate(start + day * 86400.0 + i * 30000.5),
                                1200 + (day * 37 + i) % 2400});
    auto& courses = user.courses.mutate();
    for (int c = 0; c < 10; ++c) {
        const std::string focus = "focus-" + std::to_string(c);
        Models::CourseData::StartedCourse started{focus,
                                                  c < 8 ? 14 : 6,
                                                  c % 3 == 0 ? 2 : 1,
                                                  Models::ClassDuration::m30,
                                                  {},
                                                  Foundation::Date::timeIntervalSinceReferenceDate(start + c * 3e6)};
        // Courses 0 to 7 get 14 classes a day apart; 8 and 9 get 7, one more than the 6 given
        // above. Courses start 3e6 seconds (about 35 days) apart, so one course's classes end
        // before the next begins.
        for (int n = 0; n < (c < 8 ? 14 : 7); ++n)
            started.classes.push_back(generatedClass(focus, n, start + c * 3e6 + n * 86400.0));
        // The move empties the local value, so its classes must be filled in before this.
        courses.startedCourses.wrappedValue[focus] = std::move(started);
        if (c < 8)
            courses.completedCourses.wrappedValue[focus] = {
                focus, c % 3 == 0 ? 2 : 1,
                Foundation::Date::timeIntervalSinceReferenceDate(start + c * 3e6 + 14 * 86400.0)};
    }
    courses.currentCourseFocusId = Models::ContentID("focus-9");
    // Number 99 lies outside the 0 to 13 used in the courses, so its sequences (3069 to 3090)
    // differ from those of the focus-4 course.
    courses.dailyClass = Models::CourseData::DailyClassState{false, generatedClass("focus-4", 99, start + 3.1e7)};
    courses.freeClassCoverImage = Foundation::URL::string("https://content.example/focus/focus-2/cover-1.jpg");
    user.userLevel = 2.7345;
    user.cumulativeMultiplier = 1.21;
    user.lastClassFeedback = Models::ClassFeedback::easy;
    user.selectedAmbientSoundId = Models::ContentID("ambient-rain");
    user.reminderPreferences.remindersEnabled = true;
    user.reminderPreferences.reminderWeekDays = {2, 4, 6};
    // Dates are 2.3 days apart, so the last falls 27.6 days after the first, inside the 30 days.
    // The identifiers repeat after seven, while the date keys stay distinct.
    for (int d = 0; d < 13; ++d)
        user.reminderPreferences.scheduledNotificationsForNext30Days[Foundation::Date::timeIntervalSinceReferenceDate(
            start + 3.2e7 + d * 2.3 * 86400)] = Models::ContentID("notification-" + std::to_string(d % 7));
    state.turnstilesState.pass(AppState::TurnstilesState::Turnstile::genericMessageShown);
    state.migrationState = AppState::MigrationState::done;
    state.internalMigration = 1;
    state.restorableClassState =
        RestorableClassState{generatedClass("focus-9", 6, start + 3.15e7), Models::ClassType::course, 9, 41.5};
    return state;
}

} // namespace Bench
