/*
 * Checks the manager as its host sees it: calls go in through the public methods, and the events
 * they record are read back from the manager's event storage. A Fixture prepares the dependencies
 * without starting, so a test can replace a dependency first and then call start. Events reach the
 * storage by way of a test queue, which the fixture's reading helpers drain before they look. Time
 * does not move and the sync queue is never run, so recorded events stay pending. The remaining
 * tests cover the no-op manager, wrappers that stop when used and the building of dependencies
 * from settings.
 */
#include "Tavlo/Sources/Core/TavloManagerImpl.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"

#include <atomic>
#include <cstdint>
#include <limits>
#include <string_view>

using Mornel::JSONValue;
using JSONDictionary = Mornel::JSONValue::Object;
using namespace Tavlo::Tavlo;

namespace {
// A manager with a full set of controllable dependencies, not yet started. Changes to them belong
// before start; only the background flag is meant to be flipped afterwards.
struct Fixture {
    std::shared_ptr<Oclund::TestQueue> storageQueue = std::make_shared<Oclund::TestQueue>();
    // Nothing here drains this queue, so work put on it waits and cannot take events away from the
    // list under test.
    std::shared_ptr<Oclund::TestQueue> syncQueue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<std::atomic<bool>> background = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<TavloManagerImpl> tavlo = std::make_shared<TavloManagerImpl>();
    std::shared_ptr<Tavlo::TavloDependencies> deps = std::make_shared<Tavlo::TavloDependencies>();

    // Uses fixed values for version, locale, device and time zone, because the tests compare the
    // user information built from them literally.
    Fixture() {
        deps->kvStorage = TavloTesting::freshKVStorage();
        deps->secretsStorage = TavloTesting::freshSecretsStorage();
        // Gives no task and never calls the completion, so no request leaves the test and none
        // ever finishes.
        deps->urlSession = {[](Foundation::URLRequest, Foundation::DataTaskCompletion) { return nullptr; }};
        deps->idProvider = std::make_shared<TavloTesting::FakeIds>();
        deps->currentAppVersion = "1.0";
        deps->bundleVersion = "10";
        deps->locale = Foundation::Locale("fr_CH");
        deps->device = {"6.1", "x86_64", "x86_64", {"fr-CH", "en"}};
        deps->timeZone = *Foundation::TimeZone::identifier("Europe/Zurich");
        deps->documentDirectoryCreationTimestamp = [] { return std::optional<double>(); };
        deps->qfxID = "qfx-app";
        deps->kestrinKey = "key";
        deps->backgroundTaskScheduler = Tavlo::BackgroundTaskScheduler::noop();
        deps->scheduler = std::make_shared<Oclund::TestScheduler>();
        deps->syncQueue = syncQueue;
        deps->eventStorageQueue = storageQueue;
        // The closure holds its own reference to the flag, so it stays valid if the manager
        // outlives the fixture.
        auto flag = background;
        deps->backgroundChecker = {[flag] { return flag->load(); }};
        deps->storefrontProvider = [] { return std::optional<Tavlo::Storefront>(); };
        deps->sessionListener = SessionListener::manual().witness;
        // With automatic sessions on, start opens a session by itself; the tests count on that,
        // since none of them triggers one.
        deps->sessionListener.disableAutomaticSession = false;
        deps->quivet = Quivet::Quivet::noop();
    }
    // Runs the waiting insertions first; reading the storage directly could miss an event tracked
    // a moment ago.
    std::vector<StoredEvent> pending() {
        while (!storageQueue->isEmpty()) storageQueue->executeNext();
        return tavlo->eventStorage()->pendingEvents();
    }
    // Copies the matching events in the order they were recorded, so back() is the latest and an
    // index below an earlier count still names the same event.
    std::vector<StoredEvent> pendingOf(const EventType& type) {
        std::vector<StoredEvent> matching;
        for (auto& event : pending())
            if (event.type == type) matching.push_back(event);
        return matching;
    }
};
} // namespace

