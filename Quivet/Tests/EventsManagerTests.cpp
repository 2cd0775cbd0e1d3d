/*
 * Tests an events manager that keeps debug events in a JSON file, uploads them in batches and
 * reports its own failures as further events. The fixture builds the manager over sandbox files,
 * with a queue that moves only when drained, a manual clock and a recorder in place of the
 * network. The usual path is to prepare the file and the fixture's settings, call make, add events
 * or request a batch, drain, then check both the recorded uploads and the file. One test talks to
 * a real HTTPS server and one uses a real operation queue.
 */
#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Quivet/Sources/Manager/EventsManager.hpp"
#include "Quivet/Sources/Manager/MetaEvents.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace Quivet;
using Events = std::vector<DebugEventWithMetadata>;

namespace {

// The number is the event's identity: createdAt carries it, so tests name events and check their
// order by comparing createdAt alone, and stored(7) appears in the log as stored/7.
DebugEventWithMetadata stored(int number) {
    DebugEventWithMetadata made;
    made.categories = {"stored", std::to_string(number)};
    made.info = {{"n", Mornel::JSONValue(number)}};
    made.createdAt = number;
    return made;
}

// Work stays queued until drain, which lets a test fix what happens between an add and its write.
// Fixtures made in one test take their paths from the same sandbox folder, so files left by one
// can be seen by the next.
struct Fixture {
    std::shared_ptr<Oclund::TestQueue> queue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    QuivetTests::ManualClock clock;
    QuivetTests::RecordingNetrove recorder;
    Foundation::UUID processID;
    std::string eventsPath = (Runtime::Sandbox::applicationSupport() / "quivet_events_storage.json").string();
    std::string processIDPath = (Runtime::Sandbox::applicationSupport() / "quivet_process_id.json").string();
    // Values added to events before they are sent or stored. The region entry lets tests show that
    // the manager's own failure reports get them too.
    InfoProviders defaults{{"region", [] { return Mornel::JSONValue("CH"); }}};
    // The most events that count as pending. Some tests lower it to 4 so that drops can be traced
    // by hand; it has to be set before make.
    std::int64_t maximum = 10000;

    EventsManager::EventsStorage events() const { return EventsManager::EventsStorage::live(eventsPath); }

    std::optional<QuivetNetrove> netrove;  // the recorder's when empty

    // The 100 is the batch size. A second call gives another manager over the same files and
    // queue, which is how a later run is imitated.
    EventsManager make() {
        return EventsManager::live(events(), EventsManager::ProcessIDStorage::live(processIDPath),
                                   netrove ? *netrove : recorder.netrove(), queue,
                                   scheduler, clock.provider(), [] { return Foundation::UUID(); }, defaults, processID, 100,
                                   maximum, Backoff::live(Backoff::exponential, 0, 0));
    }
    // The queue is checked again after each operation, so work queued while draining is run as
    // well, such as an add made in the middle of an upload.
    void drain() const {
        while (!queue->isEmpty()) queue->executeNext();
    }
    // Reads the list as it stands on disk, including events the manager already counts as dropped.
    // No stored value reads as an empty list, but a read error fails the test, so an empty result
    // cannot hide an unreadable file.
    Events file() const {
        auto read = events().withExclusiveAccess<Events>(true, [](const MutexFileHandler<Events>& handler) -> tl::expected<Events, Foundation::Error> {
            auto value = handler.read();
            if (!value) return tl::unexpected(value.error());
            return value->value_or(Events{});
        });
        EXPECT_TRUE(read);
        return read ? *read : Events{};
    }
    // Replaces the whole list under exclusive access, so it can also play another process. The
    // ASSERT returns only from this helper: after a failed write the test is marked failed but
    // goes on.
    void setFile(const Events& list) const {
        auto written = events().withExclusiveAccess<void>(true, [&](const MutexFileHandler<Events>& handler) { return handler.write(list); });
        ASSERT_TRUE(written);
    }
};

TEST(EventsManager, AddingToAFullQueueDropsTheOldest) {
    Fixture f;
    Events full;
    // Numbers 0 to 9999 fill the queue exactly, so one more event pushes out number 0.
    for (int i = 0; i < 10000; ++i) full.push_back(stored(i));
    f.setFile(full);
    auto manager = f.make();
    QuivetTests::CapturedLog log;
    manager.addEvent(stored(-1));
    f.drain();
    const auto after = f.file();
    ASSERT_EQ(after.size(), 10000u);
    EXPECT_EQ(after.front().createdAt, 1);
    EXPECT_EQ(after.back().createdAt, -1);
    // The logged count is what remains once room is made for one event, not the 10000 found in the
    // file.
    EXPECT_TRUE(log.contains(LogLevel::info, "DebugEvents queue too big: 9999 elements."));
    EXPECT_TRUE(log.contains(LogLevel::debug, "Enqueued event with category stored/-1"));
    EXPECT_TRUE(log.contains(LogLevel::debug, "Event with category stored/-1 added to the queue and persisted"));
}

TEST(EventsManager, BatchesLeaveTheFileOldestFirst) {
    Fixture f;
    Events pending;
    for (int i = 0; i < 250; ++i) pending.push_back(stored(i));
    f.setFile(pending);
    auto manager = f.make();
    // Each call sends one batch, so the events leave as 0 to 99, 100 to 199 and 200 to 249. The
    // fourth call finds nothing pending and must not produce an empty upload.
    for (int i = 0; i < 4; ++i) {
        manager.sendNextBatch();
        f.drain();
    }
    const auto uploads = f.recorder.uploads();
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[0].size(), 100u);
    EXPECT_EQ(uploads[1].size(), 100u);
    EXPECT_EQ(uploads[2].size(), 50u);
    EXPECT_EQ(uploads[0].front().createdAt, 0);
    EXPECT_EQ(uploads[1].front().createdAt, 100);
    EXPECT_EQ(uploads[2].back().createdAt, 249);
    EXPECT_TRUE(f.file().empty());
}

