// The coach's messages through a real store: what the observed events leave,
// the counters, dismissal, the generic message, the tracking service and the
// popup actions. Time is a manual clock.
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessagesTrackingService.hpp"
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Tests/CoachMessages/CoachTestSupport.hpp"
#include "App/Tests/Support/AppFixtures.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace CoachTests;
using CoachMessageLogic::EventData;
using CoachMessageLogic::ObservedEventName;
using Components::TimeOfDay;
using Models::ClassFeedback;
using Models::ClassType;
using Models::ContentID;
using Models::MessageAction;
using Models::MessageCounter;
using Models::MessageText;
using Models::MessageType;
using Turnstile = AppState::TurnstilesState::Turnstile;

namespace {

// One object is both the container the store asks for and the provider the coach logic reads from.
// The reference it hands out lives as long as the container does.
struct Dependencies final : Vornic::SideEffectDependencyContainer, CoachMessageLogic::DependenciesProvider {
    CoachMessageLogic::Dependencies coach;
    const CoachMessageLogic::Dependencies& coachMessageDependencies() const override { return coach; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// Sets the name and the remote settings but not onboarding.passed; a test that needs the flag sets
// it on its own copy.
AppState onboardedUser() {
    AppState state;
    state.userData.onboarding.name = "Ada";
    state.mivell.remoteConfiguration().remoteConfiguration = AppFixtures::remoteSettings();
    return state;
}

// Put into the state by tests in which a class can be resumed; whether it survives a dismissal
// depends on the message being dismissed.
RestorableClassState unfinishedClass() {
    RestorableClassState restorable;
    restorable.classType = ClassType::course;
    restorable.currentSequenceIndex = 1;
    return restorable;
}

// Joins a real store, a manual clock and the tracking service. run() dispatches an action
// directly, track() sends an analytics event through the service, and both return once the action
// is done, so a test can read the state right after. The callbacks hold this object's address, so
// it must stay where it was built; the mutex member already rules out copies and moves.
class CoachStore {
public:
    explicit CoachStore(AppState initial = onboardedUser(), std::vector<Vornic::Interceptor> interceptors = {})
        : clock(at(9)) {
        auto provider = clock.provider();
        store = std::make_unique<Store>(
            std::move(interceptors), [initial] { return initial; },
            [provider](Vornic::DispatchFunction, Store::GetState) {
                auto dependencies = std::make_shared<Dependencies>();
                // Starts from the live dependencies and then replaces the three whose answers
                // would vary: the time, the app's name and the drawn class type. The last is fixed
                // to free so that a recommendation can be compared.
                dependencies->coach = CoachMessageLogic::Dependencies::live();
                dependencies->coach.clock = provider;
                dependencies->coach.appDisplayName = [] { return std::optional<std::string>("Zave Test"); };
                dependencies->coach.drawClassTypeToRecommend = [] { return ClassType::free; };
                return dependencies;
            });
        service = std::make_shared<CoachMessagesTrackingService>(
            [this](Vornic::DispatchablePtr action) {
                // The service does not hand back the result of its dispatch, so the handle is kept
                // here for track() to wait on. The lock guards the list in case the callback runs
                // on another thread.
                std::lock_guard lock(mutex);
                pending.push_back(store->dispatch(std::move(action)));
            },
            provider);
    }

    // Dispatches and runs the store until the action is done.
    template <class A>
    void run(A action) {
        settle(store->dispatch(std::move(action)));
    }

    // An analytics event as a tracking task sends it, at `time`.
    void track(ObservedEventName name, const EventData& data, Foundation::Date time) {
        // The clock moves first because the service stamps the event with the clock's time; set
        // later, the event would carry the time of the previous step.
        clock.set(time);
        service->trackUserAction(std::string(CoachMessageLogic::toString(name)), data.trackingParameters());
        std::vector<Vornic::Dispatched<std::any>> waiting;
        {
            // The handles are swapped out under the lock and waited for after it is released.
            // Holding it while the main queue is pumped would block a callback that wants to add
            // another handle.
            std::lock_guard lock(mutex);
            waiting.swap(pending);
        }
        // One tracked event must give one dispatched action. With none there would be no front
        // element to wait for.
        ASSERT_EQ(waiting.size(), 1u);
        settle(waiting.front());
    }

    template <class R>
    void settle(const Vornic::Dispatched<R>& dispatched) {
        // Work that finishes on the main queue can proceed only while this thread pumps it, so
        // blocking on the result instead could hang.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !dispatched.isPending(); }));
        auto result = dispatched.result();
        // Two things are checked: that there is a result, and that it holds a value and not an
        // error. The message prints the error's description in the second case and "pending" in
        // the first.
        ASSERT_TRUE(result && *result) << (result && !*result ? result->error().localizedDescription() : "pending");
    }

    const Models::MessageState& messages() const { return store->getState()->userData.messageState; }
    // Reads the message as the app would show it, with the counters filled in.
    // currentMessageEvent->message is the raw stored one, and the two can differ after a completed
    // class.
    std::optional<Models::Message> current() const { return messages().currentMessage(parisCalendar()); }
    // Gives nothing when there is no current message. Otherwise the text is built at the moment of
    // the call from the stored name, the courses and the clock, so moving the clock can matter to
    // it.
    std::optional<MessageText> text() const {
        auto message = current();
        if (!message) return std::nullopt;
        return message->text(store->getState()->userData.onboarding.name, courses(), clock.provider());
    }

    ManualClock clock;
    std::unique_ptr<Store> store;
    std::shared_ptr<CoachMessagesTrackingService> service;
    std::mutex mutex;
    std::vector<Vornic::Dispatched<std::any>> pending;
};

// The course is fixed to "calm", so tests vary just the feedback and the number of the class.
EventData courseClass(ClassFeedback feedback, std::int64_t number) {
    EventData data;
    data.classType = ClassType::course;
    data.focusID = ContentID("calm");
    data.classFeedback = feedback;
    data.classNumber = number;
    return data;
}

EventData focusOnly(const char* focus) {
    EventData data;
    data.focusID = ContentID(focus);
    return data;
}

// Takes both sides of the change, so a test can pass equal values and describe a change that
// changes nothing.
EventData courseChange(const char* from, const char* to, Models::ClassDuration before, Models::ClassDuration after) {
    EventData data;
    data.previousFocusID = ContentID(from);
    data.newFocusID = ContentID(to);
    data.previousLength = before;
    data.newLength = after;
    return data;
}

EventData courseStarted(std::int64_t level) {
    EventData data = focusOnly("calm");
    data.courseLevel = level;
    return data;
}

} // namespace

TEST(CoachMessageLogic, FromOnboardingToTheGenericMessage) {
    CoachStore coach;

    // Onboarding done: the first-time greeting asks about reminders.
    coach.track(ObservedEventName::onboardingCompleted, focusOnly("calm"), at(8, 45));
    EXPECT_EQ(coach.text(), MessageText::appSetupEnableReminders("Ada", "Zave Test"));
    // The button follows from the same first-time greeting: it asks about reminders, so its action
    // is to enable them.
    EXPECT_EQ(coach.current()->action(), MessageAction::enableReminders);

    // A course class done at 18:30: the greeting is recorded, the evening
    // counter moves on, and the message is read with the moved counter.
    coach.track(ObservedEventName::classCompleted, courseClass(ClassFeedback::ok, 2), at(18, 30));
    const auto& afterClass = coach.messages();
    EXPECT_EQ(afterClass.previousMessageEventType, MessageType::appSetupDisplayed);
    EXPECT_EQ(afterClass.previousMessageEventTimestamp, at(8, 45));
    // The greeting is recorded as the previous message but does not count as a positive one, so
    // these fields stay empty.
    EXPECT_FALSE(afterClass.previousPositiveMessageEventType);
    // Counters start at first. One class at 18:30 moves the evening counter to second and leaves
    // the morning counter alone.
    EXPECT_EQ(afterClass.classCompletedEveningCounter, MessageCounter::second);
    EXPECT_EQ(afterClass.classCompletedMorningCounter, MessageCounter::first);
    // The payload in the store has no counter of its own; it is added from the message state on
    // reading. That is why the raw message shows none while the text below uses second.
    auto stored = std::get<Models::ClassCompletedMessage>(afterClass.currentMessageEvent->message.payload());
    EXPECT_FALSE(stored.eveningCounter);
    EXPECT_EQ(coach.text(), MessageText::classCompletedCourseOk(MessageText::Case::classCompletedCourseOkEvening, "Ada", 2,
                                                                MessageCounter::second));
    EXPECT_EQ(coach.text()->localizedText(),
              "With zave everything is better. 🙏 I hope that I managed to prepare you for the end of the day with your "
              "last class.");

    // Still the evening: the message stays.
    coach.clock.set(at(19, 59));
    coach.run(CoachMessageLogic::DismissMessageEventIfNeeded());
    EXPECT_EQ(coach.messages().currentMessageEvent->message.type(), MessageType::classCompleted);

    // Next morning in front again: the message is stale, the generic one comes once.
    coach.clock.set(at(9, 0, 11));
    coach.run(CoachMessageLogic::DismissMessageEventIfNeeded());
    const auto& nextDay = coach.messages();
    EXPECT_EQ(nextDay.previousPositiveMessageEventType, MessageType::classCompleted);
    // The time kept is that of the event at 18:30, not that of the dismissal on the next morning.
    EXPECT_EQ(nextDay.previousPositiveMessageEventTimestamp, at(18, 30));
    EXPECT_EQ(nextDay.previousPositiveMessageClassType, ClassType::course);
    ASSERT_TRUE(nextDay.currentMessageEvent);
    EXPECT_TRUE(nextDay.currentMessageEvent->message.isGenericMessage());
    // The generic message answers no tracked event, so its trigger time is the clock's time when
    // it was put up.
    EXPECT_EQ(nextDay.currentMessageEvent->triggerTimestamp, at(9, 0, 11));
    EXPECT_TRUE(coach.store->getState()->turnstilesState.isPassed(Turnstile::genericMessageShown));
    EXPECT_EQ(coach.current()->action(), MessageAction::followOnInstagram);

    // The generic message does not expire; closing it leaves the bookkeeping.
    coach.clock.set(at(9, 0, 12));
    coach.run(CoachMessageLogic::DismissMessageEventIfNeeded());
    EXPECT_TRUE(coach.messages().currentMessageEvent->message.isGenericMessage());
    coach.run(CoachMessageLogic::DismissCoachMessage());
    // The message is polled for and not read straight after run(), so the test does not rely on
    // the clearing being part of the dismissal action's own result.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !coach.messages().currentMessageEvent; }));
    EXPECT_EQ(coach.messages().previousMessageEventType, MessageType::classCompleted);

    // The home tab: the generic message was shown once, so nothing.
    coach.run(CoachMessageLogic::ShowGenericMessageIfNeeded());
    coach.run(CoachMessageLogic::DismissMessageEventIfNeeded());
    // The turnstile passed earlier blocks a second generic message, even though no message is
    // current now.
    EXPECT_FALSE(coach.messages().currentMessageEvent);
}

TEST(CoachMessageLogic, HomeTabShowsTheGenericMessageOnlyWhenNothingIsCurrent) {
    CoachStore coach;
    coach.track(ObservedEventName::courseStarted, courseStarted(2), at(10));
    coach.run(CoachMessageLogic::ShowGenericMessageIfNeeded());
    EXPECT_EQ(coach.messages().currentMessageEvent->message.type(), MessageType::courseStarted);
    // A request that was turned down must not use up the turnstile, or the generic message could
    // not appear later in this test.
    EXPECT_FALSE(coach.store->getState()->turnstilesState.isPassed(Turnstile::genericMessageShown));
    EXPECT_EQ(coach.text(), MessageText::courseStarted("Calm Core II", 14));

    coach.run(CoachMessageLogic::DismissCoachMessage());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !coach.messages().currentMessageEvent; }));
    // The tracked event carried a focus and a level but no class type; course is recorded because
    // a started course is the source of the message.
    EXPECT_EQ(coach.messages().previousPositiveMessageClassType, ClassType::course);
    coach.run(CoachMessageLogic::ShowGenericMessageIfNeeded());
    EXPECT_TRUE(coach.messages().currentMessageEvent->message.isGenericMessage());
    EXPECT_TRUE(coach.store->getState()->turnstilesState.isPassed(Turnstile::genericMessageShown));
}

