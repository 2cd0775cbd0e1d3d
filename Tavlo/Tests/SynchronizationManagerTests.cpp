/*
 * Drives the synchronization manager by hand, with test queues and a test scheduler in place of
 * real threads and time. Events go into a real storage, the manager takes batches from it and
 * hands them to a fake upload service, and the answer decides whether they leave the storage, stay
 * for a retry or are set aside with a report. Work only moves when a test empties the queues, and
 * retries also need the clock to be advanced. The tests therefore alternate between the two and
 * then look at the batches sent, the events still pending and the background tasks begun and
 * ended. A last test checks the live background task scheduler against the application's own
 * count.
 */
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"
#include "Tavlo/Sources/Core/SyncManager/SynchronizationManager.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Runtime/Log.hpp"

using namespace Tavlo::Tavlo;

namespace {
// Answers every batch at once with the configured outcome.
class FakeNetrove final : public Tavlo::TavloNetrove {
public:
    bool succeed = true;
    std::optional<Foundation::Error> error;
    std::vector<std::vector<std::string>> batches;
    // The scheduler's time of each send, in seconds.
    std::shared_ptr<Oclund::Scheduler> clock;
    std::vector<double> sentAt;
    // Ids are noted before the callback runs, because the answer comes inside this call and the
    // manager may react at once. The error is passed on only for a failure, so a leftover error
    // does no harm after succeed is set back to true.
    void send(std::vector<StoredEvent> events, Callback callback) override {
        std::vector<std::string> ids;
        for (const auto& event : events) ids.push_back(event.id);
        batches.push_back(ids);
        // Integer division cuts the time to whole milliseconds before it becomes seconds, so
        // 4,000,000,000 ns gives exactly 4.0 and the tests can compare times for equality.
        if (clock) sentAt.push_back(static_cast<double>(clock->now().uptimeNanoseconds / 1000000) / 1000.0);
        callback(events, succeed, succeed ? std::nullopt : error);
    }
};

struct SyncFixture {
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<Oclund::TestQueue> storageQueue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Oclund::TestQueue> syncQueue = std::make_shared<Oclund::TestQueue>();
    SessionListener::ManualSessionListener listener = SessionListener::manual();
    std::shared_ptr<EventStorageImpl> storage = std::make_shared<EventStorageImpl>();
    std::shared_ptr<FakeNetrove> netrove = std::make_shared<FakeNetrove>();
    std::shared_ptr<SynchronizationManagerImpl> manager = std::make_shared<SynchronizationManagerImpl>();
    int begun = 0;
    int ended = 0;
    std::vector<Tavlo::MonitoringEvent> monitored;

    explicit SyncFixture(std::size_t pending, bool syncOnSessionEnd = true, double randomFraction = 1.0) {
        // The store sits on the standard user defaults and the pending events also have a file,
        // both of which outlive a single fixture. They are cleared before the storage starts, or
        // events of an earlier test could be loaded.
        auto kv = TavloTesting::freshKVStorage();
        kv->remove(EventStorageImpl::pendingEventsKey);
        std::filesystem::remove(EventStorageImpl::defaultPendingEventsFile());
        storage->start({Tavlo::BackgroundChecker::noop(), scheduler, storageQueue, kv, listener.witness});
        for (std::size_t i = 0; i < pending; ++i) {
            std::string id = "e";
            id += std::to_string(i);
            storage->insert(TavloTesting::sampleEvent(id));
        }
        // Runs the queued storage work before the manager exists, so the manager starts with the
        // full backlog in place.
        drain(*storageQueue);
        // Task ids count up from 1, and only ends of valid ids are counted, so begun equals ended
        // exactly when each started task was closed once. The closures hold the fixture's address,
        // which is why it must stay where it was built.
        Tavlo::BackgroundTaskScheduler tasks{[this](std::optional<std::function<void()>>) { return ++begun; },
                                             [this](Tavlo::UIBackgroundTaskIdentifier id) {
                                                 if (id != Tavlo::UIBackgroundTaskInvalid) ++ended;
                                             }};
        netrove->clock = scheduler;
        // The clock is set just before this, so sends caused by the start already get a time. The
        // fixed random fraction makes the retry waits repeatable.
        manager->start({storage, listener.witness, tasks, netrove, scheduler, syncQueue, syncOnSessionEnd,
                        Tavlo::MonitoringClient{[this](const Tavlo::MonitoringEvent& event) { monitored.push_back(event); }},
                        [randomFraction] { return randomFraction; }});
    }
    // Advancing the clock only lets timers fire; the work they put on the queues runs in the
    // second step, at the new time.
    void tick() {
        scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
        runSyncs();
    }
    std::vector<std::string> pendingIds() const {
        std::vector<std::string> ids;
        for (const auto& event : storage->pendingEvents()) ids.push_back(event.id);
        return ids;
    }
    // Operations that add more work to the same queue are handled too, since the queue is checked
    // again after each one.
    static void drain(Oclund::TestQueue& queue) {
        while (!queue.isEmpty()) queue.executeNext();
    }
    void runSyncs() {
        // Sync work can queue storage work and the other way round, so one pass over both is not
        // enough; the loop ends when both are empty together.
        while (!syncQueue->isEmpty() || !storageQueue->isEmpty()) {
            drain(*syncQueue);
            drain(*storageQueue);
        }
    }
    std::vector<std::size_t> batchSizes() const {
        std::vector<std::size_t> sizes;
        for (const auto& batch : netrove->batches) sizes.push_back(batch.size());
        return sizes;
    }
};
using Sizes = std::vector<std::size_t>;
} // namespace

