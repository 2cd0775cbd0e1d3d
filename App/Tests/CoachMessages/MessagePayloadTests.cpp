// What each coach payload shows (text and button), when it goes stale, and
// what it answers about itself.
#include "App/Tests/CoachMessages/CoachTestSupport.hpp"

#include <gtest/gtest.h>

using namespace CoachTests;
using Components::TimeOfDay;
using Models::AppSetupDisplayedMessage;
using Models::ClassCompletedMessage;
using Models::ClassFeedback;
using Models::ClassQuitMessage;
using Models::ClassType;
using Models::ContentID;
using Models::CourseChangedMessage;
using Models::CourseCompletedMessage;
using Models::CourseStartedMessage;
using Models::Message;
using Models::MessageAction;
using Models::MessageCounter;
using Models::MessageText;
using Case = Models::MessageText::Case;
using Models::ClassDuration;

namespace {

// Both are typed as optionals so that they fit the name column of the rows and can be passed
// straight to text().
const std::optional<std::string> ada = "Ada";
const std::optional<std::string> noName = std::nullopt;

// Builds the payload of a first-time setup. The time of day, the previous-message dates and the
// class types keep their defaults, because the first-time rows get their text without them.
// Without an appName the reminder text still expects an app name, so the payload falls back to a
// default one.
AppSetupDisplayedMessage firstTime(bool reminders, bool oldUser, std::optional<ContentID> focus,
                                   std::optional<std::string> appName = std::nullopt) {
    AppSetupDisplayedMessage m;
    m.isFirstTime = true;
    m.isOldUser = oldUser;
    m.shouldAskForReminders = reminders;
    m.focusID = std::move(focus);
    m.appName = std::move(appName);
    return m;
}

// Builds the payload of a returning user by leaving isFirstTime at its default. `previous` is the
// date of the last message, `positive` and `positiveType` describe the last positive one, and
// `recommend` is the class type drawn for the next suggestion. Outside these tests
// MessageState::currentMessage fills such fields from the stored state; here they are given by
// hand so that each row controls them.
AppSetupDisplayedMessage returning(std::optional<TimeOfDay> timeOfDay, bool canResume,
                                   std::optional<Foundation::Date> previous, std::optional<Foundation::Date> positive,
                                   std::optional<ClassType> positiveType, std::optional<ClassType> recommend) {
    AppSetupDisplayedMessage m;
    m.canResumeClass = canResume;
    m.timeOfDay = timeOfDay;
    m.previousMessageEventDate = previous;
    m.previousPositiveMessageEventDate = positive;
    m.previousPositiveMessageEventClassType = positiveType;
    m.classTypeToRecommend = recommend;
    return m;
}

// Builds a completed class of the calm course. The single counter goes into all four time-of-day
// fields, so a row need not care which of them its time of day reads.
ClassCompletedMessage completed(ClassType type, ClassFeedback feedback, std::int64_t number,
                                std::optional<TimeOfDay> timeOfDay, std::optional<MessageCounter> counter) {
    ClassCompletedMessage m;
    m.classType = type;
    m.focusID = ContentID("calm");
    m.feedback = feedback;
    m.classNumber = number;
    m.timeOfDay = timeOfDay;
    m.morningCounter = m.afternoonCounter = m.eveningCounter = m.nightCounter = counter;
    return m;
}

} // namespace