// A storage that was not started stops the process on an insertion, so the manager has to turn
// these calls away itself. Such calls are dropped, not kept for later.
TEST(TavloFacade, TracksNothingBeforeStart) {
    auto tavlo = std::make_shared<TavloManagerImpl>();
    tavlo->trackUserAction("tap", {});
    tavlo->trackLog("log", Severity::error, {});
    tavlo->trackDebugEvent({.severity = Severity::error, .message = "m", .category = "c", .file = "f", .function = "fn", .line = 1});
    tavlo->trackCustomEvent("T", {});
    tavlo->addSessionData("k", 1);
    EXPECT_TRUE(tavlo->eventStorage()->pendingEvents().empty());
}

// One start gives three events: an install, a session and an update of the user information.
TEST(TavloFacade, StartDescribesTheDeviceAndReportsInstallAndSession) {
    Fixture f;
    f.tavlo->start(f.deps);
    auto info = f.tavlo->userInfo();
    // Comes from the region part of the locale fr_CH.
    EXPECT_EQ(info.at("country"), JSONValue("CH"));
    EXPECT_EQ(info.at("app_language"), JSONValue("fr"));
    EXPECT_EQ(info.at("locale"), JSONValue("fr_CH"));
    // Expected as an explicit null, not as a missing member.
    EXPECT_TRUE(info.at("is_frozen_app").isNull());
    EXPECT_EQ(info.at("timezone").objectValue()->at("name"), JSONValue("Europe/Zurich"));
    // Compares the whole object, so an added or missing member fails. The language is the first of
    // the preferred ones, and the full list stands beside it.
    EXPECT_EQ(info.at("device"), JSONValue(JSONDictionary{{"ios_version", JSONValue("6.1")},
                                                          {"type", JSONValue("x86_64")},
                                                          {"platform", JSONValue("x86_64")},
                                                          {"language", JSONValue("fr-CH")},
                                                          {"all_languages", JSONValue(JSONValue::Array{JSONValue("fr-CH"), JSONValue("en")})}}));
    EXPECT_EQ(f.pendingOf(EventType::install()).size(), 1u);
    EXPECT_EQ(f.pendingOf(EventType::session()).size(), 1u);
    EXPECT_EQ(f.pendingOf(EventType::userInfoUpdated()).size(), 1u) << "the description; the install writes its versions silently";
    // The session event uses the session's own id as its event id, which ties the two together.
    EXPECT_EQ(f.tavlo->currentSessionId().uuidString(), f.pendingOf(EventType::session())[0].id);
}

TEST(TavloFacade, DebugEventsCarryEveryFieldOfTheReport) {
    Fixture f;
    f.tavlo->start(f.deps);
    f.tavlo->trackDebugEvent({.severity = Severity::warning,
                              .message = "msg",
                              .category = "cat",
                              .domain = "dom",
                              .code = "-1",
                              .type = "kind",
                              .description = "desc",
                              .info = {{"k", 1}},
                              .file = "file.cpp",
                              .function = "fn()",
                              .line = 12});
    // The short form goes out as a debug event as well; its name "legacy" becomes the category
    // "track_log_legacy".
    f.tavlo->trackLog("legacy", Severity::error, {});
    auto events = f.pendingOf(EventType::debugEvent());
    ASSERT_EQ(events.size(), 2u);
    // Compared member by member, so an event may carry more than these without failing the test.
    const JSONDictionary expected{{"severity", JSONValue("Warning")},  {"message", JSONValue("msg")},
                                  {"category", JSONValue("cat")},      {"domain", JSONValue("dom")},
                                  {"code", JSONValue("-1")},           {"type", JSONValue("kind")},
                                  {"description", JSONValue("desc")},  {"info", JSONValue(JSONDictionary{{"k", JSONValue(1)}})},
                                  {"file", JSONValue("file.cpp")},     {"function", JSONValue("fn()")},
                                  {"line", JSONValue(12)}};
    for (const auto& [key, value] : expected) EXPECT_EQ(events[0].data.at(key), value) << key;
    // The short form: type and description absent.
    EXPECT_EQ(events[1].data.at("category"), JSONValue("track_log_legacy"));
    EXPECT_TRUE(events[1].data.at("type").isNull());
    EXPECT_TRUE(events[1].data.at("description").isNull());
}

