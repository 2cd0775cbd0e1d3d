/*
 * Tests the network cache level alone, the chain of levels behind cache(), the memory blacklist
 * and bulk lookups. Network cases download from a loopback server started for the test, and custom
 * URL protocols take its place where a test must decide the answer or its moment. Results may come
 * after the call returns, so tests pass them through promises or lookup() and then compare value,
 * error, metadata and the number of requests the server saw. cache() and the blacklist are shared
 * by the whole process, so several tests rebuild the chain or reinstall the default rules around
 * their own changes.
 */
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCache.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCacheOperation.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Ostrel/Tests/TestCaches.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace Ostrel;
using OstrelTests::lookup;
using OstrelTests::TableCache;

namespace {

class NetworkCacheTest : public ::testing::Test {
protected:
    // Runs before each test, so every test has its own server and requestCount() counts from zero.
    void SetUp() override {
        server = LoopbackServer::Server::start();
        server->trustInThisProcess();
        // The delay keeps a download in flight for 300 ms, so a second request for the same key
        // can still join it. With an immediate answer the first download could be over before the
        // second call.
        server->route("GET", "/slow.txt", [](const LoopbackServer::Request&) {
            return LoopbackServer::Response(200, "slow body", "text/plain").delayed(std::chrono::milliseconds(300));
        });
        // An error status with an HTML body under an image name: the transfer itself succeeds, but
        // the bytes make no picture.
        server->route("GET", "/missing.png", [](const LoopbackServer::Request&) {
            return LoopbackServer::Response(404, "<html>not here</html>", "text/html");
        });
    }
    std::unique_ptr<LoopbackServer::Server> server;
};

} // namespace

// Two callers with the same key and value type overlap, and both must get the full answer from a
// single request.
TEST_F(NetworkCacheTest, JoinsRequestsForOneKeyIntoOneDownload) {
    auto cache = std::make_shared<NetworkCache>();
    const std::string key = server->baseURL() + "/slow.txt";
    std::promise<void> bothDone;
    std::atomic<int> answers{0};
    // Sized before the requests start, so each callback writes its own slot and the vector never
    // reallocates.
    std::vector<std::string> values(2);
    std::vector<double> progress;
    std::mutex mutex;
    // The requests differ in token and in the flag that raises the priority; neither difference
    // may split the download in two.
    for (int i = 0; i < 2; ++i)
        cache->get<std::string>(
            key, [&](double fraction) { std::lock_guard g(mutex); progress.push_back(fraction); },
            "token-" + std::to_string(i), i == 1,
            [&, i](std::optional<std::string> value, std::optional<CacheError> error, std::optional<Metadata> metadata) {
                EXPECT_EQ(error, std::nullopt);
                EXPECT_EQ(metadata, (Metadata{{"entry_key", key}}));
                values[i] = value.value_or("none");
                // The atomic increment lets exactly one callback see 2. Fulfilling the promise a
                // second time would throw.
                if (++answers == 2) bothDone.set_value();
            });
    ASSERT_EQ(bothDone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(values, (std::vector<std::string>{"slow body", "slow body"}));
    // Two answers but one request: this is the check that proves the joining, since two separate
    // downloads would pass all the checks above.
    EXPECT_EQ(server->requestCount(), 1u);
    std::lock_guard g(mutex);
    ASSERT_FALSE(progress.empty());
    for (double fraction : progress) EXPECT_TRUE(fraction >= 0 && fraction <= 1) << fraction;
}

namespace {

// Answers every request for one host with a fixed body, or with an error.
struct FixedProtocol final : Foundation::URLProtocol {
    FixedProtocol(std::string host, std::string body) : host(std::move(host)), body(std::move(body)) {}
    std::string host;
    std::string body;
    // Tells which of several protocols for the same host took a request. Atomic because loading
    // may start on a thread other than the one that reads the count.
    std::atomic<int> loads{0};
    // Compares the host alone, so any path on that host is taken.
    bool canInit(const Foundation::URLRequest& request) const override { return request.url.host() == host; }
    void startLoading(const Foundation::URLRequest& request, Completion completion) override {
        ++loads;
        // An empty body selects the error answer. Either way the completion runs inside
        // startLoading, before it returns.
        if (body.empty())
            completion(std::nullopt, std::nullopt,
                       Foundation::makeURLError(Foundation::URLError::Code::resourceUnavailable, request.url, "none"));
        else completion(Foundation::Data::fromString(body), std::nullopt, std::nullopt);
    }
};

} // namespace

// Covers the order in which protocols are asked, an error from a protocol, and the fall through to
// the real network.
TEST_F(NetworkCacheTest, CustomURLProtocolsAnswerTheRequestsTheyTakeBeforeTheNetwork) {
    auto media = std::make_shared<FixedProtocol>("media.example", "from the protocol");
    auto shadowed = std::make_shared<FixedProtocol>("media.example", "from the second protocol");
    auto failing = std::make_shared<FixedProtocol>("broken.example", "");
    // The order of the list matters: media and shadowed accept the same host, and the checks below
    // expect the earlier one to win.
    configureSharedCache({media, shadowed, failing}, NetworkCache::maxConcurrentNetworkOperations);
    auto network = cache()->underlyingCaches<NetworkCache>();
    ASSERT_EQ(network.size(), 1u);
    EXPECT_EQ(network.front()->customURLProtocols().size(), 3u);

    struct Case {
        std::string key;
        std::optional<std::string> value;
        std::optional<CacheError> error;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"https://media.example/a.txt", "from the protocol", std::nullopt},
             {"https://broken.example/a.txt", std::nullopt, CacheError::networkError()},
             {server->baseURL() + "/slow.txt", "slow body", std::nullopt},  // no protocol takes it
         }) {
        auto answer = lookup<std::string>(*network.front(), c.key);
        ASSERT_TRUE(answer) << c.key;
        EXPECT_EQ(answer->value, c.value) << c.key;
        EXPECT_EQ(answer->error, c.error) << c.key;
        // The metadata names the key in all three cases, also when the lookup ends in an error.
        EXPECT_EQ(answer->metadata, (Metadata{{"entry_key", c.key}})) << c.key;
    }
    // The first protocol that accepts a request gets it alone: media loads once, and shadowed is
    // never started although it would accept the same URL.
    EXPECT_EQ(media->loads, 1);
    EXPECT_EQ(shadowed->loads, 0);
    EXPECT_EQ(failing->loads, 1);
    // Of the three keys, just the loopback one reached the server.
    EXPECT_EQ(server->requestCount(), 1u);
    // Takes the protocols out of the shared chain again; otherwise later tests that use cache()
    // would still run with them.
    configureSharedCache({}, NetworkCache::maxConcurrentNetworkOperations);
}