TEST(CoachMessageLogic, ACourseChangeThatChangesNothingClearsTheMessage) {
    CoachStore coach;
    coach.track(ObservedEventName::courseStarted, courseStarted(2), at(10));
    // Both sides name "calm" and 30 minutes. The event still replaces the current message: the
    // started course moves into the previous fields and nothing takes its place.
    coach.track(ObservedEventName::courseChanged,
                courseChange("calm", "calm", Models::ClassDuration::m30, Models::ClassDuration::m30), at(10, 5));
    EXPECT_FALSE(coach.messages().currentMessageEvent);
    EXPECT_EQ(coach.messages().previousMessageEventType, MessageType::courseStarted);
    EXPECT_EQ(coach.messages().previousPositiveMessageClassType, ClassType::course);

    // A real change leaves its message.
    coach.track(ObservedEventName::courseChanged,
                courseChange("calm", "calm", Models::ClassDuration::m15, Models::ClassDuration::m30), at(10, 6));
    EXPECT_EQ(coach.text(), MessageText::courseLengthChanged("short"));
    // The positive bookkeeping still names the started course.
    EXPECT_EQ(coach.messages().previousPositiveMessageEventTimestamp, at(10));
}

TEST(CoachMessageLogic, FinishLaterOffersToResumeAndDismissingGivesTheClassUp) {
    AppState initial = onboardedUser();
    initial.restorableClassState = unfinishedClass();
    CoachStore coach(initial);

    // Both halves of this test begin with the same restorable class, so the different outcome
    // comes from the feedback, finishLater here and hard below.
    EventData quitLater = courseClass(ClassFeedback::finishLater, 3);
    coach.track(ObservedEventName::classQuit, quitLater, at(11));
    EXPECT_EQ(coach.current()->action(), MessageAction::resumeClass);
    EXPECT_EQ(coach.text(), MessageText::resumeClassMessage("Ada"));
    EXPECT_FALSE(coach.current()->isPositive());

    coach.run(CoachMessageLogic::DismissCoachMessage());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !coach.messages().currentMessageEvent; }));
    // Turning down the offer to resume also drops the stored class, so it is not offered again
    // from this state.
    EXPECT_FALSE(coach.store->getState()->restorableClassState);
    EXPECT_EQ(coach.messages().previousMessageEventType, MessageType::classQuit);
    // The quit message is not positive: dismissing it fills the general previous fields and leaves
    // the positive ones empty.
    EXPECT_FALSE(coach.messages().previousPositiveMessageEventType);

    // A quit without finishing later offers no button and keeps a restorable class.
    AppState again = onboardedUser();
    again.restorableClassState = unfinishedClass();
    CoachStore other(again);
    other.track(ObservedEventName::classQuit, courseClass(ClassFeedback::hard, 3), at(11));
    EXPECT_FALSE(other.current()->action());
    EXPECT_EQ(other.text(), MessageText::classQuitCourse("Calm Core"));
    other.run(CoachMessageLogic::DismissCoachMessage());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !other.messages().currentMessageEvent; }));
    // This message made no offer to resume, so closing it says nothing about the class and the
    // stored one must remain.
    EXPECT_TRUE(other.store->getState()->restorableClassState);
}

