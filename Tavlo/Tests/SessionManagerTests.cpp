/*
 * Checks how the session manager opens, stores, counts and ends sessions, and how a start reports
 * a session that an earlier run left open. Listener signals and direct calls drive the manager;
 * the results are read from the recorded events, the user defaults and, where one is given, the
 * counter file. Time is split in two: a clock value supplies dates and a test scheduler runs the
 * repeating one-second work, so a test can move them together or apart. The last part tests the
 * counter file by itself, with damaged files and repeated mappings.
 */
#include "Tavlo/Sources/Core/SessionManager/SessionManager.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>

using Mornel::JSONValue;
using namespace Tavlo::Tavlo;

namespace {
// Runs everything on a test scheduler and counts the runs of repeating work.
class CountingScheduler final : public Oclund::Scheduler {
public:
    explicit CountingScheduler(std::shared_ptr<Oclund::TestScheduler> inner) : inner_(std::move(inner)) {}
    int repeatedRuns = 0;

    Oclund::DispatchTime now() override { return inner_->now(); }
    void schedule(Oclund::Action action) override { inner_->schedule(std::move(action)); }
    void schedule(Oclund::DispatchTimeInterval after, Oclund::Action action) override {
        inner_->schedule(after, std::move(action));
    }
    Oclund::CancelOperation schedule(Oclund::DispatchTimeInterval after, Oclund::DispatchTimeInterval interval,
                                     Oclund::RepeatingAction action) override {
        // Wraps the action so that each run is counted before it is passed on; a run that cancels
        // itself therefore still counts. The wrapper holds a plain this pointer, so the counting
        // scheduler must live as long as the repeating work, which the fixture's shared pointer
        // sees to.
        return inner_->schedule(after, interval, [this, action = std::move(action)](const Oclund::CancelOperation& cancel) {
            ++repeatedRuns;
            action(cancel);
        });
    }

private:
    std::shared_ptr<Oclund::TestScheduler> inner_;
};

// One fixture stands for one installation. Replacing its manager and calling start again plays the
// next run of the app over the same stored values.
struct SessionFixture {
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<CountingScheduler> counting = std::make_shared<CountingScheduler>(scheduler);
    std::shared_ptr<Stovra::KVStorage> kv = TavloTesting::freshKVStorage();
    std::shared_ptr<TavloTesting::RecordingEventManager> events = std::make_shared<TavloTesting::RecordingEventManager>();
    std::shared_ptr<std::atomic<bool>> background = std::make_shared<std::atomic<bool>>(false);
    // Held by shared pointer so that the time provider copies the pointer and sees each later
    // change to the value. The background flag is shared in the same way.
    std::shared_ptr<double> clock = std::make_shared<double>(1000);
    SessionListener::ManualSessionListener manual = SessionListener::manual();
    std::shared_ptr<SessionManagerImpl> manager = std::make_shared<SessionManagerImpl>();
    // Where ticks go; none: the user defaults.
    std::shared_ptr<SessionCounter> sessionCounter;

    SessionFixture() {
        // Cases within one test share the sandbox's user defaults.
        kv->remove(SessionManagerImpl::lastSessionKVKey);
        kv->remove(SessionManagerImpl::lastForegroundSessionKVKey);
        kv->remove(SessionManagerImpl::lastCounterKVKey);
    }