// The rows cover an order of choice. For a first-time user, reminders come before the welcome of
// an old user, and that before the course's own message. For a returning user, resuming a class
// comes first, then the first message of the day, then the first positive message of the day, then
// a suggestion for a further class. The row that can resume also has its last message yesterday,
// and still expects the resume text.
TEST(AppSetupDisplayedMessage, TextFollowsTheUserAndTheDay) {
    ManualClock clock(at(15));
    // The clock stands at 15:00 on day 10. `yesterday` is 22:00 on day 9, only 17 hours earlier,
    // so the rows expect calendar days to be compared: a rule of 24 hours would count it as today
    // and fail them.
    const auto today = at(9), yesterday = at(22, 0, 9);
    struct Row {
        const char* what;
        AppSetupDisplayedMessage message;
        std::optional<std::string> name;
        Models::Focuses focuses;
        // Empty where no text is expected: without a name, without a course record the text needs,
        // or with a read-time field missing.
        std::optional<MessageText> expected;
    };
    // In the suggestion rows the drawn type matters only after a course class: free is taken as
    // drawn, and with nothing drawn the text suggests daily. After a daily class the suggestion is
    // free and after a free class it is daily, even though those rows draw the type just done. A
    // positive message today without a class type gives no text.
    const std::vector<Row> rows{
        {"reminders asked of an old user", firstTime(true, true, ContentID("calm")), ada, courses(),
         MessageText::appSetupEnableReminders("Ada", "Sarovine")},
        {"old user without reminders", firstTime(false, true, ContentID("calm"), "Zave Test"), ada, courses(),
         MessageText::appSetupMigrated("Ada", "Zave Test")},
        {"new user with a known course", firstTime(false, false, ContentID("calm")), ada, courses(),
         MessageText::focusInitialMessage("Hello Ada, Calm Core starts now")},
        {"new user with an unknown course", firstTime(false, false, ContentID("gone")), ada, courses(), std::nullopt},
        {"new user with no course table", firstTime(false, false, ContentID("calm")), ada, {}, std::nullopt},
        {"new user without a course", firstTime(false, false, std::nullopt), ada, courses(), std::nullopt},
        {"no name", firstTime(true, false, ContentID("calm")), noName, courses(), std::nullopt},
        {"returning, read without a time of day", returning(std::nullopt, true, today, today, ClassType::course, {}),
         ada, courses(), std::nullopt},
        {"returning, can resume", returning(TimeOfDay::afternoon, true, yesterday, std::nullopt, {}, {}), ada, {},
         MessageText::resumeClassMessage("Ada")},
        {"returning, nothing before", returning(TimeOfDay::afternoon, false, std::nullopt, today, ClassType::daily, {}),
         ada, {}, MessageText::appSetupFirstMessageToday("Ada", TimeOfDay::afternoon)},
        {"returning, last message yesterday", returning(TimeOfDay::night, false, yesterday, today, ClassType::daily, {}),
         ada, {}, MessageText::appSetupFirstMessageToday("Ada", TimeOfDay::night)},
        {"message today, no positive one", returning(TimeOfDay::afternoon, false, today, std::nullopt, {}, {}), ada, {},
         MessageText::plain(Case::appSetupFirstPositiveMessageToday)},
        {"message today, positive yesterday", returning(TimeOfDay::afternoon, false, today, yesterday, ClassType::free, {}),
         ada, {}, MessageText::plain(Case::appSetupFirstPositiveMessageToday)},
        {"after a course class, nothing drawn",
         returning(TimeOfDay::afternoon, false, today, today, ClassType::course, std::nullopt), ada, {},
         MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::daily)},
        {"after a course class, free drawn",
         returning(TimeOfDay::afternoon, false, today, today, ClassType::course, ClassType::free), ada, {},
         MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::free)},
        {"after a daily class", returning(TimeOfDay::afternoon, false, today, today, ClassType::daily, ClassType::daily),
         ada, {}, MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::free)},
        {"after a free class", returning(TimeOfDay::afternoon, false, today, today, ClassType::free, ClassType::free), ada,
         {}, MessageText::appSetupFurtherPositiveMessageToday("Ada", ClassType::daily)},
        {"positive today of no known class type", returning(TimeOfDay::afternoon, false, today, today, std::nullopt, {}),
         ada, {}, std::nullopt},
    };
    // The returning row without a time of day could resume a class, has a name and a course table,
    // and still expects no text: the missing time of day outweighs canResumeClass.
    for (const auto& row : rows) EXPECT_EQ(row.message.text(row.name, row.focuses, clock.provider()), row.expected) << row.what;
}