TEST(CoachMessageLogic, WhatEachEventLeaves) {
    AppState passed = onboardedUser();
    passed.userData.onboarding.passed = true;
    passed.restorableClassState = unfinishedClass();
    CoachStore coach(passed);

    // The app set-up screen for a user who passed onboarding: drawn
    // recommendation, resume offered.
    coach.run(CoachMessageLogic::TriggerEvent(ObservedEventName::appSetupDisplayed, {}, at(7)));
    // The type comes from the replaced draw function, which returns free every time.
    EXPECT_EQ(coach.messages().classTypeToRecommend, ClassType::free);
    auto setup = std::get<Models::AppSetupDisplayedMessage>(coach.current()->payload());
    EXPECT_FALSE(setup.isFirstTime);
    EXPECT_TRUE(setup.canResumeClass);
    EXPECT_EQ(setup.timeOfDay, TimeOfDay::morning);
    EXPECT_EQ(coach.current()->action(), MessageAction::resumeClass);

    // Two course classes in the morning move the morning counter twice.
    coach.track(ObservedEventName::classCompleted, courseClass(ClassFeedback::ok, 4), at(7, 30));
    coach.track(ObservedEventName::classCompleted, courseClass(ClassFeedback::ok, 5), at(8));
    // The counter goes from first to second at 7:30 and to third at 8:00. The three other times of
    // day must not move with it.
    EXPECT_EQ(coach.messages().classCompletedMorningCounter, MessageCounter::third);
    EXPECT_EQ(coach.messages().classCompletedAfternoonCounter, MessageCounter::first);
    EXPECT_EQ(coach.messages().classCompletedEveningCounter, MessageCounter::first);
    EXPECT_EQ(coach.messages().classCompletedNightCounter, MessageCounter::first);
    EXPECT_EQ(coach.text()->localizedText(),
              "You’ve just completed your class 5. I hope you are enjoying this course as much as I do. Can’t wait to "
              "have you back for our next class! 🙌 ");
    coach.run(CoachMessageLogic::ResetCounters());
    EXPECT_EQ(coach.messages().classCompletedMorningCounter, MessageCounter::first);

    // An empty expected type means that the event leaves no current message.
    struct Row {
        const char* what;
        ObservedEventName name;
        EventData data;
        std::optional<MessageType> expected;
    };
    EventData withoutType = courseClass(ClassFeedback::ok, 2);
    // Everything else in the event is filled in, so the missing type alone has to stop the
    // message.
    withoutType.classType.reset();
    EventData completedCourse = focusOnly("calm");
    completedCourse.courseLevel = 1;
    completedCourse.lastClassFeedback = ClassFeedback::hard;
    const std::vector<Row> rows{
        {"class quit without a class type", ObservedEventName::classQuit, withoutType, std::nullopt},
        {"class completed without a number", ObservedEventName::classCompleted, focusOnly("calm"), std::nullopt},
        {"course started without a level", ObservedEventName::courseStarted, focusOnly("calm"), std::nullopt},
        {"course completed", ObservedEventName::courseCompleted, completedCourse, MessageType::courseCompleted},
        {"course changed to another course",
         ObservedEventName::courseChanged,
         courseChange("calm", "back", Models::ClassDuration::m30, Models::ClassDuration::m30),
         MessageType::courseChanged},
        {"onboarding without a course", ObservedEventName::onboardingCompleted, {}, std::nullopt},
        {"reminders page dismissed", ObservedEventName::remindersPageDismissed, {}, MessageType::appSetupDisplayed},
    };
    for (const auto& row : rows) {
        // The rows share one store and run in order, so each event meets what the row before it
        // left. Onboarding without a course follows a course change, for example, and an empty
        // result there shows that the old message was cleared, not just that no new one was made.
        coach.track(row.name, row.data, at(12));
        auto event = coach.messages().currentMessageEvent;
        EXPECT_EQ(event ? std::optional(event->message.type()) : std::nullopt, row.expected) << row.what;
    }
    // Reminders answered by a user without a current course: a first-time greeting with no course.
    coach.track(ObservedEventName::remindersPopupAnswered, {}, at(12, 1));
    auto greeting = std::get<Models::AppSetupDisplayedMessage>(coach.messages().currentMessageEvent->message.payload());
    // The user in this store has passed onboarding, yet the greeting is a first-time one: here the
    // event decides, not the flag. Since the reminders were just answered, it does not ask about
    // them again.
    EXPECT_TRUE(greeting.isFirstTime);
    EXPECT_FALSE(greeting.shouldAskForReminders);
    EXPECT_FALSE(greeting.focusID);
    EXPECT_EQ(greeting.appName, "Zave Test");

    // Before onboarding is passed the app set-up screen only clears the message.
    AppState fresh = onboardedUser();
    CoachStore newcomer(fresh);
    newcomer.track(ObservedEventName::courseStarted, courseStarted(2), at(10));
    newcomer.run(CoachMessageLogic::TriggerEvent(ObservedEventName::appSetupDisplayed, {}, at(10, 1)));
    EXPECT_FALSE(newcomer.messages().currentMessageEvent);
    // The recommendation is not drawn either, so clearing the message is all that reaches this
    // part of the state.
    EXPECT_FALSE(newcomer.messages().classTypeToRecommend);
    // Clearing still records the message that was there, as any replacement does.
    EXPECT_EQ(newcomer.messages().previousMessageEventType, MessageType::courseStarted);
}