    // With automatic set to false, the change is made on a copy of the listener's witness. The
    // copy still receives the manual triggers, so sessions then open and close by signal alone.
    void start(bool automatic = true) {
        auto listener = manual.witness;
        listener.disableAutomaticSession = !automatic;
        auto flag = background;
        auto now = clock;
        manager->start({Tavlo::BackgroundChecker{[flag] { return flag->load(); }}, events, false, kv, counting,
                        Oclund::TimeProvider::make([now] { return Foundation::Date::timeIntervalSinceReferenceDate(*now); },
                                                   [] { return Foundation::Calendar::current(); }),
                        [] { return Foundation::UUID(); }, listener, sessionCounter});
    }
    // Moves the clock before the scheduler, so every repeating run inside one advance already sees
    // the final time. Tests that change the clock directly skip the scheduler, and then no counter
    // tick happens.
    void tick(int seconds) {
        *clock += seconds;
        scheduler->advance(Dispatch::DispatchTimeInterval::seconds(seconds));
    }
    // Decodes the stored value anew on each call, so it shows what a next run would find and not
    // what the manager holds in memory.
    std::optional<Session> stored(const Stovra::KVStorageKey<Session>& key) const {
        return kv->get(key, Foundation::JSONDecoder());
    }
    std::optional<double> counter() const { return kv->get(SessionManagerImpl::lastCounterKVKey); }
    // Also checks the kind of event: std::get throws if the event at this index is a start, and
    // at() throws if there is no such event.
    const SessionEndPayload& end(std::size_t index) const { return std::get<SessionEndPayload>(events->sessions.at(index).payload); }
    const SessionStartPayload& startEvent(std::size_t index) const {
        return std::get<SessionStartPayload>(events->sessions.at(index).payload);
    }
};

// Makes the record an earlier run would leave behind, started at 500, well before the fixture's
// clock at 1000. Without an end date it counts as a session that never ended.
Session openSession(std::optional<Foundation::Date> endDate) {
    Session session;
    session.startDate = Foundation::Date::timeIntervalSinceReferenceDate(500);
    session.endDate = endDate;
    session.sessionData = {{"k", JSONValue("v")}};
    return session;
}
} // namespace

TEST(SessionManager, FirstStartInTheForegroundOpensASessionAndCountsSeconds) {
    SessionFixture f;
    f.start();
    ASSERT_EQ(f.events->sessions.size(), 1u);
    auto session = f.stored(SessionManagerImpl::lastSessionKVKey);
    ASSERT_TRUE(session);
    EXPECT_EQ(f.startEvent(0).id, session->id);
    EXPECT_EQ(f.stored(SessionManagerImpl::lastForegroundSessionKVKey), session);
    // The counter is written as 0 when the session opens, before any tick. A run that dies within
    // its first second thus still leaves a number behind.
    EXPECT_EQ(f.counter(), 0.0);
    f.tick(1);
    f.tick(1);
    f.tick(1);
    EXPECT_EQ(f.counter(), 3.0);
}

TEST(SessionManager, EndSignalReportsANormalEndAndKeepsTheLastForegroundSession) {
    SessionFixture f;
    f.start();
    f.manager->addSessionData(JSONValue(1), "K");
    auto session = *f.stored(SessionManagerImpl::lastSessionKVKey);
    *f.clock += 42;
    // The clock moved from 1000 to 1042 without the scheduler, so the stored counter is still 0
    // here. The reported 42 must therefore come from the dates; the counter matters only for a
    // session that was never ended.
    f.manual.triggerSessionEnd();
    ASSERT_EQ(f.events->sessions.size(), 2u);
    EXPECT_FALSE(f.end(1).crashed);
    EXPECT_EQ(f.end(1).duration, 42);
    EXPECT_EQ(f.end(1).sessionStartId, session.id);
    EXPECT_EQ(f.end(1).sessionData.at("K"), JSONValue(1));
    EXPECT_FALSE(f.stored(SessionManagerImpl::lastSessionKVKey));
    EXPECT_FALSE(f.counter());
    // The open session and its counter are removed at the end, but the last foreground session
    // stays readable through its own key.
    EXPECT_EQ(f.manager->lastForegroundSession().id, session.id);
    f.tick(5);
    EXPECT_FALSE(f.counter()) << "the timer stops at the end";
}

TEST(SessionManager, ReportsASessionLeftOpenByAnEarlierRun) {
    struct Case {
        std::optional<double> counter;
        std::optional<Foundation::Date> endDate;
        bool crashed;
        double duration;
    };
    // With no end date the session counts as crashed and its duration is the counter's 7, or -1
    // when there is no counter. With an end date of 530 it ended normally: the duration is 530 -
    // 500 = 30, and the counter's 7 is ignored. In no case is the time up to the present clock
    // (1000 - 500) used.
    for (const auto& c : std::initializer_list<Case>{{7, std::nullopt, true, 7},
                                                     {std::nullopt, std::nullopt, true, -1},
                                                     {7, Foundation::Date::timeIntervalSinceReferenceDate(530), false, 30}}) {
        SessionFixture f;
        auto session = openSession(c.endDate);
        f.kv->set(session, SessionManagerImpl::lastSessionKVKey, Foundation::JSONEncoder());
        if (c.counter) f.kv->set(*c.counter, SessionManagerImpl::lastCounterKVKey);
        f.start();
        // The end of the old session comes first, then the start of a new one with another id: a
        // session left open is reported, not resumed.
        ASSERT_EQ(f.events->sessions.size(), 2u);
        EXPECT_EQ(f.end(0).crashed, c.crashed);
        EXPECT_EQ(f.end(0).duration, c.duration);
        EXPECT_EQ(f.end(0).sessionStartId, session.id);
        EXPECT_EQ(f.end(0).sessionData, session.sessionData);
        EXPECT_NE(f.startEvent(1).id, session.id);
    }
}

