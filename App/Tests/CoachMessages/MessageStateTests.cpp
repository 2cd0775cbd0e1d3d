// The coach's message state as stored: coding of the message events, reading
// the current message, and reading damaged stored states.
#include "App/State/UserData.hpp"
#include "App/Tests/CoachMessages/CoachTestSupport.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"

#include <gtest/gtest.h>

using namespace CoachTests;
using Components::TimeOfDay;
using Models::ClassType;
using Models::ContentID;
using Models::Message;
using Models::MessageCounter;
using Models::MessageState;
using MessageEvent = Models::MessageState::MessageEvent;

namespace {

template <class T>
std::string encoded(const T& value) {
    auto text = Foundation::JSONEncoder().encodeToString(value);
    // EXPECT rather than ASSERT: the latter returns without a value, which a function returning a
    // string cannot do. A failure is recorded here and the caller goes on with an empty string.
    EXPECT_TRUE(text);
    return text ? *text : "";
}

// Hands a failure back instead of reporting it, because some tests expect the text to be refused.
template <class T>
Foundation::Decoded<T> decoded(const std::string& text) {
    return Foundation::JSONDecoder().decode<T>(text);
}

// Leaves the time of day and the counters empty, as in a stored message. The reading tests depend
// on that: only then does a filled field prove that currentMessage() set it.
Models::ClassCompletedMessage courseClassDone() {
    Models::ClassCompletedMessage m;
    m.classType = ClassType::course;
    m.focusID = ContentID("calm");
    m.classNumber = 4;
    return m;
}

Models::AppSetupDisplayedMessage returningUser(bool canResume) {
    Models::AppSetupDisplayedMessage m;
    m.canResumeClass = canResume;
    return m;
}

// One message of each kind, with its stored fields filled in so that a value lost in coding shows.
// A new kind takes part in the round trip only once it is added here.
std::vector<Message> everyKind() {
    Models::AppSetupDisplayedMessage firstTime;
    firstTime.isFirstTime = true;
    firstTime.isOldUser = true;
    firstTime.focusID = ContentID("calm");
    firstTime.appName = "Zave Test";
    return {firstTime,
            courseClassDone(),
            Models::ClassQuitMessage{ClassType::daily, ContentID("back"), true},
            Models::CourseStartedMessage{ContentID("calm"), 2},
            Models::CourseChangedMessage{ContentID("calm"), ContentID("back"), Models::ClassDuration::m15,
                                         Models::ClassDuration::m60},
            Models::CourseCompletedMessage{3, ContentID("back"), Models::ClassFeedback::finishLater},
            Models::GenericMessage{}};
}

} // namespace

TEST(MessageEvent, EveryKindRoundTrips) {
    for (const Message& message : everyKind()) {
        MessageEvent event{message, at(18, 30)};
        std::string text = encoded(event);
        auto back = decoded<MessageEvent>(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, event) << text;
        // Equality of messages leaves out the fields filled in on reading, as the reading test
        // below shows, so the payloads are compared as well.
        EXPECT_EQ(back->message.payload(), message.payload()) << text;
        // The stored type tag has to be the name that toString gives the kind.
        EXPECT_NE(text.find(R"("type":")" + std::string(Models::toString(message.type())) + "\""), std::string::npos);
    }
    // Fixes the exact stored form: keys in alphabetical order, the payload's fields under
    // "values", and the trigger as seconds since the reference date, so 5 is written as 5.0. A
    // generic message has no fields but still writes an empty object, because decoding refuses an
    // event without "values".
    EXPECT_EQ(encoded(MessageEvent{Models::CourseStartedMessage{ContentID("calm"), 2}, Foundation::Date::timeIntervalSinceReferenceDate(5)}),
              R"({"message":{"type":"courseStarted","values":{"courseLevel":2,"focusID":"calm"}},"triggerTimestamp":5.0})");
    EXPECT_EQ(encoded(MessageEvent{Models::GenericMessage{}, Foundation::Date::timeIntervalSinceReferenceDate(5)}),
              R"({"message":{"type":"generic","values":{}},"triggerTimestamp":5.0})");
}

TEST(MessageEvent, DecodingRefusesWhatItCannotRead) {
    struct Row {
        const char* what;
        const char* json;
        bool decodes;
    };
    // A generic message ignores what its values hold, but the key must be there. The courseStarted
    // row lacks its level. "ok" is refused as feedback although the enumerator is called ok, so
    // the stored spelling differs from it. Counters are stored from 0, with first as 0, second as
    // 1 and third as 2, which puts 3 out of range.
    const std::vector<Row> rows{
        {"generic from any value", R"({"triggerTimestamp":1,"message":{"type":"generic","values":[1,"x"]}})", true},
        {"unknown kind", R"({"triggerTimestamp":1,"message":{"type":"app_setup_displayed","values":{}}})", false},
        {"no values", R"({"triggerTimestamp":1,"message":{"type":"generic"}})", false},
        {"no trigger time", R"({"message":{"type":"generic","values":{}}})", false},
        {"missing required field",
         R"({"triggerTimestamp":1,"message":{"type":"courseStarted","values":{"focusID":"calm"}}})", false},
        {"unknown feedback",
         R"({"triggerTimestamp":1,"message":{"type":"courseCompleted","values":{"courseLevel":1,"focusID":"c","lastClassFeedback":"ok"}}})",
         false},
        {"counter 3",
         R"({"triggerTimestamp":1,"message":{"type":"classCompleted","values":{"classType":"course","focusID":"c","feedback":"great","classNumber":2,"nightCounter":3}}})",
         false},
    };
    for (const auto& row : rows) EXPECT_EQ(bool(decoded<MessageEvent>(row.json)), row.decodes) << row.what;
}