TEST(CoachMessageLogic, TwoTriggersCloseTogetherStayConsistent) {
    // The order in which two actions interleave can differ from run to run, so the case is
    // repeated, each time on a new store.
    for (int round = 0; round < 20; ++round) {
        CoachStore coach;
        // The start is a message that is not positive, so the positive field is empty before the
        // race and whatever it holds afterwards was written by one of the two triggers.
        coach.track(ObservedEventName::classQuit, courseClass(ClassFeedback::hard, 1), at(9));
        EventData completedCourse = focusOnly("calm");
        completedCourse.courseLevel = 2;
        completedCourse.lastClassFeedback = ClassFeedback::ok;
        // Neither dispatch is waited for before the other is made. If both read the state before
        // either wrote, the two would each record the quit and the positive field would stay
        // empty. In sequence, a course start followed by a completed course leaves courseStarted
        // there.
        auto first = coach.store->dispatch(CoachMessageLogic::TriggerEvent(ObservedEventName::courseStarted,
                                                                           courseStarted(2), at(10)));
        auto second = coach.store->dispatch(
            CoachMessageLogic::TriggerEvent(ObservedEventName::courseCompleted, completedCourse, at(10)));
        coach.settle(first);
        coach.settle(second);
        // Whichever came second recorded the first: nothing was lost.
        const auto& state = coach.messages();
        ASSERT_TRUE(state.currentMessageEvent);
        MessageType now = state.currentMessageEvent->message.type();
        ASSERT_TRUE(now == MessageType::courseStarted || now == MessageType::courseCompleted);
        EXPECT_EQ(state.previousPositiveMessageEventType,
                  now == MessageType::courseStarted ? MessageType::courseCompleted : MessageType::courseStarted)
            << round;
    }
}