TEST(SynchronizationManager, DrainsABacklogInBatchesOfFiveHundredOldestFirst) {
    SyncFixture f(1200);
    f.runSyncs();
    // The start asks for two syncs; the second sees the first batch still
    // pending in the storage and does not send it again.
    ASSERT_FALSE(f.netrove->batches.empty());
    EXPECT_EQ(f.netrove->batches[0].front(), "e0");
    EXPECT_EQ(f.netrove->batches[0].size(), 500u);
    // At 500 events a batch, 1200 events need three batches of 500, 500 and 200. The two advances
    // give the timer room to send what the start did not.
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
    f.runSyncs();
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
    f.runSyncs();
    // The insertion fails for an id already seen, so overlapping batches are caught even if the
    // total would still come to 1200.
    std::set<std::string> sent;
    for (const auto& batch : f.netrove->batches)
        for (const auto& id : batch) EXPECT_TRUE(sent.insert(id).second) << id << " sent twice";
    EXPECT_EQ(sent.size(), 1200u);
    EXPECT_TRUE(f.storage->pendingEvents().empty());
    EXPECT_EQ(f.begun, f.ended);
}

TEST(SynchronizationManager, NothingPendingSendsNothing) {
    SyncFixture f(0);
    f.runSyncs();
    EXPECT_TRUE(f.netrove->batches.empty());
    // A background task is begun even when there is nothing to send, and it has to be ended on
    // that path as well.
    EXPECT_GT(f.begun, 0);
    EXPECT_EQ(f.begun, f.ended);
}

TEST(SynchronizationManager, FailedUploadKeepsEventsAndTellsWhy) {
    std::vector<std::string> lines;
    // The sink refers to the local list, so it is reset before the assertion that can leave the
    // test early; otherwise later log lines would write to a destroyed vector.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry.message); });
    SyncFixture f(3);
    f.netrove->succeed = false;
    f.netrove->error = TavloNetroveImpl::ServerError::from(500, std::nullopt).asError();
    f.runSyncs();
    // With the default fraction of 1.0 the first retry waits the full 4 s, so this advance just
    // reaches it.
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(4));
    f.runSyncs();
    Runtime::Log::resetSink();
    ASSERT_GE(f.netrove->batches.size(), 2u);
    // The failed events keep their place, so the retry carries the same ids in the same order.
    EXPECT_EQ(f.netrove->batches.front(), f.netrove->batches.back());
    EXPECT_EQ(f.storage->pendingEvents().size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[TAVLO] \u274C ERROR: Unknown error with code: 500"), lines.end());
}

TEST(SynchronizationManager, SessionSignals) {
    {
        SyncFixture f(0, true);
        f.runSyncs();
        f.listener.triggerSessionEnd();
        // With syncing on session end enabled, the end queues one operation and the next start
        // queues two, and the manager is not suspended in between.
        EXPECT_EQ(f.syncQueue->operationCount(), 1u);
        f.runSyncs();
        f.listener.triggerSessionStart();
        EXPECT_EQ(f.syncQueue->operationCount(), 2u);
        EXPECT_FALSE(f.manager->isSuspended());
    }
    {
        // With syncing on session end disabled, the end suspends the manager instead. Events can
        // still be stored meanwhile; they wait for the next session.
        SyncFixture f(2, false);
        f.runSyncs();
        auto sent = f.netrove->batches.size();
        f.listener.triggerSessionEnd();
        EXPECT_TRUE(f.manager->isSuspended());
        for (auto id : {"late1", "late2"}) f.storage->insert(TavloTesting::sampleEvent(id));
        f.runSyncs();
        f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(10));
        f.runSyncs();
        EXPECT_EQ(f.netrove->batches.size(), sent) << "suspended: the timer stopped and syncs upload nothing";
        f.listener.triggerSessionStart();
        // Resuming queues a single operation, which sends both late events in one batch with no
        // clock advance.
        EXPECT_EQ(f.syncQueue->operationCount(), 1u);
        f.runSyncs();
        EXPECT_EQ(f.netrove->batches.back(), (std::vector<std::string>{"late1", "late2"}));
    }
}