TEST(EventsManager, OnlyTheOwningProcessSendsAndOnlyWhenSomethingIsPending) {
    struct Case {
        const char* name;
        bool events;
        std::optional<std::string> processFile;  // content written after the manager's own write
    };
    // The case without an events file has to come first, because the later ones write one.
    for (const auto& c : std::initializer_list<Case>{{"no events file", false, std::nullopt},
                                                     {"empty process file", true, std::string()},
                                                     {"other owner", true, R"({"id":"00000000-0000-4000-8000-000000000009"})"}}) {
        Fixture f;
        if (c.events) f.setFile({stored(1)});
        auto manager = f.make();
        // Work queued while making the manager has to finish first; run later, its own process
        // file would replace the content written below.
        f.drain();
        if (c.processFile) std::ofstream(f.processIDPath, std::ios::trunc) << *c.processFile;
        manager.sendNextBatch();
        f.drain();
        EXPECT_TRUE(f.recorder.uploads().empty()) << c.name;
        EXPECT_EQ(f.file().size(), c.events ? 1u : 0u) << c.name;
    }
}

TEST(EventsManager, DefaultsOverrideAndTheTransmitterIsOnlyInTheUpload) {
    Fixture f;
    // Has to be registered before make. The event brings its own value for the same key, so the
    // upload shows which one wins.
    f.defaults.emplace("shared", [] { return Mornel::JSONValue("provider"); });
    auto manager = f.make();
    auto own = stored(1);
    own.info.insert_or_assign("shared", Mornel::JSONValue("own"));
    manager.addEvent(own);
    manager.sendNextBatch();
    f.drain();
    const auto uploads = f.recorder.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    ASSERT_EQ(uploads[0].size(), 1u);
    EXPECT_EQ(uploads[0][0].info.at("shared"), Mornel::JSONValue("provider"));
    EXPECT_EQ(uploads[0][0].info.at("region"), Mornel::JSONValue("CH"));
    EXPECT_EQ(uploads[0][0].info.at("transmission_process_id"), Mornel::JSONValue(f.processID.uuidString()));

    // This event is added but not sent, so the file shows what is persisted: the transmitting
    // process's ID is put on for the upload and is absent here.
    manager.addEvent(stored(2));
    f.drain();
    const auto kept = f.file();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].info.count("transmission_process_id"), 0u);
}