namespace {

// Holds each request until the test answers it.
struct HeldProtocol final : Foundation::URLProtocol {
    // A promise can be fulfilled once, so one instance serves one request; a second startLoading
    // would throw.
    std::promise<Completion> started;
    bool canInit(const Foundation::URLRequest&) const override { return true; }
    void startLoading(const Foundation::URLRequest&, Completion completion) override {
        // Hands the completion to the test, which then decides when the download ends.
        started.set_value(std::move(completion));
    }
};

} // namespace

// The background task must cover the download and its callbacks, and must end early when the
// application's time runs out.
TEST(NetworkCacheBackgroundTask, LastsUntilTheCallbacksHaveRunOrTimeRunsOut) {
    auto& app = UIKit::UIApplication::shared();
    // The first round answers while the task is still running, the second lets the time run out
    // before the answer.
    for (bool expires : {false, true}) {
        SCOPED_TRACE(expires ? "expired" : "delivered");
        auto held = std::make_shared<HeldProtocol>();
        auto cache = std::make_shared<NetworkCache>(NetworkCache::maxConcurrentNetworkOperations, std::nullopt,
                                                    std::vector<std::shared_ptr<Foundation::URLProtocol>>{held});
        // The application object is shared, so the counts are compared with this starting value
        // and not with zero.
        const auto before = app.runningBackgroundTasks();
        std::promise<std::pair<std::optional<std::string>, std::size_t>> answered;
        cache->get<std::string>("https://media.example/a.txt", nullptr, "t", false,
                                [&](std::optional<std::string> value, auto, auto) {
                                    // Counts the tasks from inside the callback, because a count
                                    // taken afterwards could not show whether the task was still
                                    // held while the callback ran.
                                    answered.set_value({value, app.runningBackgroundTasks()});
                                });
        auto started = held->started.get_future();
        // Once loading has started, the operation exists and has taken its background task, so the
        // checks below do not race with the queue.
        ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto complete = started.get();
        // The pointer is kept so that the task identifier can still be read after the download has
        // finished.
        auto operation = cache->operation("https://media.example/a.txt");
        ASSERT_TRUE(operation);
        EXPECT_NE(operation->taskID(), UIKit::UIApplication::invalidBackgroundTask);
        EXPECT_EQ(app.runningBackgroundTasks(), before + 1);
        if (expires) {
            // Expiry must both end the task and reset the operation's identifier, while the held
            // request stays open.
            app.expireBackgroundTasks();
            EXPECT_EQ(operation->taskID(), UIKit::UIApplication::invalidBackgroundTask);
            EXPECT_EQ(app.runningBackgroundTasks(), before);
        }
        // Running out of time does not cancel the download.
        complete(Foundation::Data::fromString("body"), std::nullopt, std::nullopt);
        auto answer = answered.get_future();
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        auto [value, runningInCallback] = answer.get();
        EXPECT_EQ(value, "body");
        // With a starting count of 0, the callback sees 1 in the delivered round and 0 in the
        // expired one.
        EXPECT_EQ(runningInCallback, expires ? before : before + 1);
        EXPECT_EQ(app.runningBackgroundTasks(), before);
        EXPECT_EQ(operation->taskID(), UIKit::UIApplication::invalidBackgroundTask);
    }
}

