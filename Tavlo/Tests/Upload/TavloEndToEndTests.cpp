/*
 * Runs the whole manager, from start() to delivery, against a loopback server in the same process.
 * Starting the manager and tracking one action put events in the storage, ticks of a manual
 * scheduler send them, and the route handler notes which event types arrive. The queues and the
 * network are real, so only the timer is under the test's control and the result has to be polled
 * for. The handler and the test share the set of types, and both take the mutex to touch it.
 */
#include "Tavlo/Sources/Core/TavloManagerImpl.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace Tavlo::Tavlo;

namespace {
// One operation at a time keeps the work given to a queue from overlapping; storage and sync each
// get a queue of their own.
std::shared_ptr<Oclund::Queue> serialQueue() {
    auto queue = std::make_shared<Foundation::OperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    return std::make_shared<Oclund::OperationQueueQueue>(queue);
}

} // namespace

TEST(TavloEndToEnd, RecordedEventsReachTheServiceAndLeaveThePendingList) {
    auto server = LoopbackServer::Server::start();
    server->trustInThisProcess();
    std::mutex mutex;
    std::set<std::string> receivedTypes;
    int accepted = 0;
    server->route("POST", "/v4/events", [&](const LoopbackServer::Request& request) {
        // The server inflates the body it was sent.
        auto body = Foundation::JSONDecoder().decode<Mornel::JSONValue>(std::string_view(request.body));
        std::lock_guard lock(mutex);
        // An HMAC-SHA512 has 64 bytes, which makes 128 hex digits. Only the length is checked
        // here, not the signature itself.
        if (body && request.header("Kestrin-Signature").size() == 128) {
            for (const auto& event : *body->objectValue()->at("events").arrayValue())
                receivedTypes.insert(*event.objectValue()->at("type").stringValue());
            ++accepted;
        }
        // The delta is read back from the key-value storage at the end, which shows that the
        // client handled the answer.
        return LoopbackServer::Response(200, R"({"delta":0.5,"last_event_timestamp":1})");
    });

    auto scheduler = std::make_shared<Oclund::TestScheduler>();
    auto deps = std::make_shared<Tavlo::TavloDependencies>();
    deps->kvStorage = TavloTesting::freshKVStorage();
    deps->secretsStorage = TavloTesting::freshSecretsStorage();
    deps->urlSession = Tavlo::TavloURLSession::live(Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration()));
    deps->idProvider = std::make_shared<TavloTesting::FakeIds>();
    deps->currentAppVersion = "1.0";
    deps->bundleVersion = "10";
    deps->documentDirectoryCreationTimestamp = [] { return std::optional<double>(); };
    deps->kestrinKey = "end-to-end-key";
    deps->baseURL = *Foundation::URL::string(server->baseURL() + "/v4/events");
    deps->qfxID = "qfx-app";
    deps->backgroundTaskScheduler = Tavlo::BackgroundTaskScheduler::uiApplication();
    deps->scheduler = scheduler;
    deps->syncQueue = serialQueue();
    deps->eventStorageQueue = serialQueue();
    deps->backgroundChecker = Tavlo::BackgroundChecker::noop();
    deps->storefrontProvider = [] { return std::optional<Tavlo::Storefront>(); };
    auto manual = SessionListener::manual();
    deps->sessionListener = manual.witness;
    deps->sessionListener.disableAutomaticSession = false;
    deps->quivet = Quivet::Quivet::noop();

    auto tavlo = std::make_shared<TavloManagerImpl>();
    tavlo->start(deps);
    tavlo->trackUserAction("class_started", {{"class", "Morning flow"}});
    // The ticks of the two-second timer send what is pending.
    ASSERT_TRUE(TestSupport::eventually([&] {
        // Each poll moves the clock one tick, so a tick that comes before an event is stored does
        // no harm: a later one sends it. The pending list is checked as well because the handler
        // sees an event before the client has had its answer and removed it.
        scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
        std::lock_guard lock(mutex);
        return receivedTypes.contains("UserAction") && tavlo->eventStorage()->pendingEvents().empty();
    }));
    std::lock_guard lock(mutex);
    // Only UserAction was tracked by hand; the other three come from starting the manager.
    for (const char* type : {"Install", "Session", "UserInfoUpdated", "UserAction"}) EXPECT_TRUE(receivedTypes.contains(type)) << type;
    EXPECT_EQ(deps->kvStorage->get(TavloNetroveImpl::deltaKey), 0.5);
}