// A stored value that is not a readable session is no open session: nothing
// is reported for it, and the session opened at start takes its place.
TEST(SessionManager, AnUnreadableStoredSessionIsNoOpenSession) {
    auto text = [](const std::string& s) {
        return Foundation::PropertyListValue(Foundation::Data(std::vector<std::uint8_t>(s.begin(), s.end())));
    };
    // The start date is passed as a fragment with its own trailing comma, so an empty fragment
    // still gives valid JSON. The case then fails for the missing field and not for broken syntax.
    auto record = [&](const std::string& startDate) {
        return text(R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF",)" + startDate +
                    R"("session_data":{},"is_crashed":false,"duration":0})");
    };
    struct Case {
        const char* name;
        Foundation::PropertyListValue stored;
        bool readable;
    };
    for (const auto& c : std::initializer_list<Case>{{"a whole record (reported crashed)", record(R"("start_date":5,)"), true},
                                                     {"a text, not data", Foundation::PropertyListValue("{}"), false},
                                                     {"data that is not JSON", text("not json"), false},
                                                     {"no start date", record(""), false},
                                                     {"a start date of the wrong type", record(R"("start_date":"5",)"), false}}) {
        SessionFixture f;
        // Set in every case, so the check for 0 at the end proves that the new session resets a
        // counter left over from a record that could not be read. In the readable case the same 9
        // becomes the crashed session's duration.
        f.kv->set(9.0, SessionManagerImpl::lastCounterKVKey);
        // Stores the raw value without an encoder, which is how a text or broken data can end up
        // under a key meant for sessions.
        f.kv->unsafeSet(c.stored, SessionManagerImpl::lastSessionKVKey);
        f.start();
        ASSERT_EQ(f.events->sessions.size(), c.readable ? 2u : 1u) << c.name;
        if (c.readable) {
            EXPECT_EQ(f.end(0).duration, 9.0) << c.name;
        }
        // The start is the last event whether or not an end was reported before it, so counting
        // from the back fits both outcomes.
        const auto& opened = f.startEvent(f.events->sessions.size() - 1);
        EXPECT_EQ(f.stored(SessionManagerImpl::lastSessionKVKey)->id, opened.id) << c.name;
        EXPECT_EQ(f.counter(), 0.0) << c.name;
    }
}

// Expects start, end, start. The open session gets a normal end first, so two starts never follow
// each other without an end between them and the first session is not taken for a crash.
TEST(SessionManager, StartSignalEndsAnOpenSessionFirst) {
    SessionFixture f;
    f.start();
    auto first = f.startEvent(0).id;
    f.manual.triggerSessionStart();
    ASSERT_EQ(f.events->sessions.size(), 3u);
    EXPECT_EQ(f.end(1).sessionStartId, first);
    EXPECT_FALSE(f.end(1).crashed);
    EXPECT_NE(f.startEvent(2).id, first);
}

TEST(SessionManager, BackgroundStartReportsNothingAndStoresNothing) {
    SessionFixture f;
    f.background->store(true);
    f.start();
    EXPECT_TRUE(f.events->sessions.empty());
    // Each read makes a different session because in the background none is kept. Reading alone
    // must neither store nor report anything.
    EXPECT_NE(f.manager->currentSession().id, f.manager->currentSession().id);
    EXPECT_FALSE(f.stored(SessionManagerImpl::lastSessionKVKey));
    // Adding data does need a session to hold it, so one is now stored, still without a start
    // event. When it ends, the end event is the first and only one reported, and it carries the
    // data.
    f.manager->addSessionData(JSONValue(1), "K");
    EXPECT_TRUE(f.stored(SessionManagerImpl::lastSessionKVKey));
    EXPECT_TRUE(f.events->sessions.empty());
    f.manual.triggerSessionEnd();
    ASSERT_EQ(f.events->sessions.size(), 1u);
    EXPECT_EQ(f.end(0).sessionData.at("K"), JSONValue(1));
}

