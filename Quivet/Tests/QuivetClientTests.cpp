/*
 * Covers the client that applications call, first with a recording closure in place of storage and
 * then as the live client with its queue, scheduler, files and network. In the first part a
 * tracked event passes through the scopes and defaults and lands in a shared list, where its final
 * form is compared. In the second part nothing moves until the test runs the queue or advances the
 * scheduler, so the order of these steps is part of each test. The last test uses the real parts
 * and polls a loopback server.
 */
#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Quivet/Sources/Manager/EventsManager.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Quivet;
using Client = ::Quivet::Quivet;
using QuivetTests::event;

namespace {

// Collects what a client passes on. The lists are held by shared pointers which the closures copy,
// so derived clients also write to the lists that the test reads.
struct Recorder {
    // Owns its strings because the closure receives only views, which need not outlive the call.
    struct Call {
        DebugEvent event;
        std::string file;
        std::string function;
        std::uint32_t line;
    };
    std::shared_ptr<std::vector<Call>> calls = std::make_shared<std::vector<Call>>();
    // Written by both closures, which makes the order between an assertion and a tracked event
    // visible.
    std::shared_ptr<std::vector<std::string>> order = std::make_shared<std::vector<std::string>>();

    Client client(QuivetTests::ManualClock clock = {}) const {
        auto made = Client::make(
            [calls = calls, order = order](const DebugEvent& e, std::string_view file, std::string_view function, std::uint32_t line) {
                calls->push_back({e, std::string(file), std::string(function), line});
                order->push_back("track");
            },
            CrashOperation(), clock.provider());
        // Takes the place of the assertion handler, so that a failure is noted in the list and the
        // test can go on.
        made.assertionFailureClosure = [order = order](const std::string& message, std::string_view, std::uint32_t) {
            order->push_back("assert:" + message);
        };
        return made;
    }
};

struct Leaf {
    std::string category = "leaf";
};

TEST(QuivetClient, ScopesNestAndReachFailableOperations) {
    Recorder recorder;
    auto base = recorder.client();
    // Scopes add up from the outside in, so an event with D and E ends as A, B, C, D, E.
    auto scoped = base.scoped(std::vector<std::string>{"A", "B"}).scoped(std::vector<std::string>{"C"});
    scoped.track(event({"D", "E"}));
    // Must stay directly below the call it refers to, since it takes the number of the line above
    // it.
    const std::uint32_t line = __LINE__ - 1;
    // Operations started through a scoped client inherit its path and add started at the end, for
    // both kinds of failable operation.
    scoped.failableOperations.trackStarted(event({"op"}), std::nullopt);
    auto token = scoped.manualFailableOperations.trackStarted(event({"manual"}));
    ASSERT_TRUE(token);
    base.scoped(Leaf{}).track(event({"x"}));
    // Scoping by a leaf or by a path whose root is that leaf must give the same categories, which
    // the last comparison checks.
    base.scoped(CategoriesPathUpTo<Leaf>::root(Leaf{})).track(event({"x"}));

    const auto& calls = *recorder.calls;
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].event.categories, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_EQ(calls[0].line, line);
    EXPECT_NE(calls[0].file.find("QuivetClientTests.cpp"), std::string::npos);
    EXPECT_EQ(calls[1].event.categories, (std::vector<std::string>{"A", "B", "C", "op", "started"}));
    EXPECT_EQ(calls[2].event.categories, (std::vector<std::string>{"A", "B", "C", "manual", "started"}));
    EXPECT_EQ(calls[3].event.categories, (std::vector<std::string>{"leaf", "x"}));
    EXPECT_EQ(calls[4].event.categories, calls[3].event.categories);
}

