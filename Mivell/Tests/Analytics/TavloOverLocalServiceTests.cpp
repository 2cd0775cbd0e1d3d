// The analytics engine over the real tracking client, which uploads to the
// local event-tracking service over loopback HTTPS.
#include "Mivell/Tests/Analytics/AnalyticsTestSupport.hpp"

#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Tavlo/Sources/Core/TavloManagerImpl.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/LocalServices/LocalServices.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace AnalyticsTests;

namespace {

// Allows one operation at a time, so tasks put on one of these queues never overlap. Each call
// builds a new queue, which gives the client's sync work and its event storage separate ones.
std::shared_ptr<Oclund::Queue> serialQueue() {
    auto queue = std::make_shared<Foundation::OperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    return std::make_shared<Oclund::OperationQueueQueue>(queue);
}

// Counts the events that contain the text anywhere, so an event adds one however often the text
// occurs in it. The match is a plain substring: "\"counter\":1" would also match an event holding
// "\"counter\":12".
long count(const std::vector<std::string>& events, const std::string& text) {
    return std::count_if(events.begin(), events.end(),
                         [&](const std::string& event) { return event.find(text) != std::string::npos; });
}

TEST(AnalyticsOverTavlo, TrackedEventsReachTheTrackingServiceOnlyAfterSetUp) {
    LocalServices::Options options;
    // The client below takes its key and qfxID from these same options, so both ends work with one
    // set of values.
    options.kestrinKey = "analytics-test-signing-key";
    auto services = LocalServices::Services::start(options);
    ASSERT_NE(services, nullptr);
    services->trustInThisProcess();

    // Virtual time: it moves only when the test calls advance, so work the client times on it
    // waits for the polling loop below.
    auto scheduler = std::make_shared<Oclund::TestScheduler>();
    auto deps = std::make_shared<Tavlo::TavloDependencies>();
    deps->kvStorage = TavloTesting::freshKVStorage();
    deps->secretsStorage = TavloTesting::freshSecretsStorage();
    deps->urlSession = Tavlo::TavloURLSession::live(
        Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration()));
    deps->idProvider = std::make_shared<TavloTesting::FakeIds>();
    deps->currentAppVersion = "1.0";
    deps->bundleVersion = "10";
    deps->documentDirectoryCreationTimestamp = [] { return std::optional<double>(); };
    deps->kestrinKey = options.kestrinKey;
    deps->baseURL = *Foundation::URL::string(services->trackingEventsURL());
    deps->qfxID = options.qfxID;
    deps->backgroundTaskScheduler = Tavlo::BackgroundTaskScheduler::uiApplication();
    deps->scheduler = scheduler;
    deps->syncQueue = serialQueue();
    deps->eventStorageQueue = serialQueue();
    deps->backgroundChecker = Tavlo::BackgroundChecker::noop();
    deps->storefrontProvider = [] { return std::optional<Tavlo::Storefront>(); };
    deps->sessionListener = Tavlo::Tavlo::SessionListener::manual().witness;
    auto tavlo = std::make_shared<Tavlo::Tavlo::TavloManagerImpl>();
    tavlo->start(deps);

    auto manager = std::make_shared<Manager>();
    auto store = makeStore(manager);
    // Raises the counter to 1 while the analytics has neither services nor trackers. The value 1
    // therefore marks an event that must not turn up later.
    dispatchAndSettle(*store, *manager->analytics, std::make_shared<Increment>());  // before set-up

    // Sits beside the tracking client in the same service list, so the test can see what the
    // analytics handed out without waiting for an upload.
    auto recorder = std::make_shared<RecordingService>();
    manager->analytics->setup(
        {{std::make_shared<Mivell::TavloTrackingService>(tavlo), recorder},
         {std::make_shared<Mivell::TrackUserAction<TestState, Increment>>(
             "counter_increased", nullptr,
             [](const TestState&, const TestState& n, const Increment&) {
                 // Reads the state after the change, so the second increment reports 2 and not 1.
                 return Tavlo::TavloDictionary{{"counter", n.counter}};
             })},
         tavlo,
         false},
        {});
    dispatchAndSettle(*store, *manager->analytics, std::make_shared<Increment>());
    EXPECT_EQ(recorder->lines(), std::vector<std::string>{"event counter_increased [\"counter\": 2]"});

    // Each poll moves the virtual clock on by two seconds and then looks at what the service has
    // received. The loop ends at the first matching event, or fails when the limit is reached.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] {
            scheduler->advance(Dispatch::DispatchTimeInterval::seconds(2));
            return count(services->trackingEvents(), "counter_increased") > 0;
        },
        20));
    const auto events = services->trackingEvents();
    // Exactly one event arrived and it carries 2, so the increment from before the set-up was
    // neither kept back and sent late nor added to the upload.
    EXPECT_EQ(count(events, "counter_increased"), 1);
    EXPECT_EQ(count(events, "\"counter\":1"), 0);
    EXPECT_EQ(count(events, "\"counter\":2"), 1);
}

} // namespace
