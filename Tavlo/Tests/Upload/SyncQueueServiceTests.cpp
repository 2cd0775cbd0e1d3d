// The pending line against the local event-tracking service over HTTPS: the
// upload client is the real one, time is the manual scheduler's.
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tavlo/Sources/Core/SyncManager/SynchronizationManager.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Tavlo::Tavlo;
using LocalServices::Fault;
using LocalServices::Service;

namespace {

constexpr const char* signingKey = "sync-queue-test-key";

// Starts the service on the first call and hands the same instance to each later one, so faults,
// received requests and accepted events outlive a test. That is why the tests call reset() before
// they build a Line: a count such as requests() == 1 holds only from an empty record.
LocalServices::Services& services() {
    static std::unique_ptr<LocalServices::Services> shared = [] {
        LocalServices::Options options;
        options.kestrinKey = signingKey;
        options.qfxID = "zave-test";
        auto made = LocalServices::Services::start(options);
        made->trustInThisProcess();
        return made;
    }();
    return *shared;
}

// Leaves `times` at its default, and the server-error test relies on that: its fault answers four
// requests in a row and ends only at reset(). Tests that want the service to recover by itself set
// `times` to the number of refusals.
Fault statusFault(int status, std::string body) {
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}

// A started storage, upload client and synchronization manager; the syncs run
// when the test drains the queues (each waits for its answer from the service).
struct Line {
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<Oclund::TestQueue> storageQueue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Oclund::TestQueue> syncQueue = std::make_shared<Oclund::TestQueue>();
    SessionListener::ManualSessionListener listener = SessionListener::manual();
    std::shared_ptr<Stovra::KVStorage> kv = TavloTesting::freshKVStorage();
    std::shared_ptr<EventStorageImpl> storage = std::make_shared<EventStorageImpl>();
    std::shared_ptr<TavloNetroveImpl> netrove = std::make_shared<TavloNetroveImpl>();
    std::shared_ptr<SynchronizationManagerImpl> manager = std::make_shared<SynchronizationManagerImpl>();
    std::vector<Tavlo::MonitoringEvent> monitored;

    // Builds the whole line and lets the first sync run before returning, so a test sees
    // requests() == 1 without moving the clock. The order matters: saved events are cleared before
    // the storage starts, and the new ones are inserted before the manager starts, so the first
    // batch can already be a full one.
    explicit Line(std::size_t pending) {
        auto session = Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration());
        kv->remove(EventStorageImpl::pendingEventsKey);
        std::filesystem::remove(EventStorageImpl::defaultPendingEventsFile());
        // The callback keeps a pointer to this Line, so the object has to stay where it was built;
        // the tests hold it as a local and do not copy or move it.
        auto monitoring = Tavlo::MonitoringClient{[this](const Tavlo::MonitoringEvent& event) { monitored.push_back(event); }};
        storage->start({Tavlo::BackgroundChecker::noop(), scheduler, storageQueue, kv, listener.witness, monitoring});
        for (std::size_t i = 0; i < pending; ++i) insert("e" + std::to_string(i));
        netrove->start(NetroveDependencies{*Foundation::URL::string(services().trackingEventsURL()), {},
                                           Tavlo::TavloURLSession::live(session), kv, true, "zave-test", "iOS-4.0.0",
                                           signingKey, "UD-1", monitoring});
        // Background time is granted at once with a fixed identifier and the expiry handler is
        // dropped, so no sync here is cut short by expiry.
        Tavlo::BackgroundTaskScheduler tasks{[](std::optional<std::function<void()>>) { return 1; },
                                             [](Tavlo::UIBackgroundTaskIdentifier) {}};
        // Each back-off wait is its whole bound, so the times are known.
        manager->start({storage, listener.witness, tasks, netrove, scheduler, syncQueue, true, monitoring, [] { return 1.0; }});
        run();
    }
    // Drains only the storage queue: the event is pending on return, but sending it waits for
    // run() or advance().
    void insert(const std::string& id) {
        storage->insert(TavloTesting::sampleEvent(id));
        while (!storageQueue->isEmpty()) storageQueue->executeNext();
    }
    // Work on one queue can put work on the other, so the outer loop repeats until both are empty
    // at the same check. A single pass could leave a sync that a storage step had just added.
    void run() {
        while (!syncQueue->isEmpty() || !storageQueue->isEmpty()) {
            while (!syncQueue->isEmpty()) syncQueue->executeNext();
            while (!storageQueue->isEmpty()) storageQueue->executeNext();
        }
    }
    // Moves time in two-second steps and finishes the work of each step before the next. The
    // division drops a remainder, so advance(5) would move only 4 s; pass even numbers.
    void advance(int seconds) {
        for (int i = 0; i < seconds / 2; ++i) {
            scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
            run();
        }
    }
    // Counts requests that reached the service, refused ones included, while accepted() counts
    // single events it took. After a refused batch of 500 and a delivered one of 100 they read 2
    // and 100.
    std::size_t requests() const { return services().received(Service::tracking).size(); }
    std::size_t accepted() const { return services().trackingEvents().size(); }
};

} // namespace