TEST(CoachMessageLogic, AStaleDismissalLeavesANewerMessage) {
    CoachStore coach;
    coach.track(ObservedEventName::courseStarted, courseStarted(2), at(10));
    // A copy, not a reference: the next event replaces the one in the store, and the old one is
    // needed for the comparison.
    const auto seen = *coach.messages().currentMessageEvent;
    coach.track(ObservedEventName::classQuit, courseClass(ClassFeedback::hard, 2), at(10, 1));
    // A dismissal decided on the message seen before the new one came.
    coach.run(CoachMessageLogic::UpdateMessageStateAfterDismissal(seen));
    ASSERT_TRUE(coach.messages().currentMessageEvent);
    // The event passed in differs from the current one, so the action must leave the quit message
    // alone.
    EXPECT_EQ(coach.messages().currentMessageEvent->message.type(), MessageType::classQuit);
    // This was written when the quit replaced the started course; the outdated dismissal adds
    // nothing to it.
    EXPECT_EQ(coach.messages().previousMessageEventType, MessageType::courseStarted);
    // Without a seen event it records and clears whatever is current.
    coach.run(CoachMessageLogic::UpdateMessageStateAfterDismissal());
    EXPECT_FALSE(coach.messages().currentMessageEvent);
    EXPECT_EQ(coach.messages().previousMessageEventType, MessageType::classQuit);
    // The quit went into the general fields alone, so the last positive message is still the
    // started course.
    EXPECT_EQ(coach.messages().previousPositiveMessageEventType, MessageType::courseStarted);
}