// Walks through three phases on one manager: foreground, background and refused consent. The
// counts add up across them, from one user action to two and then three.
TEST(TavloFacade, UserActionsFollowConsentAndTheBackground) {
    Fixture f;
    f.tavlo->start(f.deps);
    f.tavlo->trackUserAction("tap", {{"n", 1}});
    auto actions = f.pendingOf(EventType::userAction());
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].data.at("session_id"), JSONValue(f.tavlo->currentSessionId().uuidString()));
    EXPECT_EQ(actions[0].data.at("process_id"), JSONValue(f.tavlo->currentProcessId().uuidString()));
    EXPECT_EQ(actions[0].data.at("action_info"), JSONValue(JSONDictionary{{"n", JSONValue(1)}}));

    // In the background a user action is still recorded but a custom event is not.
    f.background->store(true);
    f.tavlo->trackUserAction("late", {});
    f.tavlo->trackCustomEvent("Favourites", {});
    actions = f.pendingOf(EventType::userAction());
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[1].data.at("is_background_event"), JSONValue(true));
    // A background action belongs to no session, so the session id and the seconds are null, and
    // the last foreground session is named in a member of its own.
    EXPECT_TRUE(actions[1].data.at("session_id").isNull());
    EXPECT_TRUE(actions[1].data.at("seconds_from_session_start").isNull());
    EXPECT_EQ(actions[1].data.at("last_foreground_session_id"), JSONValue(f.tavlo->sessionManager()->lastForegroundSession().id.uuidString()));
    EXPECT_TRUE(f.pendingOf(EventType::custom("Favourites")).empty());

    // Back in the foreground, so what is missing from here on is due to the refused consent and
    // not to the background.
    f.background->store(false);
    f.tavlo->setAnalyticsTrackingConsent(false);
    f.tavlo->setProfilingTrackingConsent(false);
    f.tavlo->trackUserAction("refused", {});
    f.tavlo->trackUserAction("privacy_settings_updated", {});
    f.tavlo->trackDebugEvent({.severity = Severity::error, .message = "m", .category = "c", .file = "f", .function = "fn", .line = 1});
    actions = f.pendingOf(EventType::userAction());
    // Of the two actions only "privacy_settings_updated" gets through.
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[2].data.at("action_kind"), JSONValue("privacy_settings_updated"));
    // Debug events do not depend on either consent.
    EXPECT_EQ(f.pendingOf(EventType::debugEvent()).size(), 1u);
}

// The provider's clock runs 12.5 seconds behind the real one. The result is 12.5 when the session
// start is taken from the provider and the moment of the action from the real clock; taking both
// from the same clock would give about 0.
TEST(TavloFacade, SecondsFromSessionStartUseTheSessionClock) {
    Fixture f;
    // Has to be set before start, which opens the session.
    f.deps->timeProvider = Oclund::TimeProvider::make([] { return Foundation::Date::timeIntervalSinceNow(-12.5); },
                                                      [] { return Foundation::Calendar::current(); });
    f.tavlo->start(f.deps);
    f.tavlo->trackUserAction("tap", {});
    // doubleValue() points into the event, so the events are kept while it is read.
    const auto actions = f.pendingOf(EventType::userAction());
    ASSERT_EQ(actions.size(), 1u);
    const double* seconds = actions[0].data.at("seconds_from_session_start").doubleValue();
    ASSERT_TRUE(seconds);
    // The real clock goes on between start and the action, so a second of leeway is allowed.
    EXPECT_NEAR(*seconds, 12.5, 1.0);
}

