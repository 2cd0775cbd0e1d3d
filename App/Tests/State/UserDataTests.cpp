// The user's records: the onboarding step, the weekly averages, the reminder
// dates, the class a details flow designates, and the small state values.
#include "App/State/AppState.hpp"
#include "App/Tests/State/StateTestSupport.hpp"
#include "Platform/Foundation/Values/DateFormatter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace StateTests;
using Models::OnboardingData;

namespace {

// The zone must be a known identifier, because the lookup's result is dereferenced without a
// check. The locale matters to cases about the first day of the week and the language of weekday
// names.
Foundation::Calendar calendarIn(std::string_view zone, std::string_view locale = "en_US_POSIX") {
    Foundation::Calendar calendar;
    calendar.setTimeZone(*Foundation::TimeZone::identifier(zone));
    calendar.setLocale(Foundation::Locale::identifier(locale));
    return calendar;
}

// Reads the text as wall-clock time in the calendar's zone, so cases can be written in local time.
// The formatter keeps the POSIX locale even for a French calendar, which leaves the parsing
// independent of the case's locale. Unreadable text records a failure and gives the reference
// date.
Foundation::Date localDate(const Foundation::Calendar& calendar, std::string_view text) {
    Foundation::DateFormatter formatter("yyyy-MM-dd HH:mm:ss", calendar.timeZone(), Foundation::Locale::posix());
    auto date = formatter.date(text);
    EXPECT_TRUE(date) << text;
    return date.value_or(Foundation::Date::timeIntervalSinceReferenceDate(0));
}

// The inverse of localDate. Comparing local texts shows that the hour on the clock holds across a
// change of offset: 18:00 in Paris is 17:00 UTC on 28 March 2026 but 16:00 UTC on 4 April.
std::vector<std::string> localTexts(const Foundation::Calendar& calendar, const std::vector<Foundation::Date>& dates) {
    Foundation::DateFormatter formatter("yyyy-MM-dd HH:mm:ss", calendar.timeZone(), Foundation::Locale::posix());
    std::vector<std::string> texts;
    for (const auto& date : dates) texts.push_back(formatter.string(date));
    return texts;
}

// A fixed length in seconds, which suits the weekly averages because they go by elapsed time and
// not by calendar days.
constexpr double day = 86400;

} // namespace

// The step follows the furthest answer present and doesn't ask for the earlier ones: a birth year
// alone already gives birthYearSet. The passed flag has no influence.
TEST(OnboardingData, TheStepIsTheLatestAnswerGiven) {
    struct Case {
        const char* what;
        OnboardingData data;
        OnboardingData::OnboardingState state;
    };
    using S = OnboardingData::OnboardingState;
    // Builds a changed record inside an expression, so that a table row can hold it directly.
    auto with = [](auto change) {
        OnboardingData data;
        change(data);
        return data;
    };
    // An optional answer counts once it has a value, whatever that value is. An empty name and a
    // classAttended of false therefore move the step on just as "A" and true do.
    const std::vector<Case> cases{
        {"nothing", {}, S::toBeStarted},
        {"coach", with([](auto& d) { d.chosenCoach = Models::Coach::firstCoach; }), S::coachSelected},
        {"coach and name", with([](auto& d) { d.chosenCoach = Models::Coach::firstCoach; d.name = "A"; }), S::nameSet},
        {"empty name", with([](auto& d) { d.name = ""; }), S::nameSet},
        {"gender", with([](auto& d) { d.gender = OnboardingData::Gender::male; }), S::genderSet},
        {"birth year alone", with([](auto& d) { d.birthYear = 1980; }), S::birthYearSet},
        {"experience", with([](auto& d) { d.level = Models::UserLevel::advanced; }), S::experienceSet},
        {"class attended false", with([](auto& d) { d.classAttended = false; }), S::classAttendedSet},
        {"class attended true", with([](auto& d) { d.classAttended = true; }), S::classAttendedSet},
        {"course picked alone", with([](auto& d) { d.coursePicked = true; }), S::coursePicked},
        {"class duration", with([](auto& d) { d.coursePicked = true; d.classDuration = Models::ClassDuration::m15; }), S::classDurationSet},
        {"passed plays no part", with([](auto& d) { d.passed = true; }), S::toBeStarted},
    };
    for (const auto& c : cases) EXPECT_EQ(c.data.onboardingState(), c.state) << c.what;

    // Raw values 0 to 8 name a state, and the values on either side are refused.
    EXPECT_FALSE(Models::onboardingStateFromRawValue(9));
    EXPECT_FALSE(Models::onboardingStateFromRawValue(-1));
    // The loop stops at 7 because it also reads raw + 1. Comparing neighbours from 0 < 1 up to 7 <
    // 8 shows that the states sort in the order of their raw values.
    for (int raw = 0; raw < 8; ++raw) EXPECT_LT(*Models::onboardingStateFromRawValue(raw), *Models::onboardingStateFromRawValue(raw + 1));
    EXPECT_EQ(Models::genderFromString("female"), OnboardingData::Gender::female);
    // Names are matched with their exact case.
    EXPECT_FALSE(Models::genderFromString("Female"));
    EXPECT_FALSE(Models::userLevelFromRawValue(3));
    EXPECT_FALSE(Models::coachFromRawValue(3));
}