TEST(SynchronizationManagerDeathTest, UseBeforeStartStops) {
    // The manager gets its dependencies in start, so an earlier sync stops the program with a
    // message instead of doing nothing.
    ZAVE_EXPECT_FATAL(std::make_shared<SynchronizationManagerImpl>()->sync(false),
                      "Call start before trying to use the synch manager");
}

namespace {
// Builds the error the real service code makes from a status and an optional body. Without a body
// there is no error code to read, so the status alone has to decide.
Foundation::Error rejection(int status, std::optional<std::string> body = std::nullopt) {
    std::optional<Foundation::Data> data;
    if (body) data = Foundation::Data::fromString(*body);
    return TavloNetroveImpl::ServerError::from(status, data).asError();
}
} // namespace

TEST(SynchronizationManager, SetsAsideABatchTheServiceRefusesAndBacksOffAfterOtherFailures) {
    struct Case {
        const char* name;
        Foundation::Error error;
        bool refused;
    };
    // Status 400 is split by the code in the body: 601, 602 and 603 keep the batch for a retry,
    // while 400 or no body at all refuses it. Status 422 is refused with or without a body. Server
    // errors, 429 and a timeout are retried.
    const Case cases[] = {
        {"event validation", rejection(422, R"({"error_code":101,"message":"x"})"), true},
        {"422 without a body", rejection(422), true},
        {"a malformed body", rejection(400, R"({"error_code":400,"message":"Malformed body"})"), true},
        {"400 without a body", rejection(400), true},
        {"a repeated request id", rejection(400, R"({"error_code":601,"message":"m"})"), false},
        {"a skewed clock", rejection(400, R"({"error_code":602,"message":"m"})"), false},
        {"a signature mismatch", rejection(400, R"({"error_code":603,"message":"m"})"), false},
        {"a server error", rejection(500), false},
        {"too many requests", rejection(429), false},
        {"no answer", Foundation::makeURLError(Foundation::URLError::Code::timedOut, std::nullopt, "slow"), false},
    };
    for (const auto& c : cases) {
        SyncFixture f(3);
        f.netrove->succeed = false;
        f.netrove->error = c.error;
        f.runSyncs();
        // Exactly one send is expected although the start asks for two syncs: a refused batch is
        // no longer pending, and after other failures the wait holds the second sync back.
        ASSERT_EQ(f.netrove->batches.size(), 1u) << c.name;
        if (c.refused) {
            // A refused batch leaves the storage at once, so it cannot block the events behind it,
            // and one report tells what was given up.
            EXPECT_TRUE(f.pendingIds().empty()) << c.name;
            ASSERT_EQ(f.monitored.size(), 1u) << c.name;
            const auto& report = f.monitored[0];
            EXPECT_EQ(report.categories, (std::vector<std::string>{"refused_batch"})) << c.name;
            EXPECT_EQ(report.info.at("event_count"), Mornel::JSONValue(3LL)) << c.name;
            // Types are listed without repeats, so three events of the same type give one entry
            // beside a count of 3.
            EXPECT_EQ(report.info.at("event_types"), Mornel::JSONValue(Mornel::JSONValue::Array{Mornel::JSONValue("UserAction")}))
                << c.name;
            EXPECT_EQ(report.info.at("error_description"),
                      Mornel::JSONValue(c.error.as<TavloNetroveImpl::ServerError>()->description()))
                << c.name;
            // The line moves on: a later event goes at the next tick.
            f.netrove->succeed = true;
            // The insertion is worked off first, so the event is in the storage before the next
            // timer tick.
            f.storage->insert(TavloTesting::sampleEvent("next"));
            f.runSyncs();
            f.tick();
            EXPECT_EQ(f.netrove->batches.back(), std::vector<std::string>{"next"}) << c.name;
            EXPECT_EQ(f.monitored.size(), 1u) << c.name;
        } else {
            EXPECT_EQ(f.pendingIds(), (std::vector<std::string>{"e0", "e1", "e2"})) << c.name;
            EXPECT_TRUE(f.monitored.empty()) << c.name;
            // The first wait is 4 s: the tick at 2 s sends nothing.
            f.tick();
            EXPECT_EQ(f.netrove->batches.size(), 1u) << c.name;
            // This second tick brings the clock to 4 s, where the same batch goes out again.
            f.tick();
            ASSERT_EQ(f.netrove->batches.size(), 2u) << c.name;
            EXPECT_EQ(f.netrove->batches[1], f.netrove->batches[0]) << c.name;
        }
    }
}