TEST(TavloFacade, UserInformationUpdatesReportChangedKeysOnly) {
    Fixture f;
    f.tavlo->start(f.deps);
    auto before = f.pendingOf(EventType::userInfoUpdated()).size();
    // Start has already stored this very version from the dependencies, so nothing changes and no
    // event follows.
    f.tavlo->updateUserInfo({{"app_version", "1.0"}});
    EXPECT_EQ(f.pendingOf(EventType::userInfoUpdated()).size(), before) << "equal values record nothing";
    // Gives one member of a nested object; the event names it by its path, "device.language", and
    // not the whole device.
    f.tavlo->updateUserInfo({{"device", Tavlo::TavloDictionary{{"language", "de"}}}});
    auto updates = f.pendingOf(EventType::userInfoUpdated());
    ASSERT_EQ(updates.size(), before + 1);
    EXPECT_EQ(updates.back().data.at("updated_keys"), JSONValue(JSONValue::Array{JSONValue("device.language")}));
    f.tavlo->isBaselineUserDidChange(true);
    f.tavlo->isBaselineUserDidChange(true);
    // One for the language and one for the first of the two equal calls, which makes before + 2.
    EXPECT_EQ(f.pendingOf(EventType::userInfoUpdated()).size(), before + 2);
    // The segments land in the user information under "experiment" and are also recorded as an
    // event of their own.
    f.tavlo->trackExperimentSegmentsReceived({{"color", 2}});
    EXPECT_EQ(f.tavlo->userInfo().at("experiment"), JSONValue(JSONDictionary{{"color", JSONValue(2)}}));
    EXPECT_EQ(f.pendingOf(EventType::experimentSegmentsReceived()).size(), 1u);
}

// A key of the given data counts as updated when the new information holds its value and the old
// did not, and as lost when the new information lacks it. Keys whose value was there before appear
// in neither list.
TEST(TavloFacade, ChangedKeysTable) {
    // oldInfo and newInfo are the information before and after an update, and data is what the
    // update asked for; the two lists are what should be found.
    struct Case {
        JSONDictionary oldInfo;
        JSONDictionary newInfo;
        JSONDictionary data;
        std::vector<std::string> updated;
        std::vector<std::string> lost;
    };
    auto object = [](JSONDictionary members) { return JSONValue(std::move(members)); };
    // In the last row x goes from 1 to 2 as asked, which gives "o.x" as updated, while y was asked
    // for but never arrived, which gives "o.y" as lost. In the row before it, an empty object that
    // did not arrive is lost under its own name.
    for (const auto& c : std::initializer_list<Case>{
             {{{"a", JSONValue(1)}}, {{"a", JSONValue(1)}}, {{"a", JSONValue(1)}}, {}, {}},
             {{{"a", JSONValue(1)}}, {{"a", JSONValue(2)}}, {{"a", JSONValue(2)}}, {"a"}, {}},
             {{}, {{"a", JSONValue(2)}}, {{"a", JSONValue(2)}}, {"a"}, {}},
             {{}, {}, {{"a", JSONValue(2)}}, {}, {"a"}},
             {{}, {}, {{"o", object({})}}, {}, {"o"}},
             {{{"o", object({{"x", JSONValue(1)}})}}, {{"o", object({{"x", JSONValue(2)}})}}, {{"o", object({{"x", JSONValue(2)}, {"y", JSONValue(1)}})}}, {"o.x"}, {"o.y"}},
         }) {
        // Fresh for each row, since the function hands its results back through these two.
        std::vector<std::string> updated, lost;
        extractChangedKeysFromDictionaries(c.oldInfo, c.newInfo, c.data, updated, lost);
        EXPECT_EQ(updated, c.updated);
        EXPECT_EQ(lost, c.lost);
    }
}

