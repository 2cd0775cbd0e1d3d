/*
 * Drives EventStorageImpl with hand-moved time and a hand-run queue, so that each write to disk
 * happens at a known point. Inserting, removing, a session end and a timer tick put work on the
 * test queue, draining runs it, and the assertions then compare the list in memory, the file on
 * disk and the monitoring reports. The file path is static, so two fixtures in one test see the
 * same file, which is how a second launch is played. Whatever a test wants loaded must be on disk
 * or in the user defaults before it calls start.
 */
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/System/FileManager.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <limits>

using namespace Tavlo::Tavlo;

namespace {
// Holds the storage together with everything it depends on, so a test can move time, run queued
// work, end a session or go to the background at a chosen moment. Once started, the monitoring
// closure points at this object, so a fixture must stay where it is.
struct Fixture {
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<Oclund::TestQueue> queue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Stovra::KVStorage> kv = TavloTesting::freshKVStorage();
    SessionListener::ManualSessionListener listener = SessionListener::manual();
    // Shared with the closure given to the storage, so flipping it after start changes what the
    // storage sees at its next check.
    std::shared_ptr<std::atomic<bool>> background = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<EventStorageImpl> storage = std::make_shared<EventStorageImpl>();

    // Reports in order of arrival; tests check the size before indexing, because an unexpected
    // extra report is a failure too.
    std::vector<Tavlo::MonitoringEvent> monitored;

    // Kept apart from construction so a test can first plant a file or a user defaults entry.
    // Tests read the loaded list and its reports right after this call, without a drain between.
    void start() {
        auto flag = background;
        storage->start({Tavlo::BackgroundChecker{[flag] { return flag->load(); }}, scheduler, queue, kv, listener.witness,
                        Tavlo::MonitoringClient{[this](const Tavlo::MonitoringEvent& event) { monitored.push_back(event); }}});
    }
    // Checks the queue again after each piece of work, so work queued by earlier work runs as
    // well. Nothing moves the scheduler here; a tick needs advance first and a drain after it.
    void drain() {
        while (!queue->isEmpty()) queue->executeNext();
    }
    // The file that holds the list.
    std::optional<Foundation::Data> entry() const {
        // Reads the disk on each call and gives none when there is no file, which lets a test tell
        // an unwritten list from an empty one.
        auto bytes =
            Foundation::FileManager::defaultManager().contents(EventStorageImpl::defaultPendingEventsFile().string());
        return bytes ? std::optional(*bytes) : std::nullopt;
    }
    // The list as an earlier version kept it, in the user defaults.
    std::optional<Foundation::PropertyListValue> entryInDefaults() const {
        return kv->userDefaults()->objectForKey("ZoKVStoragetavlo_pending_events");
    }
    // The ids on disk in list order. A missing file and one that does not decode both give an
    // empty result, so tests about a file being absent ask entry() instead.
    std::vector<std::string> storedIds() const {
        std::vector<std::string> ids;
        auto bytes = entry();
        if (!bytes) return ids;
        // Kept in a variable: a range over `*` of the temporary would outlive it.
        const auto events = Foundation::JSONDecoder().decode<std::vector<StoredEvent>>(*bytes);
        if (!events) return ids;
        for (const auto& event : *events) ids.push_back(event.id);
        return ids;
    }
};
using Ids = std::vector<std::string>;
} // namespace

// Nothing reaches the disk at 0 or 9 seconds; at 9 + 1 = 10 the tick finds a changed list and
// writes it. The tick at 20 seconds finds no change and must leave the disk alone.
TEST(EventStorage, WritesAtTheTenSecondTickOnlyWhenChanged) {
    Fixture f;
    f.start();
    EXPECT_TRUE(f.storage->pendingEvents().empty());
    for (auto id : {"a", "b", "c"}) f.storage->insert(TavloTesting::sampleEvent(id));
    f.drain();
    // Draining has applied the three insertions to the list in memory, but in the foreground that
    // alone writes no file.
    EXPECT_FALSE(f.entry());
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(9));
    f.drain();
    EXPECT_FALSE(f.entry());
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(1));
    f.drain();
    EXPECT_EQ(f.storedIds(), (Ids{"a", "b", "c"}));
    EXPECT_FALSE(f.storage->isDirty());
    // With the file gone, a needless second write would show itself by bringing it back.
    std::filesystem::remove(EventStorageImpl::defaultPendingEventsFile());
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(10));
    // Checked before any drain: a tick over an unchanged list does not even queue work.
    EXPECT_TRUE(f.queue->isEmpty());
    EXPECT_FALSE(f.entry());
}