TEST(SynchronizationManager, BackOffDoublesUpToItsBoundWithJitterAndEndsWithAnAnswer) {
    struct Case {
        // The fraction picks the point between half and the full wait. At 1.0 the waits are 4, 8,
        // 16 and so on to 256, then 300 because 512 is over the bound, which gives 508 + 300 =
        // 808. At 0.0 they are half of that, 2, 4, 8 up to 128 and then 150, so 254 is followed by
        // 404, 554 and 704.
        double random;
        std::vector<double> sendTimes;
    };
    // Waits are drawn between half and all of 4 s, 8 s, 16 s ... up to 300 s.
    const Case cases[] = {
        {1.0, {0, 4, 12, 28, 60, 124, 252, 508, 808}},
        {0.0, {0, 2, 6, 14, 30, 62, 126, 254, 404, 554, 704, 854}},
    };
    for (const auto& c : cases) {
        SyncFixture f(3, true, c.random);
        f.netrove->succeed = false;
        f.netrove->error = rejection(503);
        f.runSyncs();
        while (f.scheduler->now().uptimeNanoseconds < 900'000'000'000ULL) f.tick();
        // The clock moves in steps of 2 s and the queues run after each step, so only even times
        // can be recorded; all the expected waits fit that grid.
        EXPECT_EQ(f.netrove->sentAt, c.sendTimes) << c.random;
        EXPECT_EQ(f.storage->pendingEvents().size(), 3u);
        EXPECT_EQ(f.begun, f.ended);
        // The service answers again: the batch goes with the next retry, and
        // from then on every tick sends.
        f.netrove->succeed = true;
        // The next retries fall at 808 + 300 = 1108 s and 854 + 150 = 1004 s, both before the 1300
        // s limit that stops the loop if no retry comes.
        while (f.storage->pendingEvents().size() == 3u && f.scheduler->now().uptimeNanoseconds < 1'300'000'000'000ULL)
            f.tick();
        EXPECT_TRUE(f.storage->pendingEvents().empty()) << c.random;
        // Success has to clear the wait: a new event goes out within one tick instead of after
        // another long pause.
        f.storage->insert(TavloTesting::sampleEvent("after"));
        f.runSyncs();
        const auto sent = f.netrove->batches.size();
        f.tick();
        EXPECT_EQ(f.netrove->batches.size(), sent + 1) << c.random;
    }
}

// The live scheduler begins and ends real background tasks of the
// application; the application's expiry reaches the handler.
TEST(BackgroundTaskScheduler, TheLiveSchedulerBracketsWorkWithTheApplicationsTasks) {
    auto& application = UIKit::UIApplication::shared();
    // The application object is shared, so counts are compared with the value at the start instead
    // of with zero.
    const auto before = application.runningBackgroundTasks();
    auto scheduler = Tavlo::BackgroundTaskScheduler::uiApplication();
    int expired = 0;
    const auto task = scheduler.beginBackgroundTask([&] { ++expired; });
    EXPECT_NE(task, Tavlo::UIBackgroundTaskInvalid);
    EXPECT_EQ(application.runningBackgroundTasks(), before + 1);
    application.expireBackgroundTasks();
    EXPECT_EQ(expired, 1);
    // The task is ended even after its expiry was reported, and the count is back where it began.
    scheduler.endBackgroundTask(task);
    EXPECT_EQ(application.runningBackgroundTasks(), before);
    // A task without an expiry handler is still a real task and has to be ended too.
    const auto quiet = scheduler.beginBackgroundTask(std::nullopt);
    EXPECT_EQ(application.runningBackgroundTasks(), before + 1);
    scheduler.endBackgroundTask(quiet);
    // Ending the invalid id leaves the count alone, so callers may pass it when no task was begun.
    scheduler.endBackgroundTask(Tavlo::UIBackgroundTaskInvalid);
    EXPECT_EQ(application.runningBackgroundTasks(), before);
}