TEST(EventsManager, FailedUploadKeepsTheBatchQueuesAReportAndBacksOff) {
    Fixture f;
    f.recorder.failWith(RequestExecutor::Error::unsuccessfulResponse(500, std::nullopt));
    auto manager = f.make();
    manager.addEvent(stored(1));
    manager.addEvent(stored(2));
    f.drain();
    // Adds an event while the batch of two is under way. It lands behind them and the report lands
    // behind it, so the file ends as 1, 2, 3, report.
    f.recorder.state->duringUpload = [&] { manager.addEvent(stored(3)); };
    QuivetTests::CapturedLog log;
    manager.sendNextBatch();
    f.drain();
    EXPECT_TRUE(log.contains(LogLevel::error, "Sending events failed. Error: The request failed [500]: N/A."));
    const auto after = f.file();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0].createdAt, 1);
    EXPECT_EQ(after[2].createdAt, 3);
    EXPECT_EQ(after[3].categories, (std::vector<std::string>{"quivet_meta", "network", "send_next_batch", "failed"}));
    // Counts the failed batch, events 1 and 2, not the three that are pending by the time the
    // report is stored.
    EXPECT_EQ(after[3].info.at("chunk_size"), Mornel::JSONValue(2));
    EXPECT_EQ(after[3].info.at("region"), Mornel::JSONValue("CH"));

    // One failure: the next request is skipped, the one after is attempted.
    f.recorder.state->duringUpload = nullptr;
    manager.sendNextBatch();
    f.drain();
    // The recorder counts failed attempts too, so a count still at 1 shows that the skipped
    // request never reached the network.
    EXPECT_EQ(f.recorder.uploads().size(), 1u);
    manager.sendNextBatch();
    f.drain();
    EXPECT_EQ(f.recorder.uploads().size(), 2u);
}

// A failed upload over HTTPS: the report keeps the first KiB of the answer,
// however large the page; a batch the service refuses leaves the queue, one
// that failed for the moment stays.
TEST(EventsManager, FailedUploadOverHTTPSIsReportedBoundedAndARefusedBatchLeaves) {
    struct Case {
        int status;
        bool batchStays;
    };
    const std::string page = "<html>" + std::string(1024 * 1024, 'x') + "</html>";
    for (auto [status, batchStays] : std::initializer_list<Case>{{400, false}, {413, false}, {422, false},
                                                                   {404, true}, {429, true}, {500, true}}) {
        SCOPED_TRACE(status);
        auto server = LoopbackServer::Server::start();
        server->trustInThisProcess();
        // A structured binding cannot be captured directly in C++17, hence the init-capture that
        // copies status. The page is captured by reference and outlives the server.
        server->route("POST", "/v2/public/apps/Zave/events", [&, status = status](const LoopbackServer::Request&) {
            LoopbackServer::Response response(status, page, "text/html");
            response.headers.emplace_back("Connection", "close");
            return response;
        });
        Fixture f;
        // Events left by the round before, its report among them, would otherwise be counted with
        // this round's.
        std::filesystem::remove(f.eventsPath);
        // A real client replaces the recorder. The app name given here is part of the path that
        // the server routes.
        f.netrove = QuivetNetrove::live(Environment::custom(*Foundation::URL::string(server->baseURL())), Foundation::UUID(),
                                        "Zave", RequestExecutor::live(), f.clock.provider());
        auto manager = f.make();
        manager.addEvent(stored(1));
        manager.addEvent(stored(2));
        f.drain();
        manager.sendNextBatch();
        // The real request is made during this drain, and the checks below need it to have
        // finished.
        TestSupport::runOnPoolThread([&] { f.drain(); });
        ASSERT_EQ(server->requestCount(), 1u);

        const auto after = f.file();
        // Both events and the report make 3; after a refusal only the report is left. Batches go
        // out oldest first, so a refused batch that stayed would be sent again and hold up
        // everything behind it.
        ASSERT_EQ(after.size(), batchStays ? 3u : 1u);
        if (batchStays) {
            EXPECT_EQ(after[0].createdAt, 1);
        }
        const auto& report = after.back();
        EXPECT_EQ(report.categories, (std::vector<std::string>{"quivet_meta", "network", "send_next_batch", "failed"}));
        EXPECT_EQ(report.info.at("chunk_size"), Mornel::JSONValue(2));
        const std::string* description = report.info.at("error_description").stringValue();
        ASSERT_NE(description, nullptr);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(description->rfind("The request failed [" + std::to_string(status) + "]: <html>xxx", 0), 0u);
        // Equality rather than an upper bound: the text is filled up to the limit, with the status
        // prefix counted in.
        EXPECT_EQ(description->size(), MetaEvents::maximumDescriptionSize);
    }
}

