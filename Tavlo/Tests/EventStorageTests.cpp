#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"

#include <atomic>
#include <limits>

using namespace Tavlo::Tavlo;

namespace {
struct Fixture {
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    std::shared_ptr<Oclund::TestQueue> queue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Stovra::KVStorage> kv = TavloTesting::freshKVStorage();
    SessionListener::ManualSessionListener listener = SessionListener::manual();
    std::shared_ptr<std::atomic<bool>> background = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<EventStorageImpl> storage = std::make_shared<EventStorageImpl>();

    std::vector<Tavlo::MonitoringEvent> monitored;

    void start() {
        auto flag = background;
        storage->start({Tavlo::BackgroundChecker{[flag] { return flag->load(); }}, scheduler, queue, kv, listener.witness,
                        Tavlo::MonitoringClient{[this](const Tavlo::MonitoringEvent& event) { monitored.push_back(event); }}});
    }
    void drain() {
        while (!queue->isEmpty()) queue->executeNext();
    }
    std::optional<Foundation::Data> entry() const {
        auto value = kv->userDefaults()->objectForKey("ZoKVStoragetavlo_pending_events");
        return value && value->data() ? std::optional(*value->data()) : std::nullopt;
    }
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

TEST(EventStorage, WritesAtTheTenSecondTickOnlyWhenChanged) {
    Fixture f;
    f.start();
    EXPECT_TRUE(f.storage->pendingEvents().empty());
    for (auto id : {"a", "b", "c"}) f.storage->insert(TavloTesting::sampleEvent(id));
    f.drain();
    EXPECT_FALSE(f.entry());
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(9));
    f.drain();
    EXPECT_FALSE(f.entry());
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(1));
    f.drain();
    EXPECT_EQ(f.storedIds(), (Ids{"a", "b", "c"}));
    EXPECT_FALSE(f.storage->isDirty());
    f.kv->userDefaults()->removeObjectForKey("ZoKVStoragetavlo_pending_events");
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(10));
    EXPECT_TRUE(f.queue->isEmpty());
    EXPECT_FALSE(f.entry());
}

TEST(EventStorage, WritesAtOnceInTheBackgroundAndAtEverySessionEnd) {
    Fixture f;
    f.start();
    f.listener.triggerSessionEnd();
    f.drain();
    EXPECT_EQ(f.storedIds(), Ids{});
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
    f.listener.triggerSessionEnd();
    f.drain();
    f.storage->removeEvents({"b", "unknown"});
    f.drain();
    EXPECT_TRUE(f.storage->isDirty());
    Ids ids;
    for (const auto& event : f.storage->pendingEvents()) ids.push_back(event.id);
    EXPECT_EQ(ids, (Ids{"a", "c"}));
}

TEST(EventStorage, LoadsAnEarlierListAndIgnoresAnUnreadableOne) {
    {
        Fixture f;
        f.start();
        f.storage->insert(TavloTesting::sampleEvent("kept"));
        f.drain();
        f.listener.triggerSessionEnd();
        f.drain();
        Fixture again;
        again.start();
        ASSERT_EQ(again.storage->pendingEvents().size(), 1u);
        EXPECT_EQ(again.storage->pendingEvents()[0], TavloTesting::sampleEvent("kept"));
    }
    for (const char* stored : {"not json", R"([{"type":"","id":"A","timestamp":1,"app":"q","user":{"info":{},"ids":{}},"data":{}}])"}) {
        Fixture f;
        f.kv->userDefaults()->setObject(Foundation::PropertyListValue(Foundation::Data::fromString(stored)),
                                        "ZoKVStoragetavlo_pending_events");
        f.start();
        EXPECT_TRUE(f.storage->pendingEvents().empty()) << stored;
    }
}

TEST(EventStorage, DestroyingItStopsTheTimer) {
    Fixture f;
    f.start();
    f.storage->insert(TavloTesting::sampleEvent("a"));
    f.drain();
    f.storage.reset();
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(30));
    EXPECT_TRUE(f.queue->isEmpty());
}

TEST(EventStorage, KeepsTheNewestEventsBeyondItsBound) {
    Fixture f;
    f.start();
    for (std::size_t i = 0; i < EventStorageImpl::maximumPendingEvents + 2; ++i)
        f.storage->insert(TavloTesting::sampleEvent(std::to_string(i)));
    f.drain();
    auto events = f.storage->pendingEvents();
    ASSERT_EQ(events.size(), EventStorageImpl::maximumPendingEvents);
    EXPECT_EQ(events.front().id, "2");
    EXPECT_EQ(events.back().id, std::to_string(EventStorageImpl::maximumPendingEvents + 1));
}

TEST(EventStorageDeathTest, UseBeforeStartStops) {
    ZAVE_EXPECT_FATAL(std::make_shared<EventStorageImpl>()->insert(TavloTesting::sampleEvent("a")),
                      "Call start before using the EventStorage");
}

TEST(EventStorage, AnEventThatCannotBeEncodedIsDroppedReportedAndTheRestIsWritten) {
    Fixture f;
    f.start();
    const Mornel::JSONValue nan(std::numeric_limits<double>::quiet_NaN());
    f.storage->insert(TavloTesting::sampleEvent("a"));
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
    EXPECT_EQ(f.storage->pendingEvents().size(), 3u);
}