// A course's own message takes the user's name and then the course name, in that order, and treats
// only %@ as a place to fill. Other percent signs, in the message or in the inserted names, must
// come out as they went in.
TEST(AppSetupDisplayedMessage, ACoursesOwnMessageIsNeverAFormat) {
    ManualClock clock(at(10));
    Models::Focuses table{{ContentID("odd"), focus("Calm Core", "%s %n %@ %@ %@")}};
    auto text = firstTime(false, false, ContentID("odd")).text(ada, table, clock.provider());
    // Ends the test on an empty text, which the next line would otherwise dereference.
    ASSERT_TRUE(text);
    // %s and %n stay as written, the first %@ becomes Ada and the second Calm Core. The third has
    // no value left and becomes empty, which is why the expected text ends in a space.
    EXPECT_EQ(text->localizedText(), "%s %n Ada Calm Core ");
    // The text is finished: showing it formats nothing again.
    Models::Focuses nested{{ContentID("odd"), focus("%@ %1@ %%", "%@ and %@")}};
    // Here the user's name is itself %@ and the course name holds %1@ and %%. If inserted text
    // were scanned again, the name would be swapped for something else or %% would shrink to a
    // single sign; the expected string keeps all of them.
    EXPECT_EQ(firstTime(false, false, ContentID("odd")).text("%@", nested, clock.provider())->localizedText(),
              "%@ and %@ %1@ %%");
}

// Each row gets the same trigger date, so the differences in expiry come from the payload. A
// first-time message stays; a returning one goes stale when its previous message is missing or
// belongs to an earlier day.
TEST(AppSetupDisplayedMessage, ButtonAndExpiry) {
    // The clock stands exactly at the start of day 10. A previous message at 00:00 therefore
    // counts as today and keeps the payload alive, while one from 23:59 on day 9 is a single
    // minute old and already expires it.
    ManualClock clock(at(0, 0));
    const auto anyTrigger = at(3);
    struct Row {
        const char* what;
        AppSetupDisplayedMessage message;
        std::optional<MessageAction> action;
        bool expired;
    };
    // The resume button depends on canResumeClass and not on a text: its row has no time of day,
    // with which text() gives nothing, and still expects the button.
    const std::vector<Row> rows{
        {"first time asking for reminders", firstTime(true, false, {}), MessageAction::enableReminders, false},
        {"first time, no reminders", firstTime(false, true, {}), std::nullopt, false},
        {"returning, no previous message", returning({}, true, std::nullopt, {}, {}, {}), MessageAction::resumeClass, true},
        {"returning, previous message at midnight today", returning({}, false, at(0, 0), {}, {}, {}), std::nullopt, false},
        {"returning, previous message a minute before midnight", returning({}, false, at(23, 59, 9), {}, {}, {}),
         std::nullopt, true},
    };
    for (const auto& row : rows) {
        // The button is asked through the Message wrapper and the expiry on the payload itself, so
        // the row's payload is converted to a Message here.
        EXPECT_EQ(Message(row.message).action(), row.action) << row.what;
        EXPECT_EQ(row.message.shouldBeDismissed(anyTrigger, clock.provider()), row.expired) << row.what;
    }
}