TEST(EventsManager, EventsAppendedElsewhereDuringAnUploadStay) {
    Fixture f;
    f.setFile({stored(1), stored(2)});
    auto manager = f.make();
    f.drain();
    // Runs after the batch was read and before it is removed. The file goes from 1, 2 to 2, 3, so
    // removing the first two by position would lose event 3; only events that were sent may go.
    f.recorder.state->duringUpload = [&] {
        // Another process appends (it only needs the events file's lock) and,
        // at its maximum, drops the oldest event.
        auto list = f.file();
        list.erase(list.begin());
        list.push_back(stored(3));
        // The callback needs exclusive access to the events file, so the manager must not hold it
        // while uploading.
        f.setFile(list);
    };
    manager.sendNextBatch();
    f.drain();
    const auto after = f.file();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].createdAt, 3);
}

TEST(EventsManager, FileFailuresAreReportedDirectly) {
    struct Case {
        const char* leaf;
        bool add;
    };
    // A report stored in a file that cannot be written or read would be lost as well, so it goes
    // straight to the network as an upload of its own.
    for (const auto& c : std::initializer_list<Case>{{"adding_event", true}, {"sending_next_batch", false}}) {
        Fixture f;
        if (c.add) {
            f.eventsPath = (Runtime::Sandbox::root() / "missing" / "events.json").string();
        } else {
            std::ofstream(f.eventsPath) << "not json";
        }
        auto manager = f.make();
        f.drain();
        if (c.add) {
            manager.addEvent(stored(1));
        } else {
            manager.sendNextBatch();
        }
        f.drain();
        const auto uploads = f.recorder.uploads();
        ASSERT_EQ(uploads.size(), 1u) << c.leaf;
        ASSERT_EQ(uploads[0].size(), 1u);
        EXPECT_EQ(uploads[0][0].categories, (std::vector<std::string>{"quivet_meta", "file_system", c.leaf}));
        EXPECT_EQ(uploads[0][0].info.at("region"), Mornel::JSONValue("CH"));
    }
}