// Separates three outcomes: a body that cannot be decoded, a key that makes no URL, and a
// connection that fails.
TEST_F(NetworkCacheTest, ErrorsAndBodiesThatMakeNoValue) {
    auto cache = std::make_shared<NetworkCache>();
    auto page = lookup<std::shared_ptr<UIKit::UIImage>>(*cache, server->baseURL() + "/missing.png");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->value, std::nullopt);
    // The 404 is not reported as a network error. The server did answer, so the lookup ends with
    // neither value nor error, and the metadata still names the key.
    EXPECT_EQ(page->error, std::nullopt);
    EXPECT_EQ(page->metadata->at("entry_key"), server->baseURL() + "/missing.png");

    auto malformed = lookup<Foundation::Data>(*cache, "");
    ASSERT_TRUE(malformed);
    EXPECT_EQ(malformed->error, CacheError::malformedURL());
    // A malformed URL is answered without metadata, unlike the refused connection below, which
    // still reports its entry_key.
    EXPECT_EQ(malformed->metadata, std::nullopt);

    const std::string closed = "https://127.0.0.1:1/nothing";
    auto refused = lookup<Foundation::Data>(*cache, closed);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error, CacheError::networkError());
    // The cause is checked apart because the comparison above uses a networkError() built without
    // one.
    ASSERT_TRUE(refused->error->underlying);
    EXPECT_EQ(refused->metadata, (Metadata{{"entry_key", closed}}));

    cache->networkQueue()->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(cache->operation(""), nullptr);
    // This level stores nothing: set hands the metadata back unchanged, and the synchronous get
    // that follows finds no value.
    EXPECT_EQ(cache->set("k", std::string("v"), {{"a", "b"}}), (Metadata{{"a", "b"}}));
    EXPECT_EQ(cache->get<std::string>("k", 5), std::nullopt);
    EXPECT_EQ(NetworkCache::maxConcurrentNetworkOperations, -1);
    EXPECT_EQ(cache->networkQueue()->name(), "com.quillfern.ostrel_nolock");
}