TEST(CoachMessagesTrackingService, ReadsTheCoachsEventsBack) {
    std::vector<std::shared_ptr<const CoachMessageLogic::TriggerEvent>> triggers;
    ManualClock clock(at(14));
    CoachMessagesTrackingService service(
        [&](Vornic::DispatchablePtr action) {
            // Every dispatched action adds an entry, and one of another type would add a null. The
            // size therefore counts all actions, and the pointer is checked before use.
            triggers.push_back(std::dynamic_pointer_cast<const CoachMessageLogic::TriggerEvent>(action));
        },
        clock.provider());

    // The raw names differ from the case names: "great" reads back as ok. The user level is no
    // field of EventData and is passed over without an error.
    service.trackUserAction("class_completed", {{"class_type", "free"},
                                                {"focus_id", "calm"},
                                                {"class_feedback", "great"},
                                                {"class_number", 3},
                                                {"user_level", "2.5"}});
    ASSERT_EQ(triggers.size(), 1u);
    ASSERT_TRUE(triggers[0]);
    EventData expected;
    expected.classType = ClassType::free;
    expected.focusID = ContentID("calm");
    expected.classFeedback = ClassFeedback::ok;
    expected.classNumber = 3;
    EXPECT_EQ(triggers[0]->eventData, expected);
    EXPECT_EQ(triggers[0]->eventName, ObservedEventName::classCompleted);
    EXPECT_EQ(triggers[0]->timestamp, at(14));

    // This event's raw name is in camel case, unlike "class_completed"; without parameters it
    // yields an event with all fields empty.
    service.trackUserAction("appSetupDisplayed", {});
    ASSERT_EQ(triggers.size(), 2u);
    EXPECT_EQ(triggers[1]->eventData, EventData());

    // Other names, other spellings and the other requirements leave no trace.
    for (const char* name : {"app_setup_displayed", "Class_Completed", "class_started", ""})
        service.trackUserAction(name, {{"focus_id", "calm"}});
    service.trackLog("class_completed", Tavlo::Tavlo::Severity::error, {});
    service.updateSessionData({{"class_type", "free"}});
    service.updateUserInfo({{"class_type", "free"}});
    // Still the two from above: neither the unknown names nor the three other calls dispatched
    // anything.
    EXPECT_EQ(triggers.size(), 2u);

    // The app's own tasks write these parameters: one that does not read
    // back is a programming error and stops the program.
    EXPECT_DEATH(service.trackUserAction("course_started", {{"course_level", "two"}}),
                 "Invalid decoding. File: App/Logic/CoachMessages/CoachMessagesTrackingService. Line: ");
    EXPECT_DEATH(service.trackUserAction("class_quit", {{"class_type", "weekly"}}), "Invalid decoding. File: ");
    // The death checks run their statement in a child process, so the list in this process is
    // untouched by them.
    EXPECT_EQ(triggers.size(), 2u);
}