TEST(QuivetClient, DefaultsAreAddedWithoutOverridingTheEvent) {
    Recorder recorder;
    // Counts how often the provider runs. The values 1 and 2 below show that defaults are worked
    // out for each tracked event and not once when the client is made.
    auto counter = std::make_shared<int>(0);
    auto client = recorder.client().withDefaults(InfoProviders{
        {"K", [] { return Mornel::JSONValue("default"); }},
        {"count", [counter] { return Mornel::JSONValue(++*counter); }}});
    // The event brings its own K, which must survive. The count is not in the event, so the
    // default still fills it.
    client.track(event({"a"}, {{"K", Mornel::JSONValue("own")}}));
    client.track(event({"a"}));
    client.failableOperations.trackStarted(event({"op"}), std::nullopt);
    auto fixed = recorder.client().withDefaults(Info{{"F", Mornel::JSONValue(true)}});
    fixed.track(event({"b"}));

    const auto& calls = *recorder.calls;
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].event.info.at("K"), Mornel::JSONValue("own"));
    EXPECT_EQ(calls[0].event.info.at("count"), Mornel::JSONValue(1));
    EXPECT_EQ(calls[1].event.info.at("K"), Mornel::JSONValue("default"));
    EXPECT_EQ(calls[1].event.info.at("count"), Mornel::JSONValue(2));
    // Defaults added to the client do not reach events from its failable operations, unlike the
    // scopes tested above.
    EXPECT_EQ(calls[2].event.info.count("K"), 0u);
    EXPECT_EQ(calls[3].event.info.at("F"), Mornel::JSONValue(true));
}

TEST(QuivetClient, AssertionFailuresAssertFirstThenTrack) {
    Recorder recorder;
    auto client = recorder.client();
    client.trackAssertionFailure(std::string("broken invariant"));
    client.trackAssertionFailure(event({"c"}, {}, "described"));
    client.trackAssertionFailure(event({"c"}));
    const auto& order = *recorder.order;
    // Three calls with two entries each, so assertions sit at the even positions and tracked
    // events at the odd ones.
    ASSERT_EQ(order.size(), 6u);
    EXPECT_EQ(order[0], "assert:broken invariant");
    EXPECT_EQ(order[1], "track");
    EXPECT_EQ(order[2], "assert:described");
    // Without a description the message falls back to a text form of the whole event. Only its
    // beginning is compared.
    EXPECT_EQ(order[4].rfind("assert:DebugEvent(severity: error, categories: [\"c\"], description: nil", 0), 0u) << order[4];
    const auto& first = (*recorder.calls)[0].event;
    EXPECT_EQ(first.severity, DebugEvent::Severity::critical);
    EXPECT_EQ(first.categories, (std::vector<std::string>{"assertion_failure"}));
    EXPECT_EQ(first.description, "broken invariant");
    // A plain message is stored twice, as the description and under the description key in info.
    EXPECT_EQ(first.info, (Info{{"description", Mornel::JSONValue("broken invariant")}}));
}

TEST(QuivetClientDeathTest, FatalTracksThenStopsWithTheDescription) {
    // The closures report through stderr because a death test runs in a child process, whose
    // memory the parent cannot inspect. The count printed by the waiting closure proves that
    // tracking came first.
    auto stopping = [](bool withMessage) {
        auto tracked = std::make_shared<int>(0);
        auto client = Client::make(
            [tracked](const DebugEvent& e, std::string_view, std::string_view, std::uint32_t) {
                ++*tracked;
                std::fprintf(stderr, "tracked %s\n", e.categories.front().c_str());
            },
            [tracked](const std::string& message, std::string_view, std::uint32_t) {
                std::fprintf(stderr, "waited after %d with [%s]\n", *tracked, message.c_str());
            },
            Oclund::TimeProvider::live());
        // This call does not return, so the one below is reached only without a message. A count
        // of 1 in the output confirms it.
        if (withMessage) client.trackFatal(std::string("gone"));
        client.trackFatal(event({"plain"}));
    };
    EXPECT_DEATH(stopping(true), "tracked fatal_error\nwaited after 1 with \\[gone\\]");
    // An event without a description stops with no text between the brackets.
    EXPECT_DEATH(stopping(false), "tracked plain\nwaited after 1 with \\[\\]");
    // A client that records nothing must still stop the program on a fatal report.
    ZAVE_EXPECT_FATAL(Client::noop().trackFatal(std::string("noop stop")), "noop stop");
}

TEST(QuivetClient, NoopRecordsNothing) {
    // Adding scopes and defaults to the inert client must not turn it into one that records.
    auto client = Client::noop().scoped(std::vector<std::string>{"p"}).withDefaults(Info{{"k", Mornel::JSONValue(1)}});
    for (int i = 0; i < 3; ++i) client.track(event({"a"}));
    client.trackAssertionFailure(std::string("x"));
    auto token = client.manualFailableOperations.trackStarted(event({"a"}));
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, "");
    EXPECT_TRUE(client.manualFailableOperations.trackCompleted(*token));
    // None of the calls above may have created a file.
    EXPECT_TRUE(std::filesystem::is_empty(Runtime::Sandbox::applicationSupport()));

    Recorder recorder;
    auto live = recorder.client();
    // A token from the inert client is accepted there but means nothing to a live one, which
    // returns a decoding error and does not crash.
    auto ended = live.manualFailableOperations.trackCompleted(*token);
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().localizedDescription().rfind("Cannot decode JSON: ", 0), 0u);
}