TEST(TavloFacade, SessionDataMergesIntoTheCurrentSession) {
    Fixture f;
    f.tavlo->start(f.deps);
    f.tavlo->addSessionData("a", 1);
    // The later value wins for a key already present, so "a" goes from 1 to 2, while "b" is added
    // beside it.
    f.tavlo->updateSessionData({{"b", "x"}, {"a", 2}});
    EXPECT_EQ(f.tavlo->sessionData(), (JSONDictionary{{"a", JSONValue(2)}, {"b", JSONValue("x")}}));
    EXPECT_EQ(f.tavlo->sessionDataTavloValue().at("b").toJSONValue(), JSONValue("x"));
}

TEST(TavloNoop, AnswersFixedValuesAndDoesNothing) {
    auto noop = Tavlo::TavloManager::noop();
    noop->trackUserAction("tap", {});
    // A null is accepted because the no-op manager needs no dependencies.
    noop->start(nullptr);
    EXPECT_TRUE(noop->sessionDataTavloValue().empty());
    EXPECT_TRUE(noop->userInfoTavloValue().empty());
    EXPECT_FALSE(noop->firstInstallTimestamp());
    EXPECT_EQ(noop->keychainId(), "");
    EXPECT_EQ(noop->userDefaultsId(), "");
    // A constant id, shared by session and process, so results that contain it are the same in
    // each run.
    EXPECT_EQ(noop->currentSessionId().uuidString(), "123E4567-E89B-12D3-A456-426614174000");
    EXPECT_EQ(noop->currentProcessId(), noop->currentSessionId());
    EXPECT_FALSE(noop->installedBeforeTavlo());
}

// Tracking before start is ignored, but a question that needs an answer stops the process instead
// of giving a made-up one.
TEST(TavloFacadeDeathTest, ConfigurationBeforeStartStops) {
    ZAVE_EXPECT_FATAL(std::make_shared<TavloManagerImpl>()->keychainId(), "Call start before using Tavlo");
}

// Each message names the wrapper and the member, so a test that reaches a dependency it did not
// supply shows at once which one.
TEST(TavloDependenciesDeathTest, UnimplementedWrappersStopWithTheirName) {
    ZAVE_EXPECT_FATAL(Tavlo::BackgroundChecker::unimplemented().isInBackground(),
                      "BackgroundChecker.isInBackground is unimplemented");
    ZAVE_EXPECT_FATAL(Tavlo::BackgroundTaskScheduler::unimplemented().beginBackgroundTask(std::nullopt),
                      "BackgroundTaskScheduler.beginBackgroundTask is unimplemented");
    ZAVE_EXPECT_FATAL(Tavlo::BackgroundTaskScheduler::unimplemented().endBackgroundTask(1),
                      "BackgroundTaskScheduler.endBackgroundTask is unimplemented");
    ZAVE_EXPECT_FATAL(Tavlo::MonitoringClient::unimplemented().track({}), "MonitoringClient.track is unimplemented");
}

TEST(TavloFacade, AnEncodingReportReachesTheHostsMonitoringClientUnderTavlo) {
    Fixture f;
    // Owns the function name as a string, because the view passed to the closure need not outlive
    // the call.
    struct Tracked {
        Quivet::DebugEvent event;
        std::string function;
    };
    std::vector<Tracked> tracked;
    f.deps->quivet = Quivet::Quivet::make(
        [&](const Quivet::DebugEvent& event, std::string_view, std::string_view function, std::uint32_t) {
            tracked.push_back({event, std::string(function)});
        },
        {}, Oclund::TimeProvider::live());
    f.tavlo->start(f.deps);
    f.background->store(true);  // every change is written at once
    // NaN cannot be written as JSON, and in the background the write follows at once, so the
    // failure comes without a tick or a session end.
    f.tavlo->trackUserAction("tap", {{"ratio", std::numeric_limits<double>::quiet_NaN()}});
    f.tavlo->trackUserAction("next", {});
    // Two actions were tracked; only "next" is left.
    EXPECT_EQ(f.pendingOf(EventType::userAction()).size(), 1u) << "the event that cannot be written is dropped";

    ASSERT_EQ(tracked.size(), 1u);
    // The storage reports only "json_encoding_error"; "tavlo" is put in front on the way to the
    // host, so the host can tell where the report comes from.
    EXPECT_EQ(tracked[0].event.categories, (std::vector<std::string>{"tavlo", "json_encoding_error"}));
    EXPECT_EQ(tracked[0].event.severity, Quivet::DebugEvent::Severity::error);
    EXPECT_EQ(tracked[0].event.description,
              "Received an event with a value which isn\u2019t encodable as a JSON array or JSON object");
    EXPECT_EQ(tracked[0].event.info.at("event_info_keys"), JSONValue(JSONValue::Array{JSONValue("ratio")}));
    // The place of the report is passed along too and not replaced by that of the forwarding code.
    EXPECT_EQ(tracked[0].function, "write(events:)");
}