// Follows one shared operation through joining, priority changes and cancellation, then checks
// that the key can be downloaded afresh.
TEST_F(NetworkCacheTest, CancellationPrioritiesAndValueTypes) {
    auto cache = std::make_shared<NetworkCache>();
    // A suspended queue starts no operation, so the steps below cannot race with a running
    // download.
    cache->networkQueue()->setSuspended(true);
    const std::string key = server->baseURL() + "/slow.txt";
    std::atomic<int> cancelledCalls{0};
    cache->get<std::string>(key, nullptr, "a", false, [&](auto, auto, auto) { ++cancelledCalls; });
    auto operation = cache->operation(key);
    ASSERT_TRUE(operation);
    cache->get<std::string>(key, nullptr, "b", true, [&](auto, auto, auto) { ++cancelledCalls; });
    EXPECT_EQ(cache->operation(key), operation);
    // The latest request sets the priority: "b" passes true and raises it, then "c" passes false
    // and brings it back to normal, although "b" is still waiting.
    EXPECT_EQ(operation->queuePriority(), Foundation::Operation::QueuePriority::veryHigh);
    EXPECT_EQ(operation->qualityOfService(), Dispatch::DispatchQoS::userInteractive);
    cache->get<std::string>(key, nullptr, "c", false, [&](auto, auto, auto) { ++cancelledCalls; });
    EXPECT_EQ(operation->queuePriority(), Foundation::Operation::QueuePriority::normal);

    // Removing one token leaves "b" and "c" waiting, so the operation goes on. It is cancelled
    // when the last of the three tokens is gone.
    cache->cancelRequest("a");
    EXPECT_FALSE(operation->isCancelled());
    for (const char* token : {"b", "c"}) cache->cancelRequest(token);
    EXPECT_TRUE(operation->isCancelled());
    // The cancelled operation is dropped from the lookup at once, while the queue is still
    // suspended, so a new request cannot join it.
    EXPECT_EQ(cache->operation(key), nullptr);
    // Another value type makes its own operation.
    cache->get<std::string>(key, nullptr, "e", false, [&](auto, auto, auto) { ++cancelledCalls; });
    auto textOperation = cache->operation(key);
    cache->get<Foundation::Data>(key, nullptr, "d", false, [&](auto, auto, auto) { ++cancelledCalls; });
    // Same key, but Data in place of a string: the operation found for the key is no longer the
    // text one.
    EXPECT_NE(cache->operation(key), textOperation);
    // One operation is cancelled directly and the other through its token; both ways must keep the
    // callbacks silent.
    textOperation->cancel();
    cache->cancelRequest("d");
    // The queue must run again before the wait, or the wait would not end while operations are
    // left in it.
    cache->networkQueue()->setSuspended(false);
    cache->networkQueue()->waitUntilAllOperationsAreFinished();
    // Cancelled requests get no callback at all, not even one with an error, and none of them
    // reached the server.
    EXPECT_EQ(cancelledCalls.load(), 0);
    EXPECT_EQ(server->requestCount(), 0u);

    // Cancellation leaves nothing behind that blocks the key: a later lookup downloads it
    // normally.
    auto again = lookup<std::string>(*cache, key);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value, "slow body");
}

// Follows a video through disk, memory and network: the bytes go to disk, while memory keeps no
// more than the metadata.
TEST_F(NetworkCacheTest, SharedChainDownloadsStoresOnDiskAndKeepsVideosOutOfMemory) {
    auto chain = initCache({}, NetworkCache::maxConcurrentNetworkOperations);
    ASSERT_EQ(chain->underlyingCaches<DiskCache>().size(), 1u);
    ASSERT_EQ(chain->underlyingCaches<MemoryCache>().size(), 1u);
    ASSERT_EQ(chain->underlyingCaches<NetworkCache>().size(), 1u);
    server->route("GET", "/intro.mp4", [](const LoopbackServer::Request&) {
        return LoopbackServer::Response(200, "movie", "video/mp4");
    });
    const std::string key = server->baseURL() + "/intro.mp4";
    auto first = lookup<Foundation::Data>(*chain, key);
    ASSERT_TRUE(first && first->value);
    // The file name comes from the disk level, so its presence shows that the download was stored
    // there on its way to the caller.
    EXPECT_EQ(first->metadata->at("filename"), DiskCache::fileName(key));
    EXPECT_TRUE(chain->underlyingCaches<DiskCache>().front()->hasLocalContent(key));
    // Answers at once with the file path but without the bytes, since the .mp4 key matches a
    // default blacklist rule.
    auto memoryOnly = chain->get<Foundation::Data>(key, 0);
    ASSERT_TRUE(memoryOnly);
    EXPECT_EQ(memoryOnly->value, std::nullopt);
    EXPECT_EQ(memoryOnly->metadata.at("filepath"), first->metadata->at("filepath"));
    auto second = lookup<Foundation::Data>(*chain, key);
    EXPECT_EQ(second->value, std::nullopt);  // the memory level's answer: metadata only
    // The second lookup stopped at the metadata and did not download again.
    EXPECT_EQ(server->requestCount(), 1u);
}