// A locale with a chosen region. Without one the identifier is the language alone, fr in place of
// fr_FR.
class FixedLocale final : public MockableLocale {
public:
    explicit FixedLocale(std::optional<std::string> region) : region_(std::move(region)) {}
    std::optional<std::string> regionCode() const override { return region_; }
    std::string identifier() const override { return region_ ? "fr_" + *region_ : "fr"; }

private:
    std::optional<std::string> region_;
};

// The fields are public so that a test can change or clear them after sharing the bundle.
class FixedBundle final : public MockableBundle {
public:
    std::optional<std::string> appVersion() const override { return version; }
    std::optional<std::int64_t> buildNumber() const override { return build; }
    std::optional<std::string> version;
    std::optional<std::int64_t> build;
};

// Constant answers keep the expected defaults independent of the machine that runs the test.
class FixedDevice final : public MockableDevice {
public:
    Mornel::PlatformName platformName() const override { return Mornel::PlatformName::iPhone12; }
    std::string systemVersion() const override { return "17.1"; }
};

TEST(QuivetClient, LibraryDefinedDefaults) {
    const auto processID = Foundation::UUID();
    auto bundle = std::make_shared<FixedBundle>();
    bundle->version = "2.3";
    bundle->build = 41;
    auto providers = Client::libraryDefinedDefaults(std::make_shared<FixedLocale>("FR"), std::make_shared<FixedDevice>(), bundle,
                                                    processID);
    auto info = evaluate(providers);
    // Comparing the complete dictionary means that an extra or renamed key fails as well, not just
    // a wrong value.
    EXPECT_EQ(info, (Info{{"region", Mornel::JSONValue("FR")},
                          {"locale", Mornel::JSONValue("fr_FR")},
                          {"device", Mornel::JSONValue("iPhone12")},
                          {"os_version", Mornel::JSONValue("17.1")},
                          {"app_version", Mornel::JSONValue("2.3")},
                          {"app_build_number", Mornel::JSONValue(41)},
                          {"process_id", Mornel::JSONValue(processID.uuidString())}}));
    // The bundle is shared with the first set of providers, so they are built again here to test
    // the cleared values together with an absent region.
    bundle->version.reset();
    bundle->build.reset();
    info = evaluate(Client::libraryDefinedDefaults(std::make_shared<FixedLocale>(std::nullopt), std::make_shared<FixedDevice>(),
                                                   bundle, processID));
    // An unknown value is written as null under its key. The key itself stays, as at would throw
    // without it.
    EXPECT_TRUE(info.at("region").isNull());
    EXPECT_TRUE(info.at("app_version").isNull());
    EXPECT_TRUE(info.at("app_build_number").isNull());
}

TEST(QuivetClient, BuildNumbersAreWholeDecimalNumbers) {
    struct Case { const char* text; std::optional<std::int64_t> number; };
    // The whole text must be a number that fits 64 signed bits. 9223372036854775807 is the largest
    // that passes and one more gives nothing. Leading zeros and a sign are accepted, but a lone
    // sign, a leading space or trailing letters are not.
    for (auto [text, number] : std::initializer_list<Case>{{"41", 41},
                                                           {"+7", 7},
                                                           {"-3", -3},
                                                           {"007", 7},
                                                           {"9223372036854775807", INT64_MAX},
                                                           {"-9223372036854775808", INT64_MIN},
                                                           {"9223372036854775808", std::nullopt},
                                                           {"1.2.3", std::nullopt},
                                                           {"", std::nullopt},
                                                           {"+", std::nullopt},
                                                           {" 1", std::nullopt},
                                                           {"1a", std::nullopt}})
        EXPECT_EQ(parseBuildNumber(text), number) << text;

    // The build number is text but no whole number, and the version is a number where text is
    // expected. Both give no value.
    auto bundle = Foundation::Bundle::withInfoDictionary(
        "/nowhere", Foundation::PropertyListDictionary{{"CFBundleVersion", Foundation::PropertyListValue("1.2")},
                                                       {"CFBundleShortVersionString", Foundation::PropertyListValue(3)}});
    EXPECT_FALSE(buildNumber(*bundle));
    EXPECT_FALSE(appVersion(*bundle));
}