TEST(CoachMessagesTrackingService, TrackingParametersReadBackWhole) {
    // Unset fields are left out altogether instead of being written as null, so one field gives
    // one parameter and an empty event gives none.
    EventData levelOnly;
    levelOnly.courseLevel = 2;
    auto parameters = levelOnly.trackingParameters();
    ASSERT_EQ(parameters.size(), 1u);
    // Integers go as JSON integers.
    ASSERT_TRUE(parameters.at("course_level").toJSONValue().intValue());
    EXPECT_EQ(*parameters.at("course_level").toJSONValue().intValue(), 2);
    EXPECT_TRUE(EventData().trackingParameters().empty());

    // Sets all ten fields, so a field that were forgotten in either direction would show in the
    // size or in the comparison at the end. A field added to EventData belongs here as well.
    EventData full;
    full.previousLength = Models::ClassDuration::m15;
    full.newLength = Models::ClassDuration::m60;
    full.focusID = ContentID("calm");
    full.previousFocusID = ContentID("back");
    full.newFocusID = ContentID("calm");
    full.classType = ClassType::daily;
    full.classFeedback = ClassFeedback::finishLater;
    full.classNumber = 12;
    full.courseLevel = 3;
    full.lastClassFeedback = ClassFeedback::easy;
    auto all = full.trackingParameters();
    EXPECT_EQ(all.size(), 10u);
    // A length is sent as text, "15", and not as a number. The feedback easy goes out as "boring",
    // so these strings are spelled out here and cannot be derived from the case names.
    EXPECT_EQ(all.at("previous_length"), Tavlo::TavloValue("15"));
    EXPECT_EQ(all.at("class_feedback"), Tavlo::TavloValue("finish_later"));
    EXPECT_EQ(all.at("last_class_feedback"), Tavlo::TavloValue("boring"));
    // The reverse step returns an optional, which is checked before it is dereferenced.
    auto back = CoachMessagesTrackingService::eventData(all);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, full);
}

