/*
 * Drives an observer interceptor through store start, state changes and posted notifications, and
 * checks that the right actions are dispatched, then checks how a dispatchable type names, matches
 * and builds actions. The fixture actions leave distinct integers in the counter's log, so a test
 * can read from it which actions ran and in what order. State updates are applied on the main
 * queue, so the tests pump it before they read the log.
 */
#include "Platform/Vornic/DispatchableType.hpp"
#include "Platform/Vornic/ObserverInterceptor.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Platform/Vornic/Tests/StoreTestSupport.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <atomic>
#include <string>

using namespace VornicTests;

namespace {


// On-start actions that append a marker: 1000 then 2000.
struct StartA : Vornic::StateUpdater<Counter>, Vornic::OnStartObserverDispatchable {
    void updateState(Counter& state) const override { state.log.push_back(1000); }
};
struct StartB : Vornic::SideEffect<Counter, Dependencies>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>& context) const override {
        // The wait holds this side effect open until 2000 is in the log. The update is applied on
        // the main queue, so the wait ends only while the test pumps that queue.
        return context.dispatch(Append(2000)).wait();
    }
};

// Made from a state change: records the totals it was made from as old * 10000 + new.
struct NoteChange : Vornic::StateUpdater<Counter>, Vornic::StateObserverDispatchable {
    // Both casts are unchecked, so this action may be made only from the states of a Counter
    // store.
    NoteChange(const Vornic::AnyState& oldState, const Vornic::AnyState& newState)
        : oldTotal(static_cast<const Counter&>(*oldState).total), newTotal(static_cast<const Counter&>(*newState).total) {}
    int oldTotal;
    int newTotal;
    // A change from 4 to 7 is logged as -(4 * 10000 + 7) = -40007. The minus sign sets notes apart
    // from the added numbers, which are not negative here. The total stays as it is, so the change
    // made by a note itself (7 to 7) meets neither rule of the test and sets off no further note.
    void updateState(Counter& state) const override { state.log.push_back(-(oldTotal * 10000 + newTotal)); }
};

// A side effect that only reads.
struct Touch : Vornic::SideEffect<Counter, Dependencies> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::SideEffectContext<Counter, Dependencies>&) const override {
        return {};
    }
};

namespace Outer {
// These types exist for their names: one is nested two structs deep, the other takes a template
// argument.
struct Inner {
    struct Nested : Vornic::StateUpdater<Counter> {
        void updateState(Counter&) const override {}
    };
};
template <class T>
struct Generic : Vornic::StateUpdater<Counter> {
    void updateState(Counter&) const override {}
};
} // namespace Outer

// Counts actions built from a notification. Only that constructor raises it, so copies of an
// action do not count.
std::atomic<int> notedMade{0};

// Made from a notification: appends the value it carries.
struct Noted : Vornic::StateUpdater<Counter>, Vornic::NotificationObserverDispatchable {
    // The notification must carry an int under "value"; std::any_cast throws on another type.
    explicit Noted(const Foundation::Notification& notification)
        : value(std::any_cast<int>(notification.userInfo.at("value"))) {
        ++notedMade;
    }
    int value;
    void updateState(Counter& state) const override { state.log.push_back(value); }
};
// Inherits the constructor, so its instances raise notedMade too. The doubled value tells its
// entry from that of Noted: a 3 gives 3 and then 6.
struct NotedTwice : Noted {
    using Noted::Noted;
    void updateState(Counter& state) const override { state.log.push_back(value * 2); }
};

// Unchecked cast: the state must be a Counter.
int totalOf(const Vornic::AnyState& state) { return static_cast<const Counter&>(*state).total; }

} // namespace