// Only a course class with ok feedback uses the time of day, the counter and the class number.
// Daily and free classes and the too easy and too hard answers have one fixed text each, and a
// course class to be finished later has none.
TEST(ClassCompletedMessage, TextByTypeFeedbackNumberAndCounter) {
    struct Row {
        const char* what;
        ClassCompletedMessage message;
        // A missing name suppresses the text even for a daily class, whose fixed wording carries
        // no name.
        std::optional<std::string> name;
        std::optional<MessageText> expected;
    };
    // The class number limits only the ok wording: 13 still has a text and 14 has none, while the
    // too easy and too hard rows use number 20 and keep theirs. An ok row also loses its text when
    // either the time of day or the counter is empty, as both are in a message that was stored but
    // not yet filled in by the state.
    const std::vector<Row> rows{
        {"no name", completed(ClassType::daily, ClassFeedback::ok, 1, TimeOfDay::morning, MessageCounter::first), noName,
         std::nullopt},
        {"daily", completed(ClassType::daily, ClassFeedback::hard, 1, std::nullopt, std::nullopt), ada,
         MessageText::plain(Case::classCompletedDaily)},
        {"free", completed(ClassType::free, ClassFeedback::ok, 1, std::nullopt, std::nullopt), ada,
         MessageText::plain(Case::classCompletedFree)},
        {"course too easy", completed(ClassType::course, ClassFeedback::easy, 20, std::nullopt, std::nullopt), ada,
         MessageText::plain(Case::classCompletedCourseEasy)},
        {"course too hard", completed(ClassType::course, ClassFeedback::hard, 20, std::nullopt, std::nullopt), ada,
         MessageText::plain(Case::classCompletedCourseHard)},
        {"course finished later", completed(ClassType::course, ClassFeedback::finishLater, 2, TimeOfDay::morning,
                                            MessageCounter::first),
         ada, std::nullopt},
        {"thirteenth class", completed(ClassType::course, ClassFeedback::ok, 13, TimeOfDay::evening, MessageCounter::third),
         ada, MessageText::classCompletedCourseOk(Case::classCompletedCourseOkEvening, "Ada", 13, MessageCounter::third)},
        {"fourteenth class", completed(ClassType::course, ClassFeedback::ok, 14, TimeOfDay::evening, MessageCounter::third),
         ada, std::nullopt},
        {"morning, second wording", completed(ClassType::course, ClassFeedback::ok, 3, TimeOfDay::morning,
                                              MessageCounter::second),
         ada, MessageText::classCompletedCourseOk(Case::classCompletedCourseOkMorning, "Ada", 3, MessageCounter::second)},
        {"afternoon", completed(ClassType::course, ClassFeedback::ok, 3, TimeOfDay::afternoon, MessageCounter::first), ada,
         MessageText::classCompletedCourseOk(Case::classCompletedCourseOkAfternoon, "Ada", 3, MessageCounter::first)},
        {"night", completed(ClassType::course, ClassFeedback::ok, 3, TimeOfDay::night, MessageCounter::third), ada,
         MessageText::classCompletedCourseOk(Case::classCompletedCourseOkNight, "Ada", 3, MessageCounter::third)},
        {"stored, without a time of day", completed(ClassType::course, ClassFeedback::ok, 3, std::nullopt,
                                                    MessageCounter::first),
         ada, std::nullopt},
        {"stored, without counters", completed(ClassType::course, ClassFeedback::ok, 3, TimeOfDay::morning, std::nullopt),
         ada, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.message.text(row.name), row.expected) << row.what;
        // A completed class offers no button in any row, with or without a text.
        EXPECT_EQ(Message(row.message).action(), std::nullopt) << row.what;
    }
    // Only this time of day's counter counts.
    auto onlyEvening = completed(ClassType::course, ClassFeedback::ok, 3, TimeOfDay::morning, std::nullopt);
    // The class was done in the morning, so the morning counter is the one that is read, and it is
    // empty. The evening counter set here must not stand in for it.
    onlyEvening.eveningCounter = MessageCounter::second;
    EXPECT_FALSE(onlyEvening.text(ada));
    // The third morning wording shows the class number, not the name.
    EXPECT_EQ(completed(ClassType::course, ClassFeedback::ok, 5, TimeOfDay::morning, MessageCounter::third)
                  .text(ada)
                  ->localizedText(),
              "You’ve just completed your class 5. I hope you are enjoying this course as much as I do. Can’t wait to "
              "have you back for our next class! 🙌 ");
}