TEST(EventStorage, WritesAtOnceInTheBackgroundAndAtEverySessionEnd) {
    Fixture f;
    f.start();
    f.listener.triggerSessionEnd();
    f.drain();
    EXPECT_EQ(f.storedIds(), Ids{});
    // The scheduler never moves in this test and no further session ends, so "bg" can reach the
    // file only through the write that the insertion itself causes.
    f.background->store(true);
    f.storage->insert(TavloTesting::sampleEvent("bg"));
    f.drain();
    EXPECT_EQ(f.storedIds(), Ids{"bg"});
}

TEST(EventStorage, RemovesDeliveredEventsOnly) {
    Fixture f;
    f.start();
    for (auto id : {"a", "b", "c"}) f.storage->insert(TavloTesting::sampleEvent(id));
    f.drain();
    // Writes the three events and leaves the list unchanged since its last write, so the dirty
    // state checked below comes from the removal alone.
    f.listener.triggerSessionEnd();
    f.drain();
    // An id that is not in the list is passed over; it neither fails nor stops "b" from being
    // removed.
    f.storage->removeEvents({"b", "unknown"});
    f.drain();
    EXPECT_TRUE(f.storage->isDirty());
    Ids ids;
    for (const auto& event : f.storage->pendingEvents()) ids.push_back(event.id);
    EXPECT_EQ(ids, (Ids{"a", "c"}));
}

TEST(EventStorage, LoadsAnEarlierList) {
    Fixture f;
    f.start();
    f.storage->insert(TavloTesting::sampleEvent("kept"));
    f.drain();
    f.listener.triggerSessionEnd();
    f.drain();
    // Plays the next launch: a new storage over the file that the first one wrote.
    Fixture again;
    again.start();
    ASSERT_EQ(again.storage->pendingEvents().size(), 1u);
    // Compares the whole event and not just its id, so a field lost in encoding or decoding fails
    // here.
    EXPECT_EQ(again.storage->pendingEvents()[0], TavloTesting::sampleEvent("kept"));
    EXPECT_TRUE(again.monitored.empty());
}