TEST(SyncQueueAgainstTheService, ARefusedBatchIsSetAsideAndTheNextOneGoes) {
    struct Case {
        const char* name;
        int status;
        std::string body;
    };
    const Case cases[] = {
        {"event validation", 422, R"({"error_code":101,"message":"event 3 has no type"})"},
        {"a malformed request", 400, R"({"error_code":400,"message":"Malformed body"})"},
    };
    for (const auto& c : cases) {
        services().reset();
        auto refusal = statusFault(c.status, c.body);
        // One refusal only, so the second batch meets a working service.
        refusal.times = 1;
        services().injectFault(Service::tracking, "/v4/events", refusal);
        // Two batches: the first 500 are refused, the last 100 go.
        Line line(600);
        EXPECT_EQ(line.requests(), 1u) << c.name;
        EXPECT_EQ(line.storage->pendingEvents().size(), 100u) << c.name;
        // ASSERT rather than EXPECT, because the next lines index the first element.
        ASSERT_EQ(line.monitored.size(), 1u) << c.name;
        EXPECT_EQ(line.monitored[0].categories, (std::vector<std::string>{"refused_batch"})) << c.name;
        EXPECT_EQ(line.monitored[0].info.at("status_code"), Mornel::JSONValue(static_cast<long long>(c.status))) << c.name;
        EXPECT_EQ(line.monitored[0].info.at("event_count"), Mornel::JSONValue(500LL)) << c.name;
        // A refusal brings no back-off: the remaining 100 go on the very next tick.
        line.advance(2);
        EXPECT_EQ(line.requests(), 2u) << c.name;
        EXPECT_EQ(line.accepted(), 100u) << c.name;
        EXPECT_TRUE(line.storage->pendingEvents().empty()) << c.name;
    }
}

TEST(SyncQueueAgainstTheService, ServerErrorsBackOffAndTheBatchGoesOnceTheServiceAnswers) {
    services().reset();
    services().injectFault(Service::tracking, "/v4/events", statusFault(500, ""));
    Line line(3);
    EXPECT_EQ(line.requests(), 1u);
    // Retries wait 4 s, then 8 s, then 16 s: one request each, none between.
    struct Step {
        int seconds;
        std::size_t requests;
    };
    // Each pair stops 2 s short of a retry and then crosses it: 2 + 2 = 4, 6 + 2 = 8, 14 + 2 = 16.
    // The count must hold at the first step and rise by one at the second.
    for (const auto& step : {Step{2, 1}, Step{2, 2}, Step{6, 2}, Step{2, 3}, Step{14, 3}, Step{2, 4}}) {
        line.advance(step.seconds);
        EXPECT_EQ(line.requests(), step.requests) << "after " << step.seconds << " s more";
    }
    // Unlike a 400 or 422, a 500 keeps the events pending and reports nothing to monitoring.
    EXPECT_EQ(line.storage->pendingEvents().size(), 3u);
    EXPECT_TRUE(line.monitored.empty());
    // The service recovers: the next retry, 32 s on, delivers the batch.
    services().reset();
    // The recovery alone triggers nothing. The wait has doubled again, so 30 s pass without a
    // delivery and the last 2 s bring it.
    line.advance(30);
    EXPECT_EQ(line.accepted(), 0u);
    line.advance(2);
    EXPECT_EQ(line.accepted(), 3u);
    EXPECT_TRUE(line.storage->pendingEvents().empty());
    // From then on every tick sends what is pending.
    line.insert("later");
    line.advance(2);
    EXPECT_EQ(line.accepted(), 4u);
}

TEST(SyncQueueAgainstTheService, ABatchRefusedAsTooLargeGoesAgainInHalves) {
    services().reset();
    auto tooLarge = statusFault(413, R"({"error_code":413,"message":"Request Entity Too Large"})");
    // Two refusals bring the batch size from 500 to 250 and then 125, the first size that gets
    // through.
    tooLarge.times = 2;
    services().injectFault(Service::tracking, "/v4/events", tooLarge);
    Line line(600);
    // 500 refused, then 250 refused; 125 go, then 250, then the last 225.
    struct Step {
        std::size_t requests;
        std::size_t accepted;
    };
    EXPECT_EQ(line.requests(), 1u);
    // Each step is one tick, so a 413 causes no back-off either. After the success at 125 the size
    // doubles to 250, which leaves 600 - 125 - 250 = 225 for the last request.
    for (const auto& step : {Step{2, 0}, Step{3, 125}, Step{4, 375}, Step{5, 600}}) {
        line.advance(2);
        EXPECT_EQ(line.requests(), step.requests);
        EXPECT_EQ(line.accepted(), step.accepted);
    }
    EXPECT_TRUE(line.storage->pendingEvents().empty());
    EXPECT_TRUE(line.monitored.empty()) << "nothing was set aside";
    // Back at full size: 500 go in one request.
    for (int i = 0; i < 500; ++i) line.insert("more" + std::to_string(i));
    line.advance(2);
    EXPECT_EQ(line.requests(), 6u);
    EXPECT_EQ(line.accepted(), 1100u);
}

// A batch of one cannot be halved, so it takes the path of a refused batch: reported once and
// dropped. Otherwise it would hold up the events behind it.
TEST(SyncQueueAgainstTheService, ASingleEventRefusedAsTooLargeIsSetAside) {
    services().reset();
    auto tooLarge = statusFault(413, "");
    tooLarge.times = 1;
    services().injectFault(Service::tracking, "/v4/events", tooLarge);
    Line line(1);
    EXPECT_EQ(line.requests(), 1u);
    EXPECT_TRUE(line.storage->pendingEvents().empty()) << "not sent again and again";
    ASSERT_EQ(line.monitored.size(), 1u);
    EXPECT_EQ(line.monitored[0].categories, (std::vector<std::string>{"refused_batch"}));
    EXPECT_EQ(line.monitored[0].info.at("status_code"), Mornel::JSONValue(413LL));
    // Shows that the line still moves after the drop.
    line.insert("next");
    line.advance(2);
    EXPECT_EQ(line.accepted(), 1u);
}