TEST(CoachPopupLogic, ShowsAndHidesThePopupRoute) {
    struct Navigation {
        std::string kind, id;
        bool animated;
        std::any context;
    };
    // The interceptor is copied into the store and its inner function is kept there too, so the
    // list and its mutex are shared by pointer. The test and both closures then see the same
    // objects.
    auto seen = std::make_shared<std::vector<Navigation>>();
    auto mutex = std::make_shared<std::mutex>();
    // Stands in for the navigator: records the navigation actions.
    Vornic::Interceptor navigation = [seen, mutex](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [seen, mutex, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            // The cast gives null for other actions, which fall through to next(). Returning an
            // empty std::any without calling next() ends a navigation action here, so no real
            // navigator is needed. The popup actions themselves must be let through, or they would
            // never send their navigation.
            if (auto show = dynamic_cast<const Sardel::Show*>(action.get())) {
                std::lock_guard lock(*mutex);
                seen->push_back({"show", show->id, show->animated, show->context});
                return std::any();
            }
            if (auto hide = dynamic_cast<const Sardel::Hide*>(action.get())) {
                std::lock_guard lock(*mutex);
                seen->push_back({"hide", hide->id, hide->animated, hide->context});
                return std::any();
            }
            return next(action);
        };
    };
    CoachStore coach(onboardedUser(), {navigation});
    int confirmed = 0;
    // The last two fields are the callbacks: confirming counts up a local variable held by
    // reference, and cancelling has none.
    CoachPopupLogic::Context context{"Start a new course?", "Yes", "No", true, [&] { ++confirmed; }, nullptr};
    coach.run(CoachPopupLogic::GoToPopup(context));
    coach.run(CoachPopupLogic::HidePopup());

    // Taken for the reads below, since the interceptor may have written from another thread.
    std::lock_guard lock(*mutex);
    ASSERT_EQ(seen->size(), 2u);
    EXPECT_EQ((*seen)[0].kind, "show");
    EXPECT_EQ((*seen)[0].id, "coachPopup");
    EXPECT_FALSE((*seen)[0].animated);
    // The context travels as std::any, so the receiver must ask for exactly this type; any other
    // would throw. The copy taken out still counts in the same local variable.
    auto handed = std::any_cast<CoachPopupLogic::Context>((*seen)[0].context);
    EXPECT_EQ(handed.message, "Start a new course?");
    EXPECT_TRUE(handed.isDismissibleOnOutsideTap);
    handed.didConfirmClosure();
    EXPECT_EQ(confirmed, 1);
    // A missing callback arrives empty, so whoever receives the context has to test it before
    // calling.
    EXPECT_FALSE(handed.didCancelClosure);
    EXPECT_EQ((*seen)[1].kind, "hide");
    EXPECT_EQ((*seen)[1].id, "coachPopup");
    EXPECT_FALSE((*seen)[1].animated);
    // Hiding needs nothing but the route's id.
    EXPECT_FALSE((*seen)[1].context.has_value());
}