TEST(SessionManager, ManualListenerDrivesSessionsAlone) {
    SessionFixture f;
    f.start(false);
    EXPECT_TRUE(f.events->sessions.empty());
    f.manual.triggerSessionStart();
    ASSERT_EQ(f.events->sessions.size(), 1u);
    f.manual.triggerSessionEnd();
    ASSERT_EQ(f.events->sessions.size(), 2u);
    EXPECT_EQ(f.end(1).sessionStartId, f.startEvent(0).id);
}

TEST(SessionManager, ReadingWithoutAnOpenSessionStartsOneOnce) {
    SessionFixture f;
    f.start();
    f.manual.triggerSessionEnd();
    auto before = f.events->sessions.size();
    // After start, reading with no open session opens one and reports it. The second read returns
    // the same id and adds no event, so callers may read as often as they like.
    auto first = f.manager->currentSession();
    EXPECT_EQ(f.events->sessions.size(), before + 1);
    EXPECT_EQ(f.manager->currentSession().id, first.id);
    EXPECT_EQ(f.events->sessions.size(), before + 1);
}

TEST(SessionManager, SessionDataChanges) {
    SessionFixture f;
    f.start();
    f.manager->updateSessionData({{"a", JSONValue(1)}, {"b", JSONValue(2)}});
    // Updates merge key by key: a changes from 1 to 3 and b stays until it is removed. Removing an
    // absent key changes nothing. The stored last foreground session must follow each change as
    // well as the open one.
    f.manager->updateSessionData({{"a", JSONValue(3)}});
    f.manager->removeSessionData("absent");
    f.manager->removeSessionData("b");
    EXPECT_EQ(f.manager->currentSession().sessionData, (JSONDictionary{{"a", JSONValue(3)}}));
    EXPECT_EQ(f.stored(SessionManagerImpl::lastForegroundSessionKVKey)->sessionData, (JSONDictionary{{"a", JSONValue(3)}}));
}

TEST(SessionManager, OneTimerRunsAfterAStartSignalInTheBackground) {
    SessionFixture f;
    f.background->store(true);
    f.start();
    f.manual.triggerSessionStart();
    auto session = *f.stored(SessionManagerImpl::lastSessionKVKey);
    // Start in the background opens no session, and the signal then opens one. Two seconds must
    // give exactly 2 runs; a second timer started by mistake would give 4, even if the counter
    // still looked right.
    f.tick(2);
    EXPECT_EQ(f.counting->repeatedRuns, 2) << "one tick a second";
    EXPECT_EQ(f.counter(), 2.0);
    EXPECT_EQ(f.stored(SessionManagerImpl::lastSessionKVKey)->id, session.id);
    f.manual.triggerSessionEnd();
    f.tick(3);
    EXPECT_EQ(f.counting->repeatedRuns, 2) << "no timer after the end";
}

// A run that dies leaves the seconds of its last tick in the counter file,
// and the next start reads them from there; the ticks themselves change no
// user default, so they write no settings file.
TEST(SessionManager, TicksGoToTheCounterFileAndTheNextStartReportsTheLastOne) {
    // The default path is shared with other users of the counter, so a file left there is removed
    // first.
    const auto path = SessionCounter::defaultPath();
    std::filesystem::remove(path);
    SessionFixture f;
    f.sessionCounter = SessionCounter::mapped(path);
    ASSERT_TRUE(f.sessionCounter);
    f.start();
    const auto crashedId = f.startEvent(0).id;
    f.tick(1);
    f.tick(1);
    f.tick(5);
    EXPECT_EQ(f.counter(), 0.0) << "the user default keeps the start's 0";
    // The ticks add up to 1 + 1 + 5 = 7, found under the id of the session that was open.
    EXPECT_EQ(f.sessionCounter->seconds(crashedId), 7.0);

    // The run stops here without reporting an end; the next one maps the file again.
    f.manager = std::make_shared<SessionManagerImpl>();
    f.sessionCounter = SessionCounter::mapped(path);
    // Cleared so that index 0 is the first event of the second run.
    f.events->sessions.clear();
    f.start();
    ASSERT_EQ(f.events->sessions.size(), 2u);
    EXPECT_EQ(f.end(0).sessionStartId, crashedId);
    EXPECT_TRUE(f.end(0).crashed);
    EXPECT_EQ(f.end(0).duration, 7.0);
    const auto opened = f.startEvent(1).id;
    // The counter holds one session at a time: opening the new one writes 0 under its id, and the
    // crashed session's 7, already reported, can no longer be found.
    EXPECT_EQ(f.sessionCounter->seconds(opened), 0.0);
    EXPECT_FALSE(f.sessionCounter->seconds(crashedId));

    // A normal end leaves nothing to read, and a session the counter does not
    // hold takes the user default's number, as before the counter.
    f.manual.triggerSessionEnd();
    EXPECT_FALSE(f.sessionCounter->seconds(opened));
    // Building this fixture removes the session keys again, so the session and the 4 set below are
    // all it starts from. The file has nothing for this session's id, which forces the fall back
    // to the user default.
    SessionFixture third;
    third.sessionCounter = SessionCounter::mapped(path);
    auto session = openSession(std::nullopt);
    third.kv->set(session, SessionManagerImpl::lastSessionKVKey, Foundation::JSONEncoder());
    third.kv->set(4.0, SessionManagerImpl::lastCounterKVKey);
    third.start();
    ASSERT_EQ(third.events->sessions.size(), 2u);
    EXPECT_EQ(third.end(0).duration, 4.0);
}