// ---------------------------------------------------------------------------
// The live client.

Stovra::SecretsStorage storage() { return Stovra::SecretsStorage("app.zave.tests"); }

TEST(QuivetLive, UserIdentifierIsMadeOnceAndKeptAsARecord) {
    auto secrets = storage();
    // Reads the same entry as raw bytes, so the test sees the stored form and not merely that the
    // id can be read back.
    const Stovra::SecretsStorageKey<Foundation::Data> raw("quivet:user_id:v1");
    const auto first = Client::resolveUserID(secrets);
    EXPECT_EQ(secrets.get(raw)->toString(), "{\"id\":\"" + first.uuidString() + "\"}");
    EXPECT_EQ(Client::resolveUserID(secrets), first);

    const auto earlier = *Foundation::UUID::uuidString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    // An entry may also be a bare JSON string. Its id must be kept, and the entry is rewritten as
    // a record with an id key.
    secrets.set(Foundation::Data::fromString("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""), raw);
    EXPECT_EQ(Client::resolveUserID(secrets), earlier);
    EXPECT_EQ(secrets.get(raw)->toString(), "{\"id\":\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\"}");

    // Content that yields no id is replaced by a fresh one, which is stored at once so that later
    // calls agree on it.
    secrets.set(Foundation::Data::fromString("[1,2]"), raw);
    const auto replaced = Client::resolveUserID(secrets);
    EXPECT_NE(replaced, earlier);
    EXPECT_EQ(secrets.get(raw)->toString(), "{\"id\":\"" + replaced.uuidString() + "\"}");
}

// Holds the parts of a live client that a test drives by hand: queued work runs only on request,
// and scheduled work only when the scheduler advances.
struct LiveFixture {
    std::shared_ptr<Oclund::TestQueue> queue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<Oclund::TestScheduler> scheduler = std::make_shared<Oclund::TestScheduler>();
    QuivetTests::ManualClock clock;
    std::shared_ptr<std::vector<Foundation::URL>> requested = std::make_shared<std::vector<Foundation::URL>>();

    RequestExecutor executor() const {
        RequestExecutor made;
        // Notes the address and answers with empty data, which counts as a successful upload. The
        // pointer is copied, so the executor does not depend on the fixture's lifetime.
        made.syncExecute = [requested = requested](const Foundation::URL& url, RequestExecutor::HTTPMethod,
                                                   const std::optional<Mornel::AnyEncodable>&,
                                                   const Foundation::JSONEncoder&) -> RequestExecutor::Result {
            requested->push_back(url);
            return Foundation::Data();
        };
        return made;
    }
    // The folder is passed as a closure that may fail, which lets a test choose between a working
    // client and one without storage. Sends are one second apart.
    Client client(std::function<tl::expected<Foundation::URL, Foundation::Error>()> folder) const {
        return Client::internalLive("Zave", Environment::custom(*Foundation::URL::string("https://monitor.example")),
                                    Foundation::UUID(), std::move(folder), [] { return Foundation::UUID(); }, queue,
                                    Dispatch::DispatchTimeInterval::seconds(1), scheduler, clock.provider(), executor());
    }
};

TEST(QuivetLive, ProcessIdentifierFirstThenOneSendPerInterval) {
    LiveFixture f;
    auto client = f.client([] { return applicationSupportURL(); });
    // Making the client queues one operation, the one that writes the process identifier, before
    // any send is due.
    ASSERT_EQ(f.queue->operationCount(), 1u);
    f.queue->executeNext();
    const auto processFile = Runtime::Sandbox::applicationSupport() / "quivet_process_id.json";
    EXPECT_TRUE(std::filesystem::exists(processFile));

    // Advancing by zero already queues a send, so the first is due immediately. Each further
    // second adds one, giving 2, 3 and 4 waiting operations.
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(0));
    EXPECT_EQ(f.queue->operationCount(), 1u);
    for (int second = 1; second <= 3; ++second) {
        f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(1));
        EXPECT_EQ(f.queue->operationCount(), static_cast<std::size_t>(second + 1));
    }
    while (!f.queue->isEmpty()) f.queue->executeNext();
    // Four sends ran without a stored event, so none of them made a request.
    EXPECT_TRUE(f.requested->empty());

    f.clock.set(500);
    client.track(event({"one"}));
    f.clock.set(501);
    client.track(event({"two"}));
    while (!f.queue->isEmpty()) f.queue->executeNext();
    // Opens the events file through the same storage type and lock as the client, to see what is
    // waiting before a send takes it.
    auto stored = EventsManager::EventsStorage::live((Runtime::Sandbox::applicationSupport() / "quivet_events_storage.json").string())
                      .withExclusiveAccess<std::optional<std::vector<DebugEventWithMetadata>>>(
                          true, [](const MutexFileHandler<std::vector<DebugEventWithMetadata>>& handler) { return handler.read(); });
    ASSERT_TRUE(stored && *stored);
    const auto& events = **stored;
    ASSERT_EQ(events.size(), 2u);
    EXPECT_NE(events[0].id, events[1].id);
    // The times are those of the two track calls. Both operations ran later, when the clock
    // already stood at 501, so the time is taken when tracking.
    EXPECT_EQ(events[0].createdAt, 500);
    EXPECT_EQ(events[1].createdAt, 501);
    // The library's own defaults are already part of the stored event.
    EXPECT_EQ(events[0].info.count("process_id"), 1u);

    // The queue is empty at this point, so the operation run next is the send queued by this tick.
    // It finds both events and posts them in one request.
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(1));
    f.queue->executeNext();
    ASSERT_EQ(f.requested->size(), 1u);
    EXPECT_EQ(f.requested->at(0).absoluteString(), "https://monitor.example/v2/public/apps/Zave/events");
}