// Loading is forgiving per event: an unreadable element is left out and counted while its
// neighbours stay in order. Only when the entry as a whole is no list of events does everything
// go, and then the report carries no count.
TEST(EventStorage, SetsAsideStoredEventsThatCannotBeReadAndKeepsTheOthers) {
    const std::string good = R"({"type":"UserAction","id":"G1","timestamp":1,"app":"q","user":{"info":{},"ids":{}},"data":{}})";
    const std::string good2 = R"({"type":"Favourites","id":"G2","timestamp":2,"app":"q","user":{"info":{},"ids":{}},"data":{}})";
    const std::string emptyType = R"({"type":"","id":"B1","timestamp":1,"app":"q","user":{"info":{},"ids":{}},"data":{}})";
    const std::string noUser = R"({"type":"Session","id":"B2","timestamp":1,"app":"q","data":{}})";
    // One stored entry and what should come of it. An absent text and an absent count mean
    // different things: the first picks a value of the wrong kind, the second expects a report
    // without counts.
    struct Case {
        const char* name;
        std::optional<std::string> stored; // none: an entry that is not data
        Ids kept;
        std::optional<long long> unreadable; // none: the whole entry is unreadable
    };
    // The last row traced: of three elements G1 is readable, while 5 is no object and B2 has no
    // user, so one is kept, two are unreadable and two reasons are given.
    const Case cases[] = {
        {"not JSON", "not json", {}, std::nullopt},
        {"not a list", R"({"events":[]})", {}, std::nullopt},
        {"not data", std::nullopt, {}, std::nullopt},
        {"one empty type among readable events", "[" + good + "," + emptyType + "," + good2 + "]", {"G1", "G2"}, 1},
        {"a number and an event without a user", "[" + good + ",5," + noUser + "]", {"G1"}, 2},
    };
    // Four rows run from both places and the "not data" row from the user defaults only, which
    // makes nine runs.
    for (const auto& c : cases)
        for (bool inFile : {false, true}) {
            // A file holds bytes and nothing else, so an entry of another kind can exist only in
            // the user defaults.
            if (inFile && !c.stored) continue;
            Fixture f;
            // The run before this one ended by writing the file, and a file takes precedence over
            // an entry in the user defaults, so both places are cleared first.
            std::filesystem::remove(EventStorageImpl::defaultPendingEventsFile());
            f.kv->userDefaults()->removeObjectForKey("ZoKVStoragetavlo_pending_events");
            if (inFile) {
                const auto path = EventStorageImpl::defaultPendingEventsFile();
                std::filesystem::create_directories(path.parent_path());
                // The unnamed stream closes at the end of the statement, so the bytes are on disk
                // before start reads them.
                std::ofstream(path, std::ios::binary) << *c.stored;
            } else {
                const auto value = c.stored ? Foundation::PropertyListValue(Foundation::Data::fromString(*c.stored))
                                            : Foundation::PropertyListValue(std::string("a text"));
                f.kv->userDefaults()->setObject(value, "ZoKVStoragetavlo_pending_events");
            }
            f.start();
            Ids ids;
            for (const auto& event : f.storage->pendingEvents()) ids.push_back(event.id);
            EXPECT_EQ(ids, c.kept) << c.name;
            // One report covers the whole load, however many elements were unreadable.
            ASSERT_EQ(f.monitored.size(), 1u) << c.name;
            const auto& report = f.monitored[0];
            EXPECT_EQ(report.categories, (std::vector<std::string>{"unreadable_pending_events"})) << c.name;
            if (c.unreadable) {
                EXPECT_EQ(report.info.at("unreadable_count"), Mornel::JSONValue(*c.unreadable)) << c.name;
                EXPECT_EQ(report.info.at("kept_count"), Mornel::JSONValue(static_cast<long long>(c.kept.size())))
                    << c.name;
                EXPECT_EQ(report.info.at("reasons").arrayValue()->size(), static_cast<std::size_t>(*c.unreadable))
                    << c.name;
            } else {
                EXPECT_FALSE(report.info.contains("unreadable_count")) << c.name;
            }
            // The next write keeps what could be read.
            f.listener.triggerSessionEnd();
            // Runs the write asked for by the session end; it replaces the bad entry with a list
            // that decodes.
            f.drain();
            EXPECT_EQ(f.storedIds(), c.kept) << c.name;
        }
}

// The insertion leaves an unwritten change behind, so a timer still alive would queue a write at
// one of the three ticks within 30 seconds.
TEST(EventStorage, DestroyingItStopsTheTimer) {
    Fixture f;
    f.start();
    f.storage->insert(TavloTesting::sampleEvent("a"));
    f.drain();
    f.storage.reset();
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(30));
    EXPECT_TRUE(f.queue->isEmpty());
}

// The oldest events make room for new ones. Ids run from 0 to the bound, one too many, so "0"
// goes; "x" and "y" then push out "1" and "2", which leaves "3" in front.
TEST(EventStorage, KeepsTheNewestEventsBeyondItsBoundAndReportsWhatItDrops) {
    Fixture f;
    f.start();
    const auto bound = EventStorageImpl::maximumPendingEvents;
    for (std::size_t i = 0; i < bound + 1; ++i) f.storage->insert(TavloTesting::sampleEvent(std::to_string(i)));
    f.drain();
    // The first drop is reported at once.
    ASSERT_EQ(f.monitored.size(), 1u);
    EXPECT_EQ(f.monitored[0].categories, (std::vector<std::string>{"pending_events_dropped"}));
    // Counts the drops since the last report, not all drops so far; the second report below
    // therefore says 2 and not 3.
    EXPECT_EQ(f.monitored[0].info.at("dropped_count"), Mornel::JSONValue(1LL));
    EXPECT_EQ(f.monitored[0].info.at("maximum_pending_events"), Mornel::JSONValue(static_cast<long long>(bound)));
    // Later drops are counted and reported together at the next tick.
    for (auto id : {"x", "y"}) f.storage->insert(TavloTesting::sampleEvent(id));
    f.drain();
    // The list has stayed at its bound since the first report, so these two drops wait for the
    // tick instead of sending a report each.
    EXPECT_EQ(f.monitored.size(), 1u);
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(10));
    f.drain();
    ASSERT_EQ(f.monitored.size(), 2u);
    EXPECT_EQ(f.monitored[1].info.at("dropped_count"), Mornel::JSONValue(2LL));
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(10));
    f.drain();
    EXPECT_EQ(f.monitored.size(), 2u) << "nothing dropped since: no report";

    auto events = f.storage->pendingEvents();
    ASSERT_EQ(events.size(), bound);
    EXPECT_EQ(events.front().id, "3");
    EXPECT_EQ(events.back().id, "y");

    // Back under the bound, the next drop is reported at once again.
    f.storage->removeEvents({"3"});
    f.drain();
    // Fills the place that "3" left: the list goes from one under the bound to exactly the bound,
    // and nothing is pushed out.
    f.storage->insert(TavloTesting::sampleEvent("z"));
    f.drain();
    EXPECT_EQ(f.monitored.size(), 2u) << "the list is at its bound again without a drop";
    // One event over the bound again, so "4", now the oldest, is dropped.
    f.storage->insert(TavloTesting::sampleEvent("w"));
    f.drain();
    ASSERT_EQ(f.monitored.size(), 3u);
    EXPECT_EQ(f.monitored[2].info.at("dropped_count"), Mornel::JSONValue(1LL));
}