TEST(SessionCounter, HoldsOneSessionsSecondsAndReadsBackOnlyWhatItWrote) {
    // ZAVE_HOME must be set when this runs, since std::getenv gives null for a missing variable
    // and no path can be built from that.
    const auto folder = std::filesystem::path(std::getenv("ZAVE_HOME")) / "counter-cases";
    const Foundation::UUID one, two;
    struct Case {
        const char* name;
        std::string fileBefore;  // written before mapping; "-": no file
        std::optional<double> oneReads;
    };
    // None of these files may yield a number, yet each must still be usable for writing. The last
    // one holds 18 bytes: eight fixed characters and the first ten of the very id asked for, so a
    // partial match must not pass as a record.
    for (const auto& c : std::initializer_list<Case>{{"no file", "-", std::nullopt},
                                                     {"empty file", "", std::nullopt},
                                                     {"a file of something else", std::string(200, 'x'), std::nullopt},
                                                     {"a file cut short", "ZTSCNT01" + one.uuidString().substr(0, 10), std::nullopt}}) {
        const auto path = folder / c.name;
        std::filesystem::create_directories(folder);
        // The stream is a temporary, destroyed at the end of the statement, so the bytes are
        // written and the file closed before it is mapped. An empty string still creates a file,
        // which is why "-" marks the case without one.
        if (c.fileBefore != "-") std::ofstream(path, std::ios::binary) << c.fileBefore;
        auto counter = SessionCounter::mapped(path);
        ASSERT_TRUE(counter) << c.name;
        EXPECT_EQ(counter->seconds(one), c.oneReads) << c.name;
        counter->set(one, 12.5);
        EXPECT_EQ(counter->seconds(one), 12.5) << c.name;
        EXPECT_FALSE(counter->seconds(two)) << c.name;
        // Another mapping of the file (as the next process makes) reads it.
        EXPECT_EQ(SessionCounter::mapped(path)->seconds(one), 12.5) << c.name;
        // Writing a second id replaces the first instead of adding to it, and clear then leaves
        // neither. The original mapping stays open throughout, so its changes must be visible to a
        // new mapping without closing it.
        counter->set(two, 3);
        EXPECT_FALSE(counter->seconds(one)) << c.name;
        EXPECT_EQ(SessionCounter::mapped(path)->seconds(two), 3.0) << c.name;
        counter->clear();
        EXPECT_FALSE(SessionCounter::mapped(path)->seconds(two)) << c.name;
    }
    // A folder where the file should be: no counter (ticks then go to the user defaults).
    std::filesystem::create_directories(folder / "a folder");
    EXPECT_FALSE(SessionCounter::mapped(folder / "a folder"));
}

// Once started, reading the session may open one; before start there are no dependencies to open
// it with, so the same call stops the program with a message.
TEST(SessionManagerDeathTest, UseBeforeStartStops) {
    ZAVE_EXPECT_FATAL(std::make_shared<SessionManagerImpl>()->currentSession(), "Call start before using the SessionManager");
}