// When the storage folder cannot be had, the client reports this once over the network and
// otherwise behaves like the inert one.
TEST(QuivetLive, WithoutAFolderTheClientIsInertAfterOneDirectReport) {
    LiveFixture f;
    auto client = f.client([]() -> tl::expected<Foundation::URL, Foundation::Error> {
        return tl::unexpected(Foundation::Error("Foundation.FileManager", 13, "Permission denied"));
    });
    // The direct report is the only operation. The checks below show that neither tracking nor ten
    // seconds of scheduler time adds another.
    ASSERT_EQ(f.queue->operationCount(), 1u);
    client.track(event({"ignored"}));
    client.failableOperations.trackStarted(event({"op"}), std::nullopt);
    EXPECT_EQ(*client.manualFailableOperations.trackStarted(event({"op"})), "");
    f.scheduler->advance(Dispatch::DispatchTimeInterval::seconds(10));
    EXPECT_EQ(f.queue->operationCount(), 1u);
    f.queue->executeNext();
    // Running the single operation makes one request, and without a folder nothing is written to
    // disk.
    EXPECT_EQ(f.requested->size(), 1u);
    EXPECT_TRUE(f.queue->isEmpty());
    EXPECT_TRUE(std::filesystem::is_empty(Runtime::Sandbox::applicationSupport()));
}

TEST(QuivetLive, EventsReachTheServiceOverHTTPS) {
    auto server = LoopbackServer::Server::start();
    server->trustInThisProcess();
    server->route("POST", "/v2/public/apps/Zave/events", [](const LoopbackServer::Request&) {
        LoopbackServer::Response response(200, "{}");
        // Closing the connection keeps an idle one from holding up the server when it stops.
        response.headers.emplace_back("Connection", "close");
        return response;
    });
    auto secrets = storage();
    auto client = Client::live("Zave", Environment::custom(*Foundation::URL::string(server->baseURL())), secrets)
                      .scoped(std::vector<std::string>{"app"});
    client.track(event({"launched"}));
    // The live client works in the background, so the test polls for up to 100 times 50
    // milliseconds, about five seconds, and stops at the first request.
    for (int i = 0; i < 100 && server->requestCount() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Has to end the test on failure, because taking the front of an empty request list is
    // undefined.
    ASSERT_GE(server->requestCount(), 1u);
    const auto body = server->requests().front().body;
    EXPECT_NE(body.find("\"launched\""), std::string::npos);
    EXPECT_NE(body.find("\"app\""), std::string::npos);
    // Resolving the id again gives the one the client used, since the first call stored it in
    // these secrets.
    EXPECT_NE(body.find(Client::resolveUserID(secrets).uuidString()), std::string::npos);
}

} // namespace