TEST(EventStorageDeathTest, UseBeforeStartStops) {
    // The queue and the other dependencies arrive with start, so an insertion before it is a
    // programming error that stops the process instead of losing the event quietly.
    ZAVE_EXPECT_FATAL(std::make_shared<EventStorageImpl>()->insert(TavloTesting::sampleEvent("a")),
                      "Call start before using the EventStorage");
}

TEST(EventStorage, AnEventThatCannotBeEncodedIsDroppedReportedAndTheRestIsWritten) {
    Fixture f;
    f.start();
    // JSON has no form for NaN, which makes this value fail at encoding although the event can be
    // built and inserted.
    const Mornel::JSONValue nan(std::numeric_limits<double>::quiet_NaN());
    f.storage->insert(TavloTesting::sampleEvent("a"));
    // Put between two good events and nested two levels down, to show that the write goes on past
    // it and that the reported path leads to the exact member.
    f.storage->insert(TavloTesting::sampleEvent(
        "nan", {{"action_info", Mornel::JSONValue(Mornel::JSONValue::Object{{"ratio", nan}})}}));
    f.storage->insert(TavloTesting::sampleEvent("b"));
    f.listener.triggerSessionEnd();
    f.drain();
    EXPECT_EQ(f.storedIds(), (Ids{"a", "b"}));
    ASSERT_EQ(f.monitored.size(), 1u);
    EXPECT_EQ(f.monitored[0].severity, Tavlo::MonitoringEvent::Severity::error);
    EXPECT_EQ(f.monitored[0].categories, (std::vector<std::string>{"json_encoding_error"}));
    EXPECT_EQ(f.monitored[0].description, "Received an event with a value which isn\u2019t encodable as a JSON array or JSON object");
    // Names the keys inside action_info without their values.
    EXPECT_EQ(f.monitored[0].info.at("event_info_keys"), Mornel::JSONValue(Mornel::JSONValue::Array{Mornel::JSONValue("ratio")}));
    EXPECT_EQ(f.monitored[0].info.at("error_coding_path"),
              Mornel::JSONValue(Mornel::JSONValue::Array{Mornel::JSONValue("data"), Mornel::JSONValue("action_info"),
                                                         Mornel::JSONValue("ratio")}));

    // Later writes go on; the dropped event is not reported again.
    f.background->store(true);
    f.storage->insert(TavloTesting::sampleEvent("c"));
    f.drain();
    EXPECT_EQ(f.storedIds(), (Ids{"a", "b", "c"}));
    EXPECT_EQ(f.monitored.size(), 1u);
    // The bad event has left the memory too: it would make four here, and it would fail again at
    // each write.
    EXPECT_EQ(f.storage->pendingEvents().size(), 3u);
}