TEST(ObserverInterceptor, OnStartActionsGoOutOnceInOrderAfterTheFirstState) {
    Foundation::NotificationCenter center;
    Vornic::ObserverInterceptor observers({Vornic::ObserverInterceptor::Observation::onStart(
                                              {Vornic::DispatchableType::of<StartA>(), Vornic::DispatchableType::of<StartB>()})},
                                          center);
    Counter initial;
    initial.log = {1};
    auto store = makeStore({observers.interceptor()}, initial);
    // Three entries are the initial 1 and the two markers. The second marker comes from a side
    // effect, so one drain of the queue might be too early; pumping goes on until it has arrived.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->getState()->log.size() == 3; }));
    EXPECT_EQ(store->getState()->log, (std::vector<int>{1, 1000, 2000}));
    ASSERT_TRUE(settles(store->dispatch(Append(5))));
    EXPECT_EQ(store->getState()->log, (std::vector<int>{1, 1000, 2000, 5})) << "nothing more on later dispatches";
}

TEST(ObserverInterceptor, StateChangeRulesFireWhenTheirConditionHolds) {
    // Fires when the total crosses 10 (old below, new at or above), and on every
    // update that adds exactly 3.
    using Observation = Vornic::ObserverInterceptor::Observation;
    Foundation::NotificationCenter center;
    // Both rules make the same action, so a log entry shows which totals a rule saw, and the steps
    // are chosen so that at most one rule holds at a time.
    Vornic::ObserverInterceptor observers({
        Observation::onStateChange([](const auto& o, const auto& n) { return totalOf(o) < 10 && totalOf(n) >= 10; },
                                   {Vornic::DispatchableType::of<NoteChange>()}),
        Observation::onStateChange([](const auto& o, const auto& n) { return totalOf(n) - totalOf(o) == 3; },
                                   {Vornic::DispatchableType::of<NoteChange>()}),
    }, center);
    auto store = makeStore({observers.interceptor()});
    struct Step {
        int add;
        std::vector<int> notes;  // what the rules add to the log after it
    };
    // The notes follow the encoding in NoteChange: 7 to 12 adds 5, so only the crossing rule
    // holds, and it gives -(70000 + 12) = -70012.
    const Step steps[] = {
        {4, {}},           // 0 -> 4
        {3, {-40007}},     // 4 -> 7: adds 3
        {5, {-70012}},     // 7 -> 12: crosses 10
        {3, {-120015}},    // 12 -> 15: adds 3, already above 10
        {0, {}},           // no change
    };
    std::vector<int> expected;
    for (const auto& step : steps) {
        ASSERT_TRUE(settles(store->dispatch(Append(step.add))));
        ASSERT_TRUE(settles(store->dispatch(Touch())));  // side effects never fire the rules
        // Notes are dispatches of their own, which the two promises above do not cover. They have
        // to be applied before the log is compared.
        TestSupport::drainMainQueue();
        expected.push_back(step.add);
        // The expectation grows with the steps, so a late or repeated note also fails a later
        // step. After the second step it is 4, 3, -40007.
        expected.insert(expected.end(), step.notes.begin(), step.notes.end());
        EXPECT_EQ(store->getState()->log, expected) << "after adding " << step.add;
    }
}

TEST(ObserverInterceptor, NotificationRulesDispatchForTheirNameOnlyWhileTheStoreLives) {
    using Observation = Vornic::ObserverInterceptor::Observation;
    Foundation::NotificationCenter center;
    Vornic::ObserverInterceptor observers(
        {Observation::onNotification("ping", {Vornic::DispatchableType::of<Noted>(), Vornic::DispatchableType::of<NotedTwice>()})},
        center);
    auto store = makeStore({observers.interceptor()});
    // Each "ping" makes one action per listed type, in list order: 3 gives 3 and 6, 4 gives 4 and
    // 8. The 5 goes out under a name with no rule and must leave no entry.
    center.post("ping", nullptr, {{"value", std::any(3)}});
    center.post("other", nullptr, {{"value", std::any(5)}});
    center.post("ping", nullptr, {{"value", std::any(4)}});
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->getState()->log.size() == 4; }));
    // Waiting for four entries would miss a fifth that is still queued, so the queue is emptied
    // before the comparison.
    TestSupport::drainMainQueue();
    EXPECT_EQ(store->getState()->log, (std::vector<int>{3, 6, 4, 8}));

    // Once the store is gone there is no log to read, so the test compares how many actions were
    // built. An unchanged count shows that the last post did not even make one.
    const int made = notedMade;
    store.reset();
    center.post("ping", nullptr, {{"value", std::any(9)}});
    EXPECT_EQ(notedMade, made) << "the store's observers left with it";
}