// The steps build on one another: each size and answer depends on the rules added or removed
// before it.
TEST(SharedCache, OneInstanceAndBlacklistOperations) {
    std::shared_ptr<Cache> seen[4];
    std::vector<std::thread> threads;
    // Each thread writes its own slot and all are joined before the slots are read, so no lock is
    // needed.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = cache(); });
    for (auto& t : threads) t.join();
    for (auto& slot : seen) EXPECT_EQ(slot, seen[0]);

    auto defaults = memoryBlacklist();
    ASSERT_EQ(defaults.size(), 5u);
    EXPECT_EQ(defaults.front().regExp(), ".\\.mp3");
    // Installing the defaults a second time must not add them twice: the size stays 5.
    setupMemoryBlacklist();
    EXPECT_EQ(memoryBlacklist().size(), 5u);

    struct Case {
        const char* key;
        bool held;
    };
    // Patterns are searched anywhere in the key, so ".mov" is found before "?x=1". The rule needs
    // one character before the dot, so the bare key ".mp3" matches nothing and is held.
    for (auto [key, held] : std::initializer_list<Case>{{"https://h/intro.mp4", false},
                                                        {"https://h/a.mov?x=1", false},
                                                        {"https://h/poster.jpg", true},
                                                        {".mp3", true}})
        EXPECT_EQ(shouldSaveInMemory(key), held) << key;

    addMemoryBlacklist(BlacklistElement::simple("https://h/a"));
    addMemoryBlacklist(BlacklistElement::simple("https://h/a"));
    addMemoryBlacklist(*BlacklistElement::pattern(".\\.mp3", true));
    // Three additions add one rule: the repeated simple key is ignored, and so is the pattern that
    // equals a default, giving 5 + 1 = 6.
    EXPECT_EQ(memoryBlacklist().size(), 6u);
    EXPECT_FALSE(shouldSaveInMemory("https://h/a"));
    // A simple rule compares the whole key, so a query after it is enough to escape the rule.
    EXPECT_TRUE(shouldSaveInMemory("https://h/a?q=1"));
    EXPECT_EQ(*BlacklistElement::pattern("x", true), *BlacklistElement::pattern("x"));
    // An expression that does not compile yields no element.
    EXPECT_FALSE(BlacklistElement::pattern("("));

    addMemoryBlacklist(BlacklistElement::all());
    // all() replaces the other rules. Removing it therefore leaves an empty list and not the
    // earlier one, so even .mp4 keys are held afterwards.
    EXPECT_EQ(memoryBlacklist(), std::vector<BlacklistElement>{BlacklistElement::all()});
    EXPECT_FALSE(shouldSaveInMemory("https://h/poster.jpg"));
    removeMemoryBlacklist(BlacklistElement::all());
    EXPECT_TRUE(memoryBlacklist().empty());
    EXPECT_TRUE(shouldSaveInMemory("https://h/intro.mp4"));

    // Holding the old chain keeps it alive, so the new one cannot be given the same address and
    // the comparison means something.
    auto old = cache();
    configureSharedCache({}, 2);
    EXPECT_NE(cache(), old);
    EXPECT_EQ(cache()->underlyingCaches<NetworkCache>().front()->networkQueue()->maxConcurrentOperationCount(), 2);
    EXPECT_EQ(memoryBlacklist().size(), 5u);  // a new build installs the defaults again
}

// The default rules are searched without the expression engine: every key
// gets the answer the expression itself gives.
TEST(BlacklistElement, DefaultPatternsAnswerAsTheirExpressions) {
    // The keys probe the edges: a line break before the dot, which "." does not match, a first hit
    // that fails before a later one that succeeds ("a\n.mov b.mov"), capitals, cut-off extensions
    // and a byte outside ASCII.
    const std::vector<std::string> keys = {"https://h/intro.mp4", "https://h/a.mov?x=1", ".mp3", "a.mp3", "..mp3",
                                           "\n.mp3", "x\r.wav", "a\n.mov b.mov", "x.MP3", "https://h/a.mpeg4",
                                           "https://h/poster.jpg", "mp3.", "a.mp", "a.\xff.mp3", ""};
    // The last two texts have another shape: a wildcard inside the extension, and a fixed letter
    // before the dot. A shortcut applied too widely would fail on them; "..mp3", for example,
    // matches ".\.mp3" but not "a\.mp3".
    for (const char* text : {".\\.mp3", ".\\.mp4", ".\\.mpeg", ".\\.mov", ".\\.wav", ".\\.m.v", "a\\.mp3"}) {
        const auto rule = BlacklistElement::pattern(text);
        ASSERT_TRUE(rule) << text;
        const std::regex expression(text, std::regex::ECMAScript);
        for (const auto& key : keys) EXPECT_EQ(rule->matches(key), std::regex_search(key, expression)) << text << " on " << key;
    }
}