// Builds dependencies in both ways, with a ready id provider and with a table of custom
// identifiers, and expects the same bundle-based values from each.
TEST(TavloDependencies, WithoutBundleInformationTheMainBundleIsReadAndCustomIdsGetTheirOwnService) {
    // The main bundle is shared by the whole process, so it is set for the two calls of make and
    // reset straight after them.
    Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary(
        "/opt/zave", Foundation::PropertyListDictionary{{"CFBundleIdentifier", "app.zave.main"},
                                                        {"CFBundleShortVersionString", "2.0"},
                                                        {"CFBundleVersion", "20"},
                                                        {"ZaveDistributionEnvironment", "appStore"}}));
    const Tavlo::TavloEndpoints endpoints{*Foundation::URL::string("https://production.test/v4/events"),
                                          *Foundation::URL::string("https://staging.test/v4/events")};
    auto ids = std::make_shared<TavloTesting::FakeIds>();
    // The background wrappers stop the process when called, so building the dependencies must not
    // use them.
    const Tavlo::TavloDependencies::Settings settings{.endpoints = endpoints,
                                                      .sessionListener = SessionListener::manual().witness,
                                                      .backgroundChecker = Tavlo::BackgroundChecker::unimplemented(),
                                                      .backgroundTaskScheduler = Tavlo::BackgroundTaskScheduler::unimplemented(),
                                                      .qfxID = "qfx",
                                                      .kestrinKey = "key",
                                                      .storefrontProvider = [] { return std::optional<Tavlo::Storefront>(); }};
    auto first = Tavlo::TavloDependencies::make(false, ids, nullptr, settings);
    auto second =
        Tavlo::TavloDependencies::make(true, {{"crm_id", [] { return std::optional<std::string>("C-1"); }}}, settings);
    // Reset before the checks, which shows that the values were read while the dependencies were
    // built and not on demand.
    Foundation::Bundle::setMain(nullptr);
    for (const auto& deps : {first, second}) {
        EXPECT_EQ(deps->currentAppVersion, "2.0");
        EXPECT_EQ(deps->bundleVersion, "20");
        EXPECT_FALSE(deps->isTestEnvironment);
        // The bundle says "appStore", for which the production address is chosen and no secondary
        // one is added.
        EXPECT_EQ(deps->baseURL, endpoints.production);
        EXPECT_TRUE(deps->secondaryURLs.empty());
        EXPECT_EQ(deps->secretsStorage->service(), "app.zave.main");
        EXPECT_EQ(deps->tavloVersion, "iOS-4.0.0");
        // Two calls in a row must differ: a new identifier is made for each call.
        EXPECT_NE(deps->uuidProvider(), deps->uuidProvider());
    }
    // The same object, not a copy or a wrapper around it.
    EXPECT_EQ(first->idProvider, ids);
    EXPECT_FALSE(first->installedBeforeTavlo);
    EXPECT_TRUE(second->installedBeforeTavlo);
    auto custom = second->idProvider->id("crm_id");
    ASSERT_TRUE(custom.has_value()) << "the library's own service is started with the custom identifiers";
    EXPECT_EQ(custom->id, "C-1");
    // The built-in identifiers remain available beside the custom one.
    EXPECT_FALSE(second->idProvider->userdefaultsId().id.empty());
}
