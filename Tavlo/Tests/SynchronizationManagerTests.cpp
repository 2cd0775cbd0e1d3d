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
    void send(std::vector<StoredEvent> events, Callback callback) override {
        std::vector<std::string> ids;
        for (const auto& event : events) ids.push_back(event.id);
        batches.push_back(ids);
        callback(events, succeed, succeed ? std::nullopt : error);
    }
};

struct Fixture {
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<Oclund::TestQueue> storageQueue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Oclund::TestQueue> syncQueue = std::make_shared<Oclund::TestQueue>();
    SessionListener::ManualSessionListener listener = SessionListener::manual();
    std::shared_ptr<EventStorageImpl> storage = std::make_shared<EventStorageImpl>();
    std::shared_ptr<FakeNetrove> netrove = std::make_shared<FakeNetrove>();
    std::shared_ptr<SynchronizationManagerImpl> manager = std::make_shared<SynchronizationManagerImpl>();
    int begun = 0;
    int ended = 0;

    explicit Fixture(std::size_t pending, bool syncOnSessionEnd = true) {
        auto kv = TavloTesting::freshKVStorage();
        kv->remove(EventStorageImpl::pendingEventsKey);
        storage->start({Tavlo::BackgroundChecker::noop(), scheduler, storageQueue, kv, listener.witness});
        for (std::size_t i = 0; i < pending; ++i) {
            std::string id = "e";
            id += std::to_string(i);
            storage->insert(TavloTesting::sampleEvent(id));
        }
        drain(*storageQueue);
        Tavlo::BackgroundTaskScheduler tasks{[this](std::optional<std::function<void()>>) { return ++begun; },
                                             [this](Tavlo::UIBackgroundTaskIdentifier id) {
                                                 if (id != Tavlo::UIBackgroundTaskInvalid) ++ended;
                                             }};
        manager->start({storage, listener.witness, tasks, netrove, scheduler, syncQueue, syncOnSessionEnd});
    }
    static void drain(Oclund::TestQueue& queue) {
        while (!queue.isEmpty()) queue.executeNext();
    }
    void runSyncs() {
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
    Fixture f(1200);
    f.runSyncs();
    // The start asks for two syncs; the second sees the first batch still
    // pending in the storage and does not send it again.
    ASSERT_FALSE(f.netrove->batches.empty());
    EXPECT_EQ(f.netrove->batches[0].front(), "e0");
    EXPECT_EQ(f.netrove->batches[0].size(), 500u);
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
    f.runSyncs();
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
    f.runSyncs();
    std::set<std::string> sent;
    for (const auto& batch : f.netrove->batches)
        for (const auto& id : batch) EXPECT_TRUE(sent.insert(id).second) << id << " sent twice";
    EXPECT_EQ(sent.size(), 1200u);
    EXPECT_TRUE(f.storage->pendingEvents().empty());
    EXPECT_EQ(f.begun, f.ended);
}

TEST(SynchronizationManager, NothingPendingSendsNothing) {
    Fixture f(0);
    f.runSyncs();
    EXPECT_TRUE(f.netrove->batches.empty());
    EXPECT_GT(f.begun, 0);
    EXPECT_EQ(f.begun, f.ended);
}

TEST(SynchronizationManager, FailedUploadKeepsEventsAndTellsWhy) {
    std::vector<std::string> lines;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry.message); });
    Fixture f(3);
    f.netrove->succeed = false;
    f.netrove->error = TavloNetroveImpl::ServerError{TavloNetroveImpl::ServerError::Case::eventValidation, "x", 0}.asError();
    f.runSyncs();
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
    f.runSyncs();
    Runtime::Log::resetSink();
    ASSERT_GE(f.netrove->batches.size(), 2u);
    EXPECT_EQ(f.netrove->batches.front(), f.netrove->batches.back());
    EXPECT_EQ(f.storage->pendingEvents().size(), 3u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[TAVLO] \u274C ERROR: Failed event validation: x"), lines.end());
}

TEST(SynchronizationManager, SessionSignals) {
    {
        Fixture f(0, true);
        f.runSyncs();
        f.listener.triggerSessionEnd();
        EXPECT_EQ(f.syncQueue->operationCount(), 1u);
        f.runSyncs();
        f.listener.triggerSessionStart();
        EXPECT_EQ(f.syncQueue->operationCount(), 2u);
        EXPECT_FALSE(f.manager->isSuspended());
    }
    {
        Fixture f(2, false);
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
        EXPECT_EQ(f.syncQueue->operationCount(), 1u);
        f.runSyncs();
        EXPECT_EQ(f.netrove->batches.back(), (std::vector<std::string>{"late1", "late2"}));
    }
}

TEST(SynchronizationManagerDeathTest, UseBeforeStartStops) {
    ZAVE_EXPECT_FATAL(std::make_shared<SynchronizationManagerImpl>()->sync(false),
                      "Call start before trying to use the synch manager");
}