TEST(EventStorage, KeepsTheListInAFileOfItsOwnOutOfTheUserDefaults) {
    Fixture f;
    f.start();
    for (auto id : {"a", "b"}) f.storage->insert(TavloTesting::sampleEvent(id));
    f.listener.triggerSessionEnd();
    f.drain();
    EXPECT_EQ(f.storedIds(), (Ids{"a", "b"}));
    EXPECT_FALSE(f.entryInDefaults()) << "the user defaults, rewritten at every setting, do not carry the list";
    // The mask keeps the nine read, write and execute bits, and the comparison then demands 0600:
    // the owner reads and writes, nobody else has access.
    EXPECT_EQ(std::filesystem::status(EventStorageImpl::defaultPendingEventsFile()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// The move is complete when start returns: no drain comes before the checks that the entry is gone
// and the file holds both events.
TEST(EventStorage, MovesAListKeptInTheUserDefaultsToItsFileOnce) {
    const std::string stored =
        R"([{"type":"UserAction","id":"old1","timestamp":1,"app":"q","user":{"info":{},"ids":{}},"data":{}},)"
        R"({"type":"Favourites","id":"old2","timestamp":2,"app":"q","user":{"info":{},"ids":{}},"data":{}}])";
    Fixture f;
    f.kv->userDefaults()->setObject(Foundation::PropertyListValue(Foundation::Data::fromString(stored)),
                                    "ZoKVStoragetavlo_pending_events");
    f.start();
    Ids loaded;
    for (const auto& event : f.storage->pendingEvents()) loaded.push_back(event.id);
    EXPECT_EQ(loaded, (Ids{"old1", "old2"}));
    EXPECT_FALSE(f.entryInDefaults()) << "the entry leaves the user defaults";
    EXPECT_EQ(f.storedIds(), (Ids{"old1", "old2"})) << "the file holds the list before any change";

    // The next launch reads the file: nothing pending was lost on the way.
    f.storage->insert(TavloTesting::sampleEvent("new"));
    f.listener.triggerSessionEnd();
    f.drain();
    Fixture again;
    again.start();
    Ids reloaded;
    for (const auto& event : again.storage->pendingEvents()) reloaded.push_back(event.id);
    EXPECT_EQ(reloaded, (Ids{"old1", "old2", "new"}));
    EXPECT_TRUE(again.monitored.empty());
}

TEST(EventStorage, AnEntryLeftBesideTheFileGivesWayToTheFile) {
    // A move stopped after the file was written and before the entry left.
    Fixture f;
    f.start();
    f.storage->insert(TavloTesting::sampleEvent("inFile"));
    f.listener.triggerSessionEnd();
    f.drain();
    // The entry is an empty list on purpose: if it won over the file, the event would vanish and
    // the size check would fail.
    f.kv->userDefaults()->setObject(Foundation::PropertyListValue(Foundation::Data::fromString("[]")),
                                    "ZoKVStoragetavlo_pending_events");
    Fixture again;
    again.start();
    ASSERT_EQ(again.storage->pendingEvents().size(), 1u);
    EXPECT_EQ(again.storage->pendingEvents()[0].id, "inFile");
    // The entry is removed even though its content was not used.
    EXPECT_FALSE(again.entryInDefaults());
}

TEST(EventStorage, AListThatCannotBeWrittenIsReportedOnceAndKeptInMemory) {
    Fixture f;
    // A folder where the file's folder should be: nothing can be written.
    const auto path = EventStorageImpl::defaultPendingEventsFile();
    std::filesystem::create_directories(path.parent_path().parent_path());
    // A regular file takes the name of the folder, so the folder cannot be created and each write
    // fails until this file is removed.
    std::ofstream(path.parent_path()) << "not a folder";
    f.start();
    f.storage->insert(TavloTesting::sampleEvent("a"));
    f.listener.triggerSessionEnd();
    f.drain();
    f.listener.triggerSessionEnd();
    f.drain();
    // Two session ends mean two failed writes, yet the second adds no report.
    ASSERT_EQ(f.monitored.size(), 1u);
    EXPECT_EQ(f.monitored[0].categories, (std::vector<std::string>{"pending_events_not_written"}));
    EXPECT_EQ(f.storage->pendingEvents().size(), 1u);
    // Once the file can be written again it is, and a later failure is reported anew.
    std::filesystem::remove(path.parent_path());
    // No event is inserted in between: the session end alone writes the list that stayed in
    // memory.
    f.listener.triggerSessionEnd();
    f.drain();
    EXPECT_EQ(f.storedIds(), Ids{"a"});
}