// How long the message lives depends on class type and feedback. A course class with ok feedback
// lasts as long as the time of day in which it was triggered, and only on that calendar day. A
// daily class lasts until the day changes. The rows for a free class and for a course class that
// was too hard stay alive on later days.
TEST(ClassCompletedMessage, ExpiryAtTheBoundaries) {
    // The start date has no effect, since each row sets its own.
    ManualClock clock(at(0));
    struct Row {
        const char* what;
        ClassType type;
        ClassFeedback feedback;
        Foundation::Date trigger, now;
        bool expired;
    };
    // Boundaries count, not elapsed time: 19:59 to 20:00 is one minute but crosses from evening to
    // night and expires, while 00:30 to 05:59 stays within one night and does not. From 23:00 on
    // day 9 to 01:00 on day 10 both hours are night, yet the day has changed, so the message
    // expires.
    const std::vector<Row> rows{
        {"course ok, morning, still morning at 11:59", ClassType::course, ClassFeedback::ok, at(6), at(11, 59), false},
        {"course ok, morning, afternoon at 12:00", ClassType::course, ClassFeedback::ok, at(6), at(12), true},
        {"course ok, evening till 19:59", ClassType::course, ClassFeedback::ok, at(17), at(19, 59), false},
        {"course ok, night from 20:00", ClassType::course, ClassFeedback::ok, at(19, 59), at(20), true},
        {"course ok, night across midnight", ClassType::course, ClassFeedback::ok, at(23, 0, 9), at(1), true},
        {"course ok, night before dawn", ClassType::course, ClassFeedback::ok, at(0, 30), at(5, 59), false},
        {"course hard, days later", ClassType::course, ClassFeedback::hard, at(6, 0, 1), at(12), false},
        {"daily, same day", ClassType::daily, ClassFeedback::ok, at(0), at(23, 59), false},
        {"daily, yesterday at 23:59", ClassType::daily, ClassFeedback::ok, at(23, 59, 9), at(0), true},
        {"free, yesterday", ClassType::free, ClassFeedback::ok, at(9, 0, 9), at(9), false},
    };
    for (const auto& row : rows) {
        // Must come before the check below, because the provider reads whatever date the clock
        // holds when it is asked.
        clock.set(row.now);
        // Time of day and counters are left empty on purpose: the expiry has to work out both
        // times of day from the trigger and the provider, not from the fields that are filled in
        // on reading.
        EXPECT_EQ(completed(row.type, row.feedback, 3, {}, {}).shouldBeDismissed(row.trigger, clock.provider()),
                  row.expired)
            << row.what;
    }
}

// Text and button are decided separately. The button follows canResumeClass alone, while the text
// also needs a known course, so a row may have a button and no text.
TEST(ClassQuitMessage, TextButtonAndExpiry) {
    ManualClock clock(at(9));
    struct Row {
        const char* what;
        ClassQuitMessage message;
        std::optional<std::string> name;
        Models::Focuses focuses;
        std::optional<MessageText> expected;
        std::optional<MessageAction> action;
    };
    // Inside the braces stand the class type, the course id and canResumeClass. With that flag and
    // a name the resume text wins over the text for the class type. Without a name the payload
    // falls back to the course text, which needs only the course name, and keeps the resume
    // button. A course that is not in the table removes the text even for a daily or free class,
    // whose fixed wording does not mention it.
    const std::vector<Row> rows{
        {"finish later", {ClassType::course, ContentID("calm"), true}, ada, courses(), MessageText::resumeClassMessage("Ada"),
         MessageAction::resumeClass},
        {"finish later without a name", {ClassType::course, ContentID("calm"), true}, noName, courses(),
         MessageText::classQuitCourse("Calm Core"), MessageAction::resumeClass},
        {"course", {ClassType::course, ContentID("back"), false}, ada, courses(), MessageText::classQuitCourse("Strong Back"),
         std::nullopt},
        {"daily", {ClassType::daily, ContentID("calm"), false}, ada, courses(), MessageText::plain(Case::classQuitDaily),
         std::nullopt},
        {"free", {ClassType::free, ContentID("calm"), false}, ada, courses(), MessageText::plain(Case::classQuitFree),
         std::nullopt},
        {"unknown course", {ClassType::daily, ContentID("gone"), true}, ada, courses(), std::nullopt,
         MessageAction::resumeClass},
        {"no table", {ClassType::free, ContentID("calm"), false}, ada, {}, std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.message.text(row.name, row.focuses), row.expected) << row.what;
        EXPECT_EQ(Message(row.message).action(), row.action) << row.what;
        // The wrapper has to pass on the payload's own flag.
        EXPECT_EQ(Message(row.message).canResumeClass(), row.message.canResumeClass) << row.what;
    }
    ClassQuitMessage daily{ClassType::daily, ContentID("calm"), false};
    ClassQuitMessage course{ClassType::course, ContentID("calm"), false};
    // The clock stands at 09:00 on day 10. A daily class quit at 00:00 that day is still current,
    // one quit at 23:59 the evening before is not, and a course class quit on day 1 is kept.
    EXPECT_FALSE(daily.shouldBeDismissed(at(0), clock.provider()));
    EXPECT_TRUE(daily.shouldBeDismissed(at(23, 59, 9), clock.provider()));
    EXPECT_FALSE(course.shouldBeDismissed(at(23, 59, 1), clock.provider()));
}