TEST(ObserverInterceptor, TypesThatDoNotAdoptTheRuleStopTheProgram) {
    // The check happens while the rule is being built, before any store exists, and the message
    // gives the full type name and the missing interface.
    ZAVE_EXPECT_FATAL(Vornic::ObserverInterceptor::Observation::onStart({Vornic::DispatchableType::of<Append>()}),
                      "VornicTests.Append is not an OnStartObserverDispatchable");
    // StartA adopts the on-start interface only, so it is refused here and in the notification
    // rule below.
    ZAVE_EXPECT_FATAL(Vornic::ObserverInterceptor::Observation::onStateChange(
                          [](const auto&, const auto&) { return true; }, {Vornic::DispatchableType::of<StartA>()}),
                      "(anonymous namespace).StartA is not a StateObserverDispatchable");
    ZAVE_EXPECT_FATAL(Vornic::ObserverInterceptor::Observation::onNotification("ping", {Vornic::DispatchableType::of<StartA>()}),
                      "(anonymous namespace).StartA is not a NotificationObserverDispatchable");
}

// Names are written with dots, keep "(anonymous namespace)" as a part and spell out template
// arguments in full. The type and an instance of it have to agree on the text.
TEST(DispatchableType, FullTypeNamesAreStableAndMatchTheActionsOwn) {
    struct Case {
        Vornic::DispatchableType type;
        // Held through the base class, so the name has to come from the object and not from the
        // static type.
        std::shared_ptr<const Vornic::Dispatchable> action;
        const char* name;
    };
    const Case cases[] = {
        {Vornic::DispatchableType::of<Append>(), std::make_shared<Append>(1), "VornicTests.Append"},
        {Vornic::DispatchableType::of<Outer::Inner::Nested>(), std::make_shared<Outer::Inner::Nested>(),
         "(anonymous namespace).Outer.Inner.Nested"},
        {Vornic::DispatchableType::of<Outer::Generic<Append>>(), std::make_shared<Outer::Generic<Append>>(),
         "(anonymous namespace).Outer.Generic<VornicTests.Append>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.type.name(), c.name);
        EXPECT_EQ(c.action->dispatchableTypeName(), c.name);
        EXPECT_TRUE(c.type.matches(*c.action));
    }
    EXPECT_FALSE(Vornic::DispatchableType::of<Append>().matches(Outer::Inner::Nested()));
    EXPECT_FALSE(Vornic::DispatchableType::of<Append>() == Vornic::DispatchableType::of<StartA>());
}

TEST(DispatchableType, MakesFreshActionsOfItsType) {
    auto onStart = Vornic::DispatchableType::of<StartA>().makeOnStart();
    // The maker returns a general pointer; the cast proves that the object behind it is a StartA.
    EXPECT_NE(dynamic_cast<const StartA*>(onStart.get()), nullptr);
    Counter before;
    before.total = 2;
    Counter after;
    after.total = 9;
    // The old state goes first. The totals 2 and 9 differ, so swapped arguments would show in the
    // two checks below.
    auto made = Vornic::DispatchableType::of<NoteChange>().makeForStateChange(std::make_shared<Counter>(before),
                                                                               std::make_shared<Counter>(after));
    auto note = std::dynamic_pointer_cast<const NoteChange>(made);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->oldTotal, 2);
    EXPECT_EQ(note->newTotal, 9);
}