// currentMessage() returns a filled copy: the time of day comes from the trigger, the counters,
// dates and class types from the state. The stored event itself must stay as it was.
TEST(MessageState, CurrentMessageFillsTheReadTimeFields) {
    const auto calendar = parisCalendar();
    MessageState state;
    EXPECT_FALSE(state.currentMessage(calendar));
    // Empty optionals leave no key, so a fresh state writes just its four counters, each 0 for
    // first.
    EXPECT_EQ(encoded(state),
              R"({"classCompletedAfternoonCounter":0,"classCompletedEveningCounter":0,"classCompletedMorningCounter":0,"classCompletedNightCounter":0})");

    // The two counters differ, so a mix-up of their fields would show. The trigger at 18:30 makes
    // the time of day evening.
    state.classCompletedEveningCounter = MessageCounter::second;
    state.classCompletedMorningCounter = MessageCounter::third;
    state.currentMessageEvent = MessageEvent{courseClassDone(), at(18, 30)};
    auto read = state.currentMessage(calendar);
    ASSERT_TRUE(read);
    auto completed = std::get<Models::ClassCompletedMessage>(read->payload());
    EXPECT_EQ(completed.eveningCounter, MessageCounter::second);
    EXPECT_EQ(completed.morningCounter, MessageCounter::third);
    EXPECT_EQ(completed.timeOfDay, TimeOfDay::evening);
    // Stored, the fields are absent; the reading equals the stored message.
    auto stored = std::get<Models::ClassCompletedMessage>(state.currentMessageEvent->message.payload());
    EXPECT_FALSE(stored.eveningCounter);
    EXPECT_FALSE(stored.timeOfDay);
    EXPECT_TRUE(read->isEqual(state.currentMessageEvent->message));

    state.previousMessageEventTimestamp = at(8);
    state.previousPositiveMessageEventTimestamp = at(7);
    state.previousPositiveMessageClassType = ClassType::daily;
    state.classTypeToRecommend = ClassType::free;
    // 05:59 is the last minute of the night. The previous dates, 08:00 and 07:00, lie after this
    // trigger and are still passed on as they are.
    state.currentMessageEvent = MessageEvent{returningUser(false), at(5, 59)};
    auto setup = std::get<Models::AppSetupDisplayedMessage>(state.currentMessage(calendar)->payload());
    EXPECT_EQ(setup.timeOfDay, TimeOfDay::night);
    EXPECT_EQ(setup.previousMessageEventDate, at(8));
    EXPECT_EQ(setup.previousPositiveMessageEventDate, at(7));
    EXPECT_EQ(setup.previousPositiveMessageEventClassType, ClassType::daily);
    EXPECT_EQ(setup.classTypeToRecommend, ClassType::free);
    // The filled copy equals the stored message because the read-time fields do not count in
    // equality. canResumeClass does count, as the next line shows.
    EXPECT_EQ(Message(setup), state.currentMessageEvent->message);
    EXPECT_FALSE(Message(setup).isEqual(Message(returningUser(true))));

    // Other kinds pass unchanged.
    state.currentMessageEvent = MessageEvent{Models::ClassQuitMessage{ClassType::free, ContentID("calm"), true}, at(9)};
    // Compares payloads, since equality of messages would not notice a read-time field that had
    // been filled in.
    EXPECT_EQ(state.currentMessage(calendar)->payload(), state.currentMessageEvent->message.payload());
    EXPECT_TRUE(state.currentMessage(calendar)->canResumeClass());
}

// Morning runs from 06:00 to 11:59, afternoon to 16:59, evening to 19:59, and night from 20:00 to
// 05:59 across midnight. Each boundary is tested with the last minute before it and the first
// minute after it.
TEST(MessageState, TimeOfDayOfTheTriggerAtTheBoundaries) {
    const auto calendar = parisCalendar();
    struct Row {
        int hour, minute;
        TimeOfDay expected;
    };
    for (auto [hour, minute, expected] : std::initializer_list<Row>{{11, 59, TimeOfDay::morning},
                                                                    {12, 0, TimeOfDay::afternoon},
                                                                    {16, 59, TimeOfDay::afternoon},
                                                                    {17, 0, TimeOfDay::evening},
                                                                    {19, 59, TimeOfDay::evening},
                                                                    {20, 0, TimeOfDay::night},
                                                                    {5, 59, TimeOfDay::night},
                                                                    {6, 0, TimeOfDay::morning}}) {
        MessageState state;
        state.currentMessageEvent = MessageEvent{courseClassDone(), at(hour, minute)};
        // The hour is read in the calendar passed in, which has the same Paris zone that at() used
        // to build the trigger.
        EXPECT_EQ(std::get<Models::ClassCompletedMessage>(state.currentMessage(calendar)->payload()).timeOfDay, expected)
            << hour << ":" << minute;
    }
}