// A course name carries its level in Roman numerals from level 2 on: level 1 gives Calm Core,
// level 2 Calm Core II and level 3 Calm Core III.
TEST(CourseMessages, TextsByLevelLengthAndFeedback) {
    const auto table = courses();
    struct Row {
        const char* what;
        // Worked out while the row is built. The payload kinds take different arguments for
        // text(), so storing the result lets them share one table and leaves the loop only a
        // comparison.
        std::optional<MessageText> text;
        std::optional<MessageText> expected;
    };
    // A course change compares the course records, not their ids: calm and twin differ in id but
    // hold equal records, so with the same length there is nothing to say. The word for a changed
    // length fits the old one: 15 to 30 minutes gives "short" and 60 to 30 gives "long". When
    // course and length both change, the text names only the new course; when only the course
    // changes, it names the old and the new. Starting at level 1 has no text, while completing
    // level 1 has its own wording, apart from that of levels 2 and 3.
    const std::vector<Row> rows{
        {"started at level 1", CourseStartedMessage{ContentID("calm"), 1}.text(table), std::nullopt},
        {"started at level 2", CourseStartedMessage{ContentID("calm"), 2}.text(table),
         MessageText::courseStarted("Calm Core II", 14)},
        {"started, unknown course", CourseStartedMessage{ContentID("gone"), 3}.text(table), std::nullopt},
        {"length 15 to 30", CourseChangedMessage{ContentID("calm"), ContentID("calm"), ClassDuration::m15, ClassDuration::m30}.text(table),
         MessageText::courseLengthChanged("short")},
        {"length 60 to 30", CourseChangedMessage{ContentID("calm"), ContentID("calm"), ClassDuration::m60, ClassDuration::m30}.text(table),
         MessageText::courseLengthChanged("long")},
        {"an equal course record, same length",
         CourseChangedMessage{ContentID("calm"), ContentID("twin"), ClassDuration::m30, ClassDuration::m30}.text(table),
         std::nullopt},
        {"course and length", CourseChangedMessage{ContentID("calm"), ContentID("back"), ClassDuration::m15, ClassDuration::m60}.text(table),
         MessageText::courseFocusAndLengthChanged("Strong Back")},
        {"course only", CourseChangedMessage{ContentID("calm"), ContentID("back"), ClassDuration::m30, ClassDuration::m30}.text(table),
         MessageText::courseFocusChanged("Calm Core", "Strong Back")},
        {"changed to an unknown course",
         CourseChangedMessage{ContentID("calm"), ContentID("gone"), ClassDuration::m30, ClassDuration::m15}.text(table),
         std::nullopt},
        {"completed level 1, hard", CourseCompletedMessage{1, ContentID("calm"), ClassFeedback::hard}.text(ada, table),
         MessageText::courseCompleted(Case::courseCompletedFirstLevelHard, "Ada", "Calm Core")},
        {"completed level 3, hard", CourseCompletedMessage{3, ContentID("calm"), ClassFeedback::hard}.text(ada, table),
         MessageText::courseCompleted(Case::courseCompletedNextLevelHard, "Ada", "Calm Core III")},
        {"completed level 1, ok", CourseCompletedMessage{1, ContentID("back"), ClassFeedback::ok}.text(ada, table),
         MessageText::courseCompleted(Case::courseCompletedFirstLevelOk, "Ada", "Strong Back")},
        {"completed level 2, easy", CourseCompletedMessage{2, ContentID("back"), ClassFeedback::easy}.text(ada, table),
         MessageText::courseCompleted(Case::courseCompletedNextLevelEasy, "Ada", "Strong Back II")},
        {"completed, finished later", CourseCompletedMessage{2, ContentID("back"), ClassFeedback::finishLater}.text(ada, table),
         std::nullopt},
        {"completed, no name", CourseCompletedMessage{2, ContentID("back"), ClassFeedback::ok}.text(noName, table),
         std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(row.text, row.expected) << row.what;
    // The next-level easy text names the course before the user.
    const CourseCompletedMessage easy{2, ContentID("back"), ClassFeedback::easy};
    // 46 characters reach just past the first sentence, into the B of the next, so the check
    // covers the order of the two names without fixing the rest of the wording.
    EXPECT_EQ(easy.text(ada, table)->localizedText().substr(0, 46), "You have just completed Strong Back II, Ada. B");
}

// One payload of each kind goes through the Message wrapper, which answers without the caller
// knowing the kind.
TEST(Message, WhatEachKindAnswers) {
    ManualClock clock(at(9));
    struct Row {
        // Payloads convert to Message on their own, so a row can begin with a bare payload.
        Message message;
        Models::MessageType type;
        bool positive;
        std::optional<ClassType> positiveClassType;
        std::optional<MessageAction> action;
    };
    // positiveClassType has a value just where the message is positive. A completed class reports
    // its own type, here daily, while a started or completed course reports course. Quitting a
    // class or changing the course is not positive.
    const std::vector<Row> rows{
        {firstTime(true, false, {}), Models::MessageType::appSetupDisplayed, false, std::nullopt, MessageAction::enableReminders},
        {completed(ClassType::daily, ClassFeedback::ok, 1, {}, {}), Models::MessageType::classCompleted, true, ClassType::daily,
         std::nullopt},
        {ClassQuitMessage{ClassType::free, ContentID("calm"), false}, Models::MessageType::classQuit, false, std::nullopt,
         std::nullopt},
        {CourseStartedMessage{ContentID("calm"), 2}, Models::MessageType::courseStarted, true, ClassType::course, std::nullopt},
        {CourseChangedMessage{ContentID("calm"), ContentID("back"), ClassDuration::m15, ClassDuration::m15},
         Models::MessageType::courseChanged, false, std::nullopt, std::nullopt},
        {CourseCompletedMessage{1, ContentID("calm"), ClassFeedback::ok}, Models::MessageType::courseCompleted, true,
         ClassType::course, std::nullopt},
        {Models::GenericMessage{}, Models::MessageType::generic, false, std::nullopt, MessageAction::followOnInstagram},
    };
    for (const auto& row : rows) {
        // The rows have no label of their own, so the name of the kind marks a failure.
        const std::string kind(Models::toString(row.type));
        EXPECT_EQ(row.message.type(), row.type) << kind;
        EXPECT_EQ(row.message.isPositive(), row.positive) << kind;
        EXPECT_EQ(row.message.positiveClassType(), row.positiveClassType) << kind;
        EXPECT_EQ(row.message.action(), row.action) << kind;
        EXPECT_EQ(row.message.isGenericMessage(), row.type == Models::MessageType::generic) << kind;
    }
    // The generic message has a text only with a name, its button always.
    Message generic(Models::GenericMessage{});
    // An empty course table is enough here, since the generic text draws on the name alone.
    EXPECT_FALSE(generic.text(noName, {}, clock.provider()));
    EXPECT_EQ(generic.text(ada, {}, clock.provider()), MessageText::generic("Ada"));
    // The trigger lies on day 1 and the clock on day 10: the generic message does not go stale
    // with the day.
    EXPECT_FALSE(generic.shouldBeDismissed(at(1, 0, 1), clock.provider()));
    // Kinds are looked up by their exact stored name. The snake-case spelling on the next line
    // gives no kind rather than a near match, and the decoding test for message events counts on
    // the same refusal.
    EXPECT_EQ(Models::messageTypeFromString("appSetupDisplayed"), Models::MessageType::appSetupDisplayed);
    EXPECT_FALSE(Models::messageTypeFromString("app_setup_displayed"));
}