// A new limit must take effect inside the call that sets it, without waiting for the next stored
// value.
TEST(SharedCache, SettingALimitEvictsAtOnce) {
    // Starts without rules, so none left by an earlier test can keep these keys out of memory.
    cleanMemoryBlacklist();
    auto memory = cache()->underlyingCaches<MemoryCache>().front();
    cache()->set("https://h/1.bin", Foundation::Data(std::vector<std::uint8_t>(60)), {});
    cache()->set("https://h/2.bin", Foundation::Data(std::vector<std::uint8_t>(60)), {});
    setMemorySizeLimit(100);
    // 60 + 60 = 120 bytes exceed the limit of 100, so one entry goes and 60 remain.
    EXPECT_EQ(memory->totalSize(), 60);
    setMemorySizeLimit(std::nullopt);
    cache()->set("https://h/3.bin", Foundation::Data(std::vector<std::uint8_t>(60)), {});
    // Without a limit the third entry joins the survivor: 60 + 60 = 120.
    EXPECT_EQ(memory->totalSize(), 120);
    setupMemoryBlacklist();
}

// Checks how single answers are combined, how often repeated keys are asked for, and how keys are
// split into batches.
TEST(BulkLookups, ModesAndResults) {
    auto table = std::make_shared<TableCache>();
    table->values = {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}, {"e", "5"}};
    using Values = std::map<std::string, std::string>;
    struct Outcome {
        Values values;
        std::optional<CacheError> error;
    };
    // Turns the callback form into a plain call. The callback must come exactly once, as a second
    // one would throw on the fulfilled promise.
    auto run = [&](std::vector<std::string> keys, bool sequentially) {
        std::promise<Outcome> promise;
        table->getBulk<std::string>(keys, sequentially, [&](Values values, std::optional<CacheError> error, auto) {
            promise.set_value({values, error});
        });
        return promise.get_future().get();
    };
    struct Case {
        std::vector<std::string> keys;
        Values values;
        std::optional<CacheError> error;
    };
    // The error depends on how many keys were found, not on their order or the mode: all gives
    // none, some gives partial, none gives a miss, and an empty list has its own error.
    for (bool sequentially : {false, true})
        for (const auto& c : std::initializer_list<Case>{
                 {{"a", "b"}, {{"a", "1"}, {"b", "2"}}, std::nullopt},
                 {{"x", "a"}, {{"a", "1"}}, CacheError::partial()},
                 {{"a", "x"}, {{"a", "1"}}, CacheError::partial()},
                 {{"x", "y"}, {}, CacheError::miss()},
                 {{}, {}, CacheError::emptyBulk()},
             }) {
            auto outcome = run(c.keys, sequentially);
            EXPECT_EQ(outcome.values, c.values) << sequentially;
            EXPECT_EQ(outcome.error, c.error) << sequentially;
        }
    table->asked.clear();
    run({"a", "a", "b"}, false);
    // Outside sequential mode repeats are merged, so "a", "a", "b" asks the table twice;
    // sequential mode below asks for "a" both times.
    EXPECT_EQ(table->asked.size(), 2u);
    table->asked.clear();
    run({"a", "a"}, true);
    EXPECT_EQ(table->asked, (std::vector<std::string>{"a", "a"}));

    // Five keys in batches of 2 make three batches; a size of 0 or below puts all five in one.
    for (auto [size, expected] : std::initializer_list<std::pair<int, std::vector<std::size_t>>>{
             {2, {2, 2, 1}}, {0, {5}}, {-1, {5}}}) {
        std::vector<std::size_t> batches;
        std::promise<Outcome> final;
        auto tokens = table->getBulk<std::string>(
            {"a", "b", "c", "x", "e"}, size, [&](Values, auto, auto metadata) { batches.push_back(metadata.size()); },
            [&](Values values, std::optional<CacheError> error, auto) { final.set_value({values, error}); });
        EXPECT_EQ(tokens.size(), 2u);
        auto outcome = final.get_future().get();
        // "x" is not in the table, so four of the five keys have values and the result is partial.
        EXPECT_EQ(outcome.values.size(), 4u);
        EXPECT_EQ(outcome.error, CacheError::partial());
        std::vector<std::size_t> sizes;
        for (auto s : batches) sizes.push_back(s);
        EXPECT_EQ(batches.size(), expected.size()) << size;
    }
}