// Unlike a single event, which is refused as a whole, a state decodes in every case here: a
// damaged part falls back to empty or to the first counter, and its readable neighbours are kept.
TEST(MessageState, DamagedStoredStatesAreReadLeniently) {
    MessageState filled;
    filled.currentMessageEvent = MessageEvent{courseClassDone(), at(10)};
    filled.previousMessageEventType = Models::MessageType::classQuit;
    filled.previousMessageEventTimestamp = at(9);
    filled.previousPositiveMessageEventType = Models::MessageType::courseStarted;
    filled.previousPositiveMessageEventTimestamp = at(8);
    filled.previousPositiveMessageClassType = ClassType::course;
    filled.classCompletedNightCounter = MessageCounter::third;
    filled.classTypeToRecommend = ClassType::daily;
    auto back = decoded<MessageState>(encoded(filled));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, filled);

    struct Row {
        const char* what;
        const char* json;
        // Each row brings its own check, because a different set of fields survives in each.
        std::function<void(const MessageState&)> check;
    };
    const std::vector<Row> rows{
        {"unknown message kind",
         R"({"currentMessageEvent":{"triggerTimestamp":1,"message":{"type":"praise","values":{}}},"previousMessageEventType":"classQuit","classCompletedMorningCounter":1,"classCompletedAfternoonCounter":0,"classCompletedEveningCounter":0,"classCompletedNightCounter":2})",
         [](const MessageState& s) {
             // The event is dropped, since its kind is unknown, while the fields beside it are
             // still read: counter 1 becomes second and counter 2 becomes third.
             EXPECT_FALSE(s.currentMessageEvent);
             EXPECT_EQ(s.previousMessageEventType, Models::MessageType::classQuit);
             EXPECT_EQ(s.classCompletedMorningCounter, MessageCounter::second);
             EXPECT_EQ(s.classCompletedNightCounter, MessageCounter::third);
         }},
        {"bad and missing counters, unknown previous kind",
         R"({"previousMessageEventType":"praise","previousMessageEventTimestamp":"yesterday","classTypeToRecommend":"weekly","classCompletedMorningCounter":3,"classCompletedAfternoonCounter":"one","classCompletedEveningCounter":2})",
         [](const MessageState& s) {
             // An unknown kind, a word in place of a time and an unknown class type each empty
             // only their own field.
             EXPECT_FALSE(s.previousMessageEventType);
             EXPECT_FALSE(s.previousMessageEventTimestamp);
             EXPECT_FALSE(s.classTypeToRecommend);
             // 3 is out of range, "one" is no number and the night counter is missing: all three
             // become first, while the valid 2 between them is kept as third.
             EXPECT_EQ(s.classCompletedMorningCounter, MessageCounter::first);
             EXPECT_EQ(s.classCompletedAfternoonCounter, MessageCounter::first);
             EXPECT_EQ(s.classCompletedEveningCounter, MessageCounter::third);
             EXPECT_EQ(s.classCompletedNightCounter, MessageCounter::first);
         }},
        {"not an object", R"("broken")", [](const MessageState& s) { EXPECT_EQ(s, MessageState()); }},
    };
    for (const auto& row : rows) {
        auto state = decoded<MessageState>(row.json);
        ASSERT_TRUE(state) << row.what;
        row.check(*state);
    }

    // A damaged message state costs the user data nothing.
    Models::UserData user;
    user.onboarding.name = "Ada";
    std::string text = encoded(user);
    // A new user holds a fresh message state, written inside the user data in the same form as on
    // its own, so its text can be found there and swapped.
    const std::string stored = encoded(MessageState());
    auto where = text.find(stored);
    // Stops here if the two forms ever differ, before replace() would throw on a position that was
    // not found.
    ASSERT_NE(where, std::string::npos);
    // The inserted event has no trigger time and its message lacks required fields, and counter 7
    // is out of range. The rest of the user data keeps its text.
    text.replace(where, stored.size(),
                 R"({"currentMessageEvent":{"message":{"type":"classCompleted","values":{"classType":"course"}}},"classCompletedMorningCounter":7})");
    auto readUser = decoded<Models::UserData>(text);
    ASSERT_TRUE(readUser);
    EXPECT_EQ(readUser->onboarding.name, "Ada");
    EXPECT_FALSE(readUser->messageState.currentMessageEvent);
}