TEST(EventsManager, AddsWaitingOnTheQueueAreWrittenTogether) {
    Fixture f;
    // Two stored events and four new ones make 6, so with a maximum of 4 events 0 and 1 give way.
    f.maximum = 4;
    f.setFile({stored(0), stored(1)});
    auto manager = f.make();
    // Empties the queue so that the operation count below covers only the adds.
    f.drain();
    QuivetTests::CapturedLog log;
    for (int i = 2; i <= 5; ++i) manager.addEvent(stored(i));
    EXPECT_EQ(f.queue->operationCount(), 1u) << "one write for the four waiting adds";
    f.drain();
    std::vector<double> order;
    for (const auto& event : f.file()) order.push_back(event.createdAt);
    EXPECT_EQ(order, (std::vector<double>{2, 3, 4, 5})) << "the oldest give way, the new ones in the order added";
    EXPECT_TRUE(log.contains(LogLevel::info, "DebugEvents queue too big: 3 elements."));
    for (int i = 2; i <= 5; ++i)
        EXPECT_TRUE(log.contains(LogLevel::debug, "Event with category stored/" + std::to_string(i) +
                                                      " added to the queue and persisted"));

    // The file is the document the encoder writes for the list, whether the
    // manager appended to what it knew or read what another writer left.
    auto document = [&] {
        std::ifstream in(f.eventsPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Compares the text and not just the decoded events, so an append in place has to leave the
    // same separators and closing bracket as a full encoding.
    EXPECT_EQ(document(), *Foundation::JSONEncoder().encodeToString(f.file()));
    // What the manager knows, 2 to 5, is now stale. Writing from memory would bring those events
    // back and lose event 10.
    f.setFile({stored(10)});  // another process wrote meanwhile
    manager.addEvent(stored(11));
    f.drain();
    order.clear();
    for (const auto& event : f.file()) order.push_back(event.createdAt);
    EXPECT_EQ(order, (std::vector<double>{10, 11}));
    EXPECT_EQ(document(), *Foundation::JSONEncoder().encodeToString(f.file()));
}

TEST(EventsManager, AppendsToAFullQueueLeaveAtMostHalfAsManyMoreInTheFileAndNobodyReadsThem) {
    Fixture f;
    f.maximum = 4; // two older events may stay in the file
    Events full;
    for (int i = 0; i < 4; ++i) full.push_back(stored(i));
    f.setFile(full);
    auto manager = f.make();
    f.drain();
    QuivetTests::CapturedLog log;
    auto document = [&] {
        std::ifstream in(f.eventsPath);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    auto createdAt = [](const Events& events) {
        std::vector<double> order;
        for (const auto& event : events) order.push_back(event.createdAt);
        return order;
    };
    auto range = [](int from, int to) {
        std::vector<double> order;
        for (int i = from; i <= to; ++i) order.push_back(i);
        return order;
    };
    // Each add on its own: the first reads the file and writes it anew, the
    // next two go in place after the events the manager wrote, the fourth
    // would leave three beyond the maximum and writes the file anew.
    const std::vector<std::pair<int, int>> firstInFile{{4, 1}, {5, 1}, {6, 1}, {7, 4}};
    // Each pair is the number added and the oldest event then in the file. Adding 6 leaves 1 to 6,
    // the most allowed with a maximum of 4; adding 7 would make seven, so the file becomes 4 to 7.
    for (const auto& [added, first] : firstInFile) {
        manager.addEvent(stored(added));
        f.drain();
        const auto after = f.file();
        EXPECT_EQ(createdAt(after), range(first, added)) << "after adding " << added;
        EXPECT_EQ(document(), *Foundation::JSONEncoder().encodeToString(after)) << "after adding " << added;
    }
    std::size_t tooBig = 0;
    for (const auto& [level, line] : log.lines())
        tooBig += level == LogLevel::info && line == "DebugEvents queue too big: 3 elements.";
    // Every add drops one event from the pending ones, so the line is logged even for the two adds
    // that leave the dropped event in the file.
    EXPECT_EQ(tooBig, 4u);

    // The two oldest in the file count as dropped: the upload and what it
    // leaves start after them.
    manager.addEvent(stored(8));
    manager.addEvent(stored(9));
    f.drain();
    // The file held 4 to 7 and now holds 4 to 9. Only the newest four are pending, so 4 and 5
    // leave without being sent.
    ASSERT_EQ(f.file().size(), 6u);
    manager.sendNextBatch();
    f.drain();
    const auto uploads = f.recorder.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(createdAt(uploads[0]), range(6, 9));
    EXPECT_TRUE(f.file().empty());
}

// A later run finds the file with dropped events still in it, left by the
// appends of an earlier run: its adds and its upload keep exactly the newest
// maximum, oldest first, through several rounds of drops.
TEST(EventsManager, ALaterRunKeepsTheNewestEventsOfAFileWithDroppedOnes) {
    Fixture f;
    f.maximum = 4;
    f.setFile({stored(0), stored(1), stored(2), stored(3)});
    {
        // The scope ends this manager before the next is made, so what it remembered is gone and
        // only the file carries over.
        auto earlier = f.make();
        for (int i = 4; i <= 6; ++i) {
            earlier.addEvent(stored(i));
            f.drain();
        }
    }
    ASSERT_EQ(f.file().size(), 6u) << "the earlier run left two dropped events in place";
    auto createdAt = [](const Events& events) {
        std::vector<double> order;
        for (const auto& event : events) order.push_back(event.createdAt);
        return order;
    };
    // Finds 1 to 6 in the file and has to treat just 3 to 6 as pending, although nothing it wrote
    // itself tells it so. Adding 7 then pushes out 3.
    auto later = f.make();
    f.drain();
    later.addEvent(stored(7));
    f.drain();
    EXPECT_EQ(createdAt(f.file()), (std::vector<double>{4, 5, 6, 7}));
    // Two rounds of drops: each event on its own, then nine at once.
    for (int i = 8; i <= 12; ++i) {
        later.addEvent(stored(i));
        f.drain();
    }
    // Nine waiting adds exceed the maximum by themselves, so everything stored gives way along
    // with 13 to 17.
    for (int i = 13; i <= 21; ++i) later.addEvent(stored(i));
    f.drain();
    later.sendNextBatch();
    f.drain();
    const auto uploads = f.recorder.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(createdAt(uploads[0]), (std::vector<double>{18, 19, 20, 21}));
    EXPECT_TRUE(f.file().empty());
}

TEST(EventsManager, AQueueFileCutShortKeepsItsWholeEvents) {
    const auto encoded = [](int number) { return *Foundation::JSONEncoder().encodeToString(stored(number)); };
    const std::string two = "[" + encoded(1) + "," + encoded(2);
    struct Case {
        const char* name;
        std::string content;
        std::vector<double> kept; // before the added event 9
    };
    // In each case but the last, two whole events come before the damage. What follows them must
    // neither show up as an event nor cost those two.
    const std::vector<Case> cases{
        {"cut inside an event", two + ",{\"categories\":[\"sto", {1, 2}},
        {"cut after a comma", two + ",", {1, 2}},
        {"cut before its end", two, {1, 2}},
        {"bytes never written", two + "," + std::string(40, '\0'), {1, 2}},
        {"an old end before new bytes", two + "]" + encoded(3).substr(0, 20), {1, 2}},
        {"nothing whole", "[{\"broken\":", {}},
    };
    for (const auto& c : cases) {
        for (const bool add : {true, false}) {
            Fixture f;
            {
                // Binary mode writes the bytes unchanged, and the inner scope closes the stream so
                // that the content is on disk before the manager opens it.
                std::ofstream out(f.eventsPath, std::ios::binary);
                out << c.content;
            }
            auto manager = f.make();
            f.drain();
            if (add) {
                manager.addEvent(stored(9));
            } else {
                manager.sendNextBatch();
            }
            f.drain();
            std::vector<double> order;
            const auto uploads = f.recorder.uploads();
            if (add) {
                // The file has to decode again here, so the add must have replaced the damaged
                // tail and not merely written after it.
                for (const auto& event : f.file()) order.push_back(event.createdAt);
                auto expected = c.kept;
                expected.push_back(9);
                EXPECT_EQ(order, expected) << c.name;
            } else if (c.kept.empty()) {
                // Nothing to send: the unreadable file is reported, as before.
                ASSERT_EQ(uploads.size(), 1u) << c.name;
                EXPECT_EQ(uploads[0][0].categories,
                          (std::vector<std::string>{"quivet_meta", "file_system", "sending_next_batch"}));
            } else {
                // A single upload also shows that recovering events sends no report of its own.
                ASSERT_EQ(uploads.size(), 1u) << c.name;
                for (const auto& event : uploads[0]) order.push_back(event.createdAt);
                EXPECT_EQ(order, c.kept) << c.name;
                EXPECT_TRUE(f.file().empty()) << c.name;
            }
        }
    }
}

TEST(EventsManager, UnreadableEventsFileIsReplacedWhenAdding) {
    Fixture f;
    // No whole event comes before the break, so adding starts a new list, whereas a send on such a
    // file reports it.
    std::ofstream(f.eventsPath) << "[{\"broken\":";
    auto manager = f.make();
    manager.addEvent(stored(5));
    f.drain();
    const auto after = f.file();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].createdAt, 5);
}

TEST(EventsManagerDeathTest, CrashWaitsForTheEventsBeforeIt) {
    // The death test runs in a fresh process with a sandbox of its own: the
    // file lives where this process can read it afterwards.
    static const std::string shared = (Runtime::Sandbox::root() / "events.json").string();
    // Unset in the first process, which then publishes its own path; the death test's process
    // inherits it and writes where the first will read. The value is copied into a string before
    // setenv, which may invalidate the pointer.
    const char* inherited = std::getenv("QUIVET_TEST_EVENTS_PATH");
    const std::string eventsPath = inherited ? inherited : shared;
    setenv("QUIVET_TEST_EVENTS_PATH", eventsPath.c_str(), 1);
    auto run = [&] {
        // A real queue, since nobody would drain a test queue while the crash call waits. One
        // operation at a time keeps the work in the order it was queued.
        auto operationQueue = std::make_shared<Foundation::OperationQueue>();
        operationQueue->setMaxConcurrentOperationCount(1);
        // Supplies the paths, recorder and clock; its make is bypassed because it would pass the
        // test queue.
        Fixture f;
        f.eventsPath = eventsPath;
        auto queue = std::make_shared<Oclund::OperationQueueQueue>(operationQueue);
        auto manager = EventsManager::live(f.events(), EventsManager::ProcessIDStorage::live(f.processIDPath),
                                           f.recorder.netrove(), queue, f.scheduler, f.clock.provider(),
                                           [] { return Foundation::UUID(); }, {}, f.processID, 100, 10000,
                                           Backoff::live(Backoff::exponential, 0, 0));
        manager.addEvent(stored(42));
        // The add may still be queued at this point, so the crash has to hold back until event 42
        // is in the file.
        manager.waitForEventsPersistenceAndCrash("stopping now", "Here.cpp", 12);
    };
    ZAVE_EXPECT_FATAL(run(), "stopping now");
    // The run happened in another process, so the file is the only evidence. This fixture serves
    // just to read it.
    Fixture reader;
    reader.eventsPath = eventsPath;
    const auto after = reader.file();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].createdAt, 42);
}

} // namespace