// Spoils records one key at a time and checks whether they still decode. The decoding happens
// while the table is being built; the loop afterwards compares the stored outcome with the
// required one.
TEST(UserDataCoding, RequiredAndOptionalKeysOfEachRecord) {
    struct Case {
        const char* what;
        bool decodes;
        bool expected;
    };
    auto userData = rawObject(encoded(Models::UserData()));
    // This copy needs no edit, as a default record has no ambient sound selected. The decode after
    // the table confirms that the field comes back empty.
    auto withoutAmbient = userData;
    auto withoutSessions = userData;
    edit(withoutSessions, {"sessionCompleted"}, std::nullopt);
    auto renamedSessions = withoutSessions;
    // The sessions are stored under "sessionCompleted", while the C++ field is called
    // oldAppSessionCompleted. Putting an object under the field's name must not make up for the
    // missing key.
    edit(renamedSessions, {"oldAppSessionCompleted"}, Foundation::AnyJSON(Foundation::AnyJSON::Object{}));
    // An optional key may be absent or null, a missing required key fails the whole record, and so
    // does a value of the wrong kind, such as 1.5 in the scheduled list. The message counters are
    // more lenient: a missing counter or the unknown value 3 is read as the first one, and the
    // record still decodes.
    const std::vector<Case> cases{
        {"user data without an ambient sound", bool(decoded<Models::UserData>(rawText(withoutAmbient))), true},
        {"user data without sessionCompleted", bool(decoded<Models::UserData>(rawText(withoutSessions))), false},
        {"user data with the field name for the sessions", bool(decoded<Models::UserData>(rawText(renamedSessions))), false},
        {"onboarding passed and course picked only", bool(decoded<OnboardingData>(R"({"passed":true,"coursePicked":true})")), true},
        {"onboarding with nulls", bool(decoded<OnboardingData>(R"({"passed":true,"coursePicked":true,"name":null,"level":null})")), true},
        {"onboarding without coursePicked", bool(decoded<OnboardingData>(R"({"passed":true})")), false},
        {"onboarding with duration 45", bool(decoded<OnboardingData>(R"({"passed":true,"coursePicked":true,"classDuration":"45"})")), false},
        {"courses with the two tables only", bool(decoded<Models::CourseData>(R"({"completedCourses":{},"startedCourses":{}})")), true},
        {"courses without startedCourses", bool(decoded<Models::CourseData>(R"({"completedCourses":{}})")), false},
        {"profile without sessions", bool(decoded<Models::ProfileData>("{}")), false},
        {"reminders without the scheduled table",
         bool(decoded<Models::ReminderPreferences>(R"({"remindersEnabled":true,"reminderHours":8,"reminderMinutes":0,"reminderWeekDays":[3,1]})")),
         false},
        {"reminders with an odd scheduled list",
         bool(decoded<Models::ReminderPreferences>(R"({"remindersEnabled":true,"reminderHours":8,"reminderMinutes":0,"reminderWeekDays":[],"scheduledNotificationsForNext30Days":[1.5]})")),
         false},
        {"message state without a counter (read as the first)", bool(decoded<Models::MessageState>(R"({"classCompletedMorningCounter":0})")), true},
        {"message state with counter 3 (read as the first)",
         bool(decoded<Models::MessageState>(R"({"classCompletedMorningCounter":3,"classCompletedAfternoonCounter":0,"classCompletedEveningCounter":0,"classCompletedNightCounter":0})")),
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.decodes, c.expected) << c.what;

    auto ambient = decoded<Models::UserData>(rawText(withoutAmbient));
    ASSERT_TRUE(ambient);
    EXPECT_FALSE(ambient->selectedAmbientSoundId);
    auto weekDays = decoded<Models::ReminderPreferences>(
        R"({"remindersEnabled":true,"reminderHours":8,"reminderMinutes":5,"reminderWeekDays":[3,1],"scheduledNotificationsForNext30Days":[]})");
    ASSERT_TRUE(weekDays);
    // The list [3,1] is read into a set, so the order in the JSON is lost and the days come out
    // ascending.
    EXPECT_EQ(weekDays->reminderWeekDays, (std::set<std::int64_t>{1, 3}));
}

// The expected numbers follow one rule: the age of the earliest session in whole weeks, plus one,
// held between 1 and 4, is the divisor. Durations and sessions less than 28 days old are totalled
// and divided by it. With sessions 10, 5 and 1 days ago, the divisor is 2, so 2500 seconds give
// 1250 a week and three sessions give 1.5.
TEST(ProfileData, WeeklyAveragesAndTheirBoundaries) {
    struct Session {
        // Counted back from the reference moment, so a negative number puts the session in the
        // future.
        double secondsAgo;
        std::int64_t duration;
    };
    struct Case {
        const char* what;
        std::vector<Session> sessions;
        std::int64_t weeks;
        double seconds;
        double classes;
    };
    // Adding the second session's 5 seconds to this would overflow the integer; the total has to
    // stay at the maximum instead.
    constexpr auto huge = std::numeric_limits<std::int64_t>::max();
    // The boundaries sit at exact multiples of a week: at 7 days the divisor becomes 2, and at 28
    // days a session drops out of the totals. An old session still sets the divisor after it has
    // dropped out, which is why one from 1e15 seconds ago turns a recent 40 seconds into 10.
    // Sessions in the future count, with a divisor of 1.
    const std::vector<Case> cases{
        {"no sessions", {}, 1, 0, 0},
        {"one session two days ago", {{2 * day, 1800}}, 1, 1800, 1},
        {"first ten days ago", {{10 * day, 600}, {5 * day, 900}, {1 * day, 1000}}, 2, 1250, 1.5},
        {"seven days less a second", {{7 * day - 1, 700}}, 1, 700, 1},
        {"exactly seven days", {{7 * day, 700}}, 2, 350, 0.5},
        {"truncated over three weeks", {{15 * day, 1000}}, 3, 333, 1.0 / 3},
        {"first sixty days ago, nothing recent", {{60 * day, 1000}, {40 * day, 500}}, 4, 0, 0},
        {"exactly 28 days old is outside", {{28 * day, 1000}}, 4, 0, 0},
        {"a second younger is inside", {{28 * day - 1, 1000}}, 4, 250, 0.25},
        {"earliest session listed last", {{1 * day, 100}, {20 * day, 800}}, 3, 300, 2.0 / 3},
        {"first session in the future", {{-3 * day, 700}}, 1, 700, 1},
        {"first session far in the future", {{-1e15, 700}}, 1, 700, 1},
        {"first session far in the past", {{1e15, 700}, {day, 40}}, 4, 10, 0.25},
        {"durations that overflow saturate", {{day, huge}, {2 * day, 5}}, 1, double(huge), 2},
    };
    const auto now = referenceNoon();
    for (const auto& c : cases) {
        Models::ProfileData profile;
        // Sessions are added in the order listed. The row with the earliest one last shows that
        // the age comes from the smallest date and not from the first element.
        for (const auto& s : c.sessions) profile.zaveSessions.push_back({now - s.secondsAgo, s.duration});
        EXPECT_EQ(profile.weeksForAverages(now), c.weeks) << c.what;
        // Seconds are compared exactly because the average is cut to a whole number, 1000 / 3
        // giving 333. The session average below keeps its fraction.
        EXPECT_EQ(profile.averageSecondsPerWeek(now), c.seconds) << c.what;
        EXPECT_DOUBLE_EQ(profile.averageSessionsPerWeek(now), c.classes) << c.what;
    }
}

// Weekdays count from 1 for Sunday to 7 for Saturday, whichever day the locale starts its week
// with. Dates are looked for about a month ahead: from Saturday 7 March, the Saturdays up to 4
// April are listed, while 11 April, 35 days on, is not.
TEST(ReminderPreferences, ReminderDatesInSeveralTimeZones) {
    struct Case {
        const char* what;
        std::string_view zone;
        std::string_view locale;
        std::string_view now;
        int hours, minutes;
        std::set<std::int64_t> weekDays;
        std::vector<std::string> dates;
    };
    // A reminder due exactly now is included, and one that passed a second ago is left out. On a
    // day when the clocks change, the hour must come from the calendar: in New York on 8 March,
    // local midnight plus 18 hours would be 19:00, not 18:00. In Paris on 25 October, 07:30 is
    // eight real hours after 00:30. An hour of 24 gives no dates and doesn't roll over into the
    // next day.
    const std::vector<Case> cases{
        {"Saturday before the reminder", "Europe/Paris", "en_US_POSIX", "2026-03-07 17:59:00", 18, 0, {7},
         {"2026-03-07 18:00:00", "2026-03-14 18:00:00", "2026-03-21 18:00:00", "2026-03-28 18:00:00", "2026-04-04 18:00:00"}},
        {"Saturday just after the reminder", "Europe/Paris", "en_US_POSIX", "2026-03-07 18:00:01", 18, 0, {7},
         {"2026-03-14 18:00:00", "2026-03-21 18:00:00", "2026-03-28 18:00:00", "2026-04-04 18:00:00"}},
        {"exactly at the reminder time", "UTC", "en_US_POSIX", "2026-03-07 18:00:00", 18, 0, {7},
         {"2026-03-07 18:00:00", "2026-03-14 18:00:00", "2026-03-21 18:00:00", "2026-03-28 18:00:00", "2026-04-04 18:00:00"}},
        {"on the day the clocks go forward", "America/New_York", "en_US_POSIX", "2026-03-08 08:00:00", 18, 0, {1},
         {"2026-03-08 18:00:00", "2026-03-15 18:00:00", "2026-03-22 18:00:00", "2026-03-29 18:00:00", "2026-04-05 18:00:00"}},
        {"on the day the clocks go back", "Europe/Paris", "en_US_POSIX", "2026-10-25 00:30:00", 7, 30, {1},
         {"2026-10-25 07:30:00", "2026-11-01 07:30:00", "2026-11-08 07:30:00", "2026-11-15 07:30:00", "2026-11-22 07:30:00"}},
        {"half-hour zone late at night", "Asia/Kolkata", "en_US_POSIX", "2026-03-02 23:50:00", 23, 45, {2},
         {"2026-03-09 23:45:00", "2026-03-16 23:45:00", "2026-03-23 23:45:00", "2026-03-30 23:45:00"}},
        {"Monday-first calendar keeps Sunday as 1", "Europe/Paris", "fr_FR", "2026-03-01 10:00:00", 9, 0, {2},
         {"2026-03-02 09:00:00", "2026-03-09 09:00:00", "2026-03-16 09:00:00", "2026-03-23 09:00:00", "2026-03-30 09:00:00"}},
        {"no weekday", "UTC", "en_US_POSIX", "2026-03-07 10:00:00", 18, 0, {}, {}},
        {"hour out of range", "UTC", "en_US_POSIX", "2026-03-07 10:00:00", 24, 0, {1, 2, 3, 4, 5, 6, 7}, {}},
    };
    for (const auto& c : cases) {
        const auto calendar = calendarIn(c.zone, c.locale);
        // The current moment is parsed with the same calendar that computes the dates, so both use
        // the case's zone.
        const auto dates = Models::ReminderPreferences::reminderDates(localDate(calendar, c.now), calendar, c.hours,
                                                                      c.minutes, c.weekDays);
        EXPECT_EQ(localTexts(calendar, dates), c.dates) << c.what;
    }
}

// With all seven weekdays chosen, the list is one date a day, from 20 March to 18 April. Lord Howe
// is included because its clocks move by half an hour, on 5 April 2026, so an error there would
// show in the minutes as well as in the hour.
TEST(ReminderPreferences, EveryWeekdayGivesThirtyDatesAtTheReminderTime) {
    for (std::string_view zone : {"UTC", "America/New_York", "Australia/Lord_Howe"}) {
        const auto calendar = calendarIn(zone);
        const auto now = localDate(calendar, "2026-03-20 12:00:00");
        const auto dates = Models::ReminderPreferences::reminderDates(now, calendar, 12, 0, {1, 2, 3, 4, 5, 6, 7});
        // ASSERT stops the test here, because front() must not be called on an empty list.
        ASSERT_EQ(dates.size(), 30u) << zone;
        // The reminder time equals the current moment, and that first date still counts.
        EXPECT_EQ(dates.front(), now) << zone;
        for (std::size_t i = 0; i < dates.size(); ++i) {
            const auto fields = calendar.dateComponents(
                {Foundation::Calendar::Component::hour, Foundation::Calendar::Component::minute,
                 Foundation::Calendar::Component::second},
                dates[i]);
            EXPECT_EQ(fields.hour, 12) << zone << " " << i;
            EXPECT_EQ(fields.minute, 0) << zone << " " << i;
            EXPECT_EQ(fields.second, 0) << zone << " " << i;
            if (i > 0) {
                // Strictly rising dates also rule out the same day appearing twice.
                EXPECT_LT(dates[i - 1], dates[i]);
            }
        }
    }
}

// The days are today's number plus 1, 3 and 5, wrapped back into 1 to 7. Wednesday is 4, so 5, 7
// and 9 become 5, 7 and 2.
TEST(ReminderPreferences, DefaultWeekDaysAreOneThreeAndFiveDaysAhead) {
    struct Case {
        const char* what;
        std::string_view zone;
        std::string_view locale;
        std::string_view now;
        std::set<std::int64_t> days;
    };
    // The New York row needs steps of calendar days. The Sunday that follows has 23 hours, so
    // adding 24 hours to Saturday 23:30 would land on Monday at 00:30 and give 2 where 1 is
    // expected.
    const std::vector<Case> cases{
        {"Wednesday", "UTC", "en_US_POSIX", "2026-03-04 12:00:00", {5, 7, 2}},
        {"Monday", "UTC", "en_US_POSIX", "2026-03-02 12:00:00", {3, 5, 7}},
        {"Saturday night before the clocks go forward", "America/New_York", "en_US_POSIX", "2026-03-07 23:30:00", {1, 3, 5}},
        {"Monday-first calendar on a Sunday", "Europe/Paris", "fr_FR", "2026-03-01 09:00:00", {2, 4, 6}},
        {"already Tuesday in Tokyo", "Asia/Tokyo", "en_US_POSIX", "2026-03-03 08:30:00", {4, 6, 1}},
    };
    for (const auto& c : cases) {
        const auto calendar = calendarIn(c.zone, c.locale);
        EXPECT_EQ(Models::ReminderPreferences::defaultWeekDays(calendar, localDate(calendar, c.now)), c.days) << c.what;
    }
    // The same moment is Monday in London and Tuesday in Tokyo.
    const auto moment = localDate(calendarIn("UTC"), "2026-03-02 23:30:00");
    // Today's weekday is taken in the calendar's zone. The moment is 08:30 on Tuesday in Tokyo, so
    // the days there start from 3 and not from 2.
    EXPECT_EQ(Models::ReminderPreferences::defaultWeekDays(calendarIn("Europe/London"), moment), (std::set<std::int64_t>{3, 5, 7}));
    EXPECT_EQ(Models::ReminderPreferences::defaultWeekDays(calendarIn("Asia/Tokyo"), moment), (std::set<std::int64_t>{4, 6, 1}));
}

// The list of names starts with Sunday at index 0, so weekday n takes the name at n - 1.
TEST(ReminderPreferences, WeekdayNames) {
    const std::vector<std::string> english{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(Models::ReminderPreferences::shortWeekdayNames(calendarIn("Pacific/Auckland")), english);
    // Sunday stays at the front even for the French calendar, whose week starts on Monday.
    EXPECT_EQ(Models::ReminderPreferences::shortWeekdayNames(calendarIn("Europe/Paris", "fr_FR")).front(), "dim.");
    // Numbers outside 1 to 7 are skipped: 0 and 8 have no name, which leaves "Sun" for 1.
    EXPECT_EQ(Models::ReminderPreferences::weekDaySymbols({0, 1, 8}, english), std::vector<std::string>{"Sun"});
    // The names come back in the order the numbers were given, without sorting.
    EXPECT_EQ(Models::ReminderPreferences::weekDaySymbols({3, 1, 7}, english), (std::vector<std::string>{"Tue", "Sun", "Sat"}));
    Models::ReminderPreferences preferences;
    preferences.reminderWeekDays = {6, 2, 4};
    // Here the days come from a set, so they are already ascending, and 6, 2, 4 gives Monday
    // first.
    EXPECT_EQ(preferences.shortWeekDaySymbols(english), (std::vector<std::string>{"Mon", "Wed", "Fri"}));
}

// A daily, free or resumed type carries its own class. A plain course type is looked up in the
// state: the current course id leads to the started entry, whose progress is the index into its
// classes. A gap at one of these steps gives no class.
TEST(ClassDetailState, TheClassTypeResolvesInTheState) {
    using ClassType = UIState::ClassDetailState::ClassType;
    struct Case {
        const char* what;
        ClassType type;
        std::optional<Models::ContentID> current;
        std::optional<std::int64_t> progress;  // the current course's entry, with five classes
        // The name of the class that should be found, or nothing when none should be.
        std::optional<std::string> expected;
    };
    // With five classes the valid indexes are 0 to 4, so a progress of 5 means that the next class
    // doesn't exist yet, and -1 is refused as well. The resumed row expects "played" where the
    // lookup at progress 3 would give "c3".
    const std::vector<Case> cases{
        {"daily ignores the stored daily class", ClassType::daily(makeClass("mine")), std::nullopt, std::nullopt, "mine"},
        {"free", ClassType::free(makeClass("free")), "calm", 2, "free"},
        {"course without a current course", ClassType::course(), std::nullopt, 2, std::nullopt},
        {"course whose entry is missing", ClassType::course(), "other", 2, std::nullopt},
        {"course at progress 3 of 5", ClassType::course(), "calm", 3, "c3"},
        {"course at progress 0", ClassType::course(), "calm", 0, "c0"},
        {"course whose next class is not generated", ClassType::course(), "calm", 5, std::nullopt},
        {"course with a negative progress", ClassType::course(), "calm", -1, std::nullopt},
        {"course with no started courses", ClassType::course(), "calm", std::nullopt, std::nullopt},
        {"resumed course class is the class played", ClassType::restored(Models::ClassType::course, makeClass("played")),
         "calm", 3, "played"},
    };
    for (const auto& c : cases) {
        AppState state;
        auto& courses = state.userData.courses.mutate();
        // The stored daily class has a name that no row expects, so reading it by mistake would
        // show up.
        courses.dailyClass = Models::CourseData::DailyClassState{false, makeClass("stored daily")};
        courses.currentCourseFocusId = c.current;
        // A row without progress leaves the table of started courses empty.
        if (c.progress) {
            Models::CourseData::StartedCourse started{"calm", *c.progress, 1, Models::ClassDuration::m30, {}, std::nullopt};
            for (int i = 0; i < 5; ++i) started.classes.push_back(makeClass("c" + std::to_string(i)));
            // The entry is filed under "calm" in each row that has one, which makes a current
            // course of "other" one without an entry.
            courses.startedCourses.wrappedValue["calm"] = started;
        }
        auto resolved = c.type.zaveClass(state);
        // ASSERT ends the test on a mismatch, so c.expected has a value when it is dereferenced
        // below.
        ASSERT_EQ(resolved.has_value(), c.expected.has_value()) << c.what;
        if (resolved) {
            EXPECT_EQ(resolved->name, *c.expected) << c.what;
        }
    }
}

// A plain course class belongs to whichever course is current. A resumed one keeps the course
// named by its own focus id: "focus-a" is expected although the current course is "b". Daily and
// free classes give no course, even though their class carries a focus id too.
TEST(ClassDetailState, ACourseClassBelongsToTheCourseItWasPlayedIn) {
    using ClassType = UIState::ClassDetailState::ClassType;
    AppState state;
    state.userData.courses.mutate().currentCourseFocusId = Models::ContentID("b");
    struct Case {
        const char* what;
        ClassType type;
        std::optional<Models::ContentID> course;
    };
    const std::vector<Case> cases{
        {"course class: the current course", ClassType::course(), Models::ContentID("b")},
        {"resumed course class: the course of its focus", ClassType::restored(Models::ClassType::course, makeClass("a")),
         Models::ContentID("focus-a")},
        {"daily class: none", ClassType::daily(makeClass("a")), std::nullopt},
        {"free class: none", ClassType::free(makeClass("a")), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.type.courseFocusId(state), c.course) << c.what;
}

// Equality covers the kind and the class carried, down to its creation date: a copy made one
// second later is a different value.
TEST(ClassDetailState, ClassTypeEquality) {
    using ClassType = UIState::ClassDetailState::ClassType;
    const auto a = makeClass("a");
    auto later = a;
    later.creationDate = *a.creationDate + 1;
    EXPECT_NE(ClassType::daily(a), ClassType::free(a));
    EXPECT_EQ(ClassType::course(), ClassType::course());
    EXPECT_EQ(ClassType::daily(a), ClassType::daily(a));
    EXPECT_NE(ClassType::daily(a), ClassType::daily(later));
    EXPECT_EQ(std::optional<ClassType>(), std::optional<ClassType>());
    EXPECT_NE(std::optional<ClassType>(ClassType::course()), std::optional<ClassType>());
    // A plain course type holds no class, so a resumed course class can't equal it. For daily and
    // free the class is carried either way, and resuming makes no difference.
    EXPECT_NE(ClassType::restored(Models::ClassType::course, a), ClassType::course()) << "a resumed class is kept";
    EXPECT_EQ(ClassType::restored(Models::ClassType::course, a), ClassType::restored(Models::ClassType::course, a));
    EXPECT_EQ(ClassType::restored(Models::ClassType::daily, a), ClassType::daily(a));
    EXPECT_EQ(ClassType::restored(Models::ClassType::free, a), ClassType::free(a));
}

TEST(AppStateValues, TurnstilesKeyboardAndPlaybackChanges) {
    AppState state;
    PassTurnstile pass(AppState::TurnstilesState::Turnstile::genericMessageShown);
    pass.updateState(state);
    EXPECT_EQ(state.turnstilesState.turnstilesValues, (std::map<std::string, bool>{{"genericMessageShown", true}}));
    // Passing the same turnstile again writes the same key, so the map still has one entry.
    pass.updateState(state);
    EXPECT_EQ(state.turnstilesState.turnstilesValues.size(), 1u);
    EXPECT_TRUE(state.turnstilesState.isPassed(AppState::TurnstilesState::Turnstile::genericMessageShown));
    // An entry stored as false isn't passed; having the key in the map is not enough.
    AppState::TurnstilesState unpassed{{{"genericMessageShown", false}}};
    EXPECT_FALSE(unpassed.isPassed(AppState::TurnstilesState::Turnstile::genericMessageShown));
    EXPECT_FALSE(turnstileFromString("genericMessage"));
    SetMigrationState(AppState::MigrationState::inProgress).updateState(state);
    EXPECT_EQ(state.migrationState, AppState::MigrationState::inProgress);

    using Keyboard = AppState::KeyboardState;
    EXPECT_EQ(Keyboard::hidden(), Keyboard::hidden());
    // Two visible keyboards are equal only when their frames are.
    EXPECT_NE(Keyboard::visible({0, 400, 390, 300}), Keyboard::visible({0, 420, 390, 280}));
    EXPECT_EQ(Keyboard::visible({0, 400, 390, 300}), Keyboard::visible({0, 400, 390, 300}));
    // A visible keyboard with an empty frame still differs from a hidden one.
    EXPECT_NE(Keyboard::hidden(), Keyboard::visible({0, 0, 0, 0}));

    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        void (*change)(UIState&);
        bool changed;
    };
    // Showing the class screen or playing the video counts as a playback change; the controls and
    // the quit popup lie over the class and don't count.
    const std::initializer_list<Case> cases{
        {"controls only", [](UIState& s) { s.live.shouldShowControls = true; }, false},
        {"popup only", [](UIState& s) { s.live.shouldShowQuitClassPopup = true; }, false},
        {"class screen shown", [](UIState& s) { s.live.isLiveViewShown = true; }, true},
        {"video playing", [](UIState& s) { s.live.videoIsPlaying = true; }, true},
    };
    for (const auto& c : cases) {
        // Both states start from the defaults and just one is changed, so the result depends on a
        // single field.
        UIState before, after;
        c.change(after);
        EXPECT_EQ(UIState::playbackStateChanged(before, after), c.changed) << c.what;
    }
    EXPECT_EQ(masteringStatusFromString("mastered"), UIState::PosesState::MasteringStatus::mastered);
    EXPECT_FALSE(masteringStatusFromString("Mastered"));
}

// A position needs an existing sequence and a finite time that isn't negative. A class without
// sequences can't supply index 0, so make returns nothing for it.
TEST(RestorableClassState, ThePositionRefusesWhatTheClassCannotHave) {
    EXPECT_FALSE(RestorableClassState::make(makeClass("empty", 0), Models::ClassType::free));
    auto record = RestorableClassState::make(makeClass("four", 4), Models::ClassType::course);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->currentSequenceIndex, 0);
    EXPECT_EQ(record->currentTimeInSequence, 0);

    struct Case {
        std::int64_t index;
        double time;
        bool accepted;
    };
    // NaN needs a test of its own, since comparisons such as time < 0 are false for it. JSON has
    // no number for NaN or infinity, so a record holding one could not be written as plain
    // numbers.
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    // With four sequences, 3 is the last index accepted and 4 the first refused.
    for (const auto& c : std::initializer_list<Case>{
             {1, 12.5, true}, {3, 0, true}, {-1, 1, false}, {4, 1, false}, {1, nan, false}, {1, inf, false},
             {1, -inf, false}, {1, -0.5, false}, {std::numeric_limits<std::int64_t>::max(), 1, false}}) {
        // Each case starts from a fresh copy at index 2 and time 7, values that no row asks for. A
        // refused update must leave both fields as they were, so a valid index paired with a bad
        // time isn't half applied.
        RestorableClassState moved = *record;
        moved.currentSequenceIndex = 2;
        moved.currentTimeInSequence = 7;
        EXPECT_EQ(moved.updatePosition(c.index, c.time), c.accepted) << c.index << " " << c.time;
        EXPECT_EQ(moved.currentSequenceIndex, c.accepted ? c.index : 2) << c.index << " " << c.time;
        EXPECT_EQ(moved.currentTimeInSequence, c.accepted ? c.time : 7.0) << c.index << " " << c.time;
        // Whatever was asked, the record stays encodable.
        EXPECT_TRUE(Foundation::JSONEncoder().encodeToString(moved));
    }
}

// The number drawn counts from 0 and the picture names from 01, so a draw of 3 gives
// "coachTessaly04". Picture 01 is the fallback when the draw is outside the coach's set, as 4 is
// for a set of four, or when the catalogue lacks the picture.
TEST(Coach, PicturesDrawnAtRandomStayInTheCoachsSet) {
    struct Case {
        Models::Coach coach;
        int drawn;
        bool inCatalogue;
        const char* picture;
    };
    for (const auto& c : std::initializer_list<Case>{
             {Models::Coach::firstCoach, 0, true, "coachTessaly01"},
             {Models::Coach::firstCoach, 3, true, "coachTessaly04"},
             {Models::Coach::secondCoach, 2, true, "coachOrvan03"},
             {Models::Coach::thirdCoach, 5, true, "coachQuenby06"},
             {Models::Coach::thirdCoach, 4, false, "coachQuenby01"},
             {Models::Coach::firstCoach, 4, true, "coachTessaly01"},
         }) {
        int asked = 0;
        // The random source and the catalogue lookup are passed in as functions, so the test
        // decides both outcomes and can record the size requested.
        const auto name = Models::randomPictureName(
            c.coach, [&](int n) { asked = n; return c.drawn; }, [&](std::string_view) { return c.inCatalogue; });
        EXPECT_EQ(name, c.picture);
        // The size is an exclusive upper bound: 6 allows draws from 0 to 5, and 5 gives picture
        // 06.
        EXPECT_EQ(asked, c.coach == Models::Coach::thirdCoach ? 6 : 4);
    }
    EXPECT_EQ(Models::presentation(Models::Coach::secondCoach).englishName, "Orvan");
    EXPECT_EQ(Models::avatarPictureName(Models::Coach::thirdCoach), "coachQuenby01");
    EXPECT_EQ(Models::coachChangeScreenFromString("profile"), Models::CoachChangeScreen::profile);
    EXPECT_FALSE(Models::coachChangeScreenFromString("settings"));
}
