// Event tracking: recording events into the pending list (the user's record
// read per event, as every event carries it), writing the list, and building
// one upload body (JSON, gzip, signature) for a full batch.
#include "Tools/TestSupport/TestSupport.hpp"
#include "Hestora/Sources/HestoraManager.hpp"
#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"
#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using Mornel::JSONValue;
using namespace Tavlo::Tavlo;

// Every run works in a fresh sandbox root of its own, never the user's; the
// shared user defaults that point into it are dropped before it goes.
struct FreshRoot : TestSupport::TemporarySandbox {
    FreshRoot() : TemporarySandbox([] { Foundation::UserDefaults::resetShared(); }) {}
};

// Answers every id request from constants, so the events carry two stable ids with no lookup or
// generation in the measured time. Both appear in allIds(), while id() reports nothing for any
// name, and the advertising and vendor ids stay empty.
class FixedIds final : public Hestora::HestoraManager {
public:
    using Id = Hestora::Hestora::Id;
    void start(Hestora::HestoraDependencies) override {}
    std::optional<Id> id(const std::string&) const override { return std::nullopt; }
    std::map<std::string, Id> allIds() const override {
        return {{"keychain_id", keychainId()}, {"userdefaults_id", userdefaultsId()}};
    }
    Id userdefaultsId() const override { return {Id::CreationType::readFromFile, "userdefaults_id", "5A0B0C0D-1111-2222-3333-444455556666", "User Defaults ID"}; }
    Id keychainId() const override { return {Id::CreationType::readFromFile, "keychain_id", "6A0B0C0D-1111-2222-3333-444455556666", "Keychain ID"}; }
    Id keychainUserdefaultsId() const override { return keychainId(); }
    Id idfa() const override { return {}; }
    std::optional<Id> identifierForVendor() const override { return std::nullopt; }
    Id notBackuppableKeychainFileId() const override { return {}; }
    tl::expected<void, Foundation::Error> addIDFetcher(const std::string&, Hestora::Hestora::IdFetcher) override { return {}; }
    Hestora::IDFAAuthorizationStatus idfaAuthorizationStatus() const override { return Hestora::IDFAAuthorizationStatus::denied; }
    void requestTrackingAuthorization(std::function<void(Hestora::IDFAAuthorizationStatus)>) override {}
};

// The index and the timestamp follow i: action(3) has index 3 and timestamp 1700000003. The
// session id is a new UUID on each call, so payloads differ between runs in content but not in
// shape.
UserAction::Payload action(int i) {
    UserAction::Payload payload;
    payload.actionKind = "class_started";
    payload.actionInfo = {{"class_name", JSONValue("Morning flow")}, {"index", JSONValue(i)}, {"duration", JSONValue(1200.5)}};
    payload.secondsFromSessionStart = 12.5;
    payload.sessionId = Foundation::UUID();
    payload.timestamp = 1.7e9 + i;
    return payload;
}

// Two of the values are objects themselves, so reading and encoding the record also covers nested
// JSON.
JSONValue::Object typicalUserInfo() {
    return {{"app_version", JSONValue("3.2.1")}, {"bundle_version", JSONValue("321")}, {"locale", JSONValue("en_US")},
            {"device", JSONValue(JSONValue::Object{{"ios_version", JSONValue("17.1")}, {"type", JSONValue("iPhone")}})},
            {"experiment", JSONValue(JSONValue::Object{{"paywall", JSONValue(2)}, {"onboarding", JSONValue(1)}})}};
}

// 10,000 user actions from payload to the in-memory list, then one write of the list.
void RecordAndStoreTenThousandEvents(benchmark::State& state) {
    // Declared first, so the sandbox exists before the storages below are built and is destroyed
    // after them, locals being destroyed in reverse order.
    FreshRoot root;
    auto kv = std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard());
    auto secrets = std::make_shared<Stovra::SecretsStorage>("app.zave.bench");
    // The record has to be stored before the loop, because tracking reads it back for every event.
    Tavlo::updateUserInfo(*secrets, typicalUserInfo());
    // Built once, ahead of the timed loop, so that making UUIDs and dictionaries is not counted.
    // Each iteration tracks these same 10,000 payloads.
    std::vector<UserAction::Payload> payloads;
    for (int i = 0; i < 10000; ++i) payloads.push_back(action(i));
    for (auto _ : state) {
        // Each iteration gets its own queue, storage and manager. Building and starting them
        // happens with the timer paused, leaving tracking, the queued work and the write as the
        // timed part.
        state.PauseTiming();
        auto queue = std::make_shared<Oclund::TestQueue>();
        auto storage = std::make_shared<EventStorageImpl>();
        storage->start({Tavlo::BackgroundChecker::noop(), std::make_shared<Oclund::TestScheduler>(), queue, kv,
                        SessionListener::manual().witness});
        EventManagerImpl manager;
        EventManagerDependencies deps;
        deps.storage = storage;
        deps.idProvider = std::make_shared<FixedIds>();
        deps.secretsStorage = secrets;
        deps.qfxID = "qfx-app";
        // An empty storefront keeps any store lookup out of the measurement.
        deps.storefrontProvider = [] { return std::optional<Tavlo::Storefront>(); };
        manager.start(deps);
        state.ResumeTiming();
        // Tracking comes first, then the queue is run by hand on this thread. isEmpty() is asked
        // again after each step, so work queued by other work also finishes here, before
        // pendingEvents() is read for the write.
        for (const auto& payload : payloads) manager.trackUserAction(payload);
        while (!queue->isEmpty()) queue->executeNext();
        // The whole list is encoded as JSON and stored once, after all the events, so its cost is
        // shared by the 10,000 rather than paid for each.
        kv->set(storage->pendingEvents(), EventStorageImpl::pendingEventsKey, Foundation::JSONEncoder());
        benchmark::DoNotOptimize(storage->pendingEvents().size());
    }
    // Counting events instead of iterations makes the reported rate events per second: 3
    // iterations count as 30,000 items.
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(RecordAndStoreTenThousandEvents)->Unit(benchmark::kMillisecond);

// The floor of the above: the same 10,000 user records read from the keychain alone.
void ReadUserRecordTenThousandTimes(benchmark::State& state) {
    FreshRoot root;
    auto secrets = std::make_shared<Stovra::SecretsStorage>("app.zave.bench");
    Tavlo::updateUserInfo(*secrets, typicalUserInfo());
    // One iteration makes as many reads as the benchmark above tracks events, so the two times
    // compare directly. What the other takes beyond this one is spent on building the events, the
    // queue and the write.
    for (auto _ : state)
        for (int i = 0; i < 10000; ++i) benchmark::DoNotOptimize(Tavlo::userInfo(*secrets).data.size());
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(ReadUserRecordTenThousandTimes)->Unit(benchmark::kMillisecond);

// Builds stored events directly, without the manager or the storage, so the upload benchmarks
// depend on neither. Timestamps run from 1700000000 to 1700000499, one second apart.
std::vector<StoredEvent> batch() {
    std::vector<StoredEvent> events;
    for (int i = 0; i < 500; ++i) {
        // Kept in a variable because the id, the timestamp and the data of one event must all come
        // from the same payload; a second action(i) would carry another session id.
        auto payload = action(i);
        events.push_back(StoredEvent{EventType::userAction(), payload.id.uuidString(), payload.timestamp, std::nullopt,
                                     "qfx-app", User{typicalUserInfo(), {{"keychain_id", "6A0B"}, {"userdefaults_id", "5A0B"}}},
                                     payload.data()});
    }
    return events;
}

// One full batch of 500 events: request times, JSON, gzip.
void PrepareBatchBody(benchmark::State& state) {
    FreshRoot root;
    auto client = std::make_shared<TavloNetroveImpl>();
    client->start({*Foundation::URL::string("https://127.0.0.1/v4/events"), {}, {}, nullptr, true, "qfx", "iOS-4.0.0",
                   "bench-key", "client", Tavlo::MonitoringClient::noop()});
    // Made before the loop, so only the preparation of the body is timed.
    auto events = batch();
    std::size_t bodySize = 0;
    for (auto _ : state) {
        auto body = client->prepareBody(events, 1.7e9, 1.5, 12.25);
        // The same events and times go in on every pass, so keeping the size from the last one is
        // enough for the counter below.
        bodySize = body->count();
        benchmark::DoNotOptimize(body);
    }
    state.counters["bodyBytes"] = static_cast<double>(bodySize);
    // Encoded after the loop, so it adds nothing to the time. It covers the events alone, and set
    // beside bodyBytes it shows how far the compression shrinks them.
    state.counters["jsonBytes"] = static_cast<double>(Foundation::JSONEncoder().encode(events)->count());
}
BENCHMARK(PrepareBatchBody)->Unit(benchmark::kMillisecond);

// Signing that body (hex of the body, HMAC-SHA512).
void SignBatchBody(benchmark::State& state) {
    FreshRoot root;
    auto client = std::make_shared<TavloNetroveImpl>();
    client->start({*Foundation::URL::string("https://127.0.0.1/v4/events"), {}, {}, nullptr, true, "qfx", "iOS-4.0.0",
                   "bench-key", "client", Tavlo::MonitoringClient::noop()});
    // Prepared once, so encoding and compression stay out of the signing time. Both optional times
    // are left out here, unlike in PrepareBatchBody.
    auto body = client->prepareBody(batch(), 1.7e9, std::nullopt, std::nullopt);
    auto url = *Foundation::URL::string("https://127.0.0.1/v4/events");
    // The date is read anew on every pass, so the clock read is part of the measured time; the
    // other inputs stay fixed.
    for (auto _ : state)
        benchmark::DoNotOptimize(Tavlo::kestrinHeaders(url, body, Foundation::Date::now(), "REQ", "bench-key"));
}
BENCHMARK(SignBatchBody)->Unit(benchmark::kMicrosecond);

} // namespace
