/*
 * Checks what the install manager and the event manager report and store, using test storages,
 * fixed clocks and fake identifiers. The install tests start managers over shared storages, so
 * that a start can play a first launch, a relaunch, an update or a migration, and then read the
 * reported events and stored records. The event tests send events through a manager into a storage
 * whose work waits on a test queue, which must be drained before reading. Both managers need start
 * first: the install manager stops the program without it, while the event manager records
 * nothing.
 */
#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"
#include "Tavlo/Sources/Core/InstallManager/InstallManager.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Oclund/Sources/Queue/TestQueue.hpp"
#include "Oclund/Sources/Scheduler/TestScheduler.hpp"
#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"

using Mornel::JSONValue;
using namespace Tavlo::Tavlo;
using IdCreation = Hestora::Hestora::Id::CreationType;

namespace {
// The storages, identifiers and event recorder belong to the fixture rather than to a manager, so
// whatever one start writes is still there for the next. That is what lets a test play several
// launches of the same app.
struct InstallFixture {
    std::shared_ptr<Stovra::KVStorage> kv = TavloTesting::freshKVStorage();
    std::shared_ptr<Stovra::SecretsStorage> secrets = TavloTesting::freshSecretsStorage();
    std::shared_ptr<TavloTesting::FakeIds> ids = std::make_shared<TavloTesting::FakeIds>();
    std::shared_ptr<TavloTesting::RecordingEventManager> events = std::make_shared<TavloTesting::RecordingEventManager>();

    // Builds a new manager on each call over the fixture's storages, so a second call acts as the
    // next launch. The clock is fixed at 5000 and the document directory's date at 100; the two
    // differ so that a test can tell which one a stored or reported timestamp came from.
    std::shared_ptr<InstallManagerImpl> start(const std::string& version, const std::string& build) {
        auto manager = std::make_shared<InstallManagerImpl>();
        InstallManagerDependencies deps;
        deps.kvStorage = kv;
        deps.secretsStorage = secrets;
        deps.idProvider = ids;
        deps.currentAppVersion = version;
        deps.currentBundleVersion = build;
        deps.eventManager = events;
        deps.documentDirectoryCreationTimestamp = [] { return std::optional<double>(100); };
        deps.now = [] { return Foundation::Date::timeIntervalSince1970(5000); };
        manager->start(deps);
        return manager;
    }
    // Makes both identifiers claim they were read back from storage. The fake does not notice an
    // earlier start by itself: without this call the statuses stay at "just_generated", as the
    // first test expects, and a second start would not look like a relaunch.
    void readFromStorage() { ids->userDefaults.creation = ids->keychain.creation = IdCreation::readFromFile; }
};
} // namespace

TEST(InstallManager, FreshInstallReportsOnceAndWritesBothRecords) {
    InstallFixture f;
    auto manager = f.start("1.2", "12");
    ASSERT_EQ(f.events->installs.size(), 1u);
    auto data = f.events->installs[0].data();
    EXPECT_EQ(data.at("keychain_id_status"), JSONValue("just_generated"));
    EXPECT_EQ(data.at("userdefault_id_status"), JSONValue("just_generated"));
    EXPECT_EQ(data.at("document_directory_creation_timestamp"), JSONValue(100.0));
    EXPECT_FALSE(data.contains("old_app_version"));
    EXPECT_FALSE(data.contains("old_bundle_version"));
    // The first install time is 5000, the fixture's clock, and not 100, the directory's date,
    // which goes only into the event. The same record must be found in the secrets storage and in
    // the key-value storage.
    InstallManagerImpl::StoredInformations expected{5000, false, "1.2", "12"};
    EXPECT_EQ(manager->ssInfo(), expected);
    EXPECT_EQ(manager->kvInfo(), expected);
    EXPECT_EQ(manager->firstInstallTimestamp(), 5000);
    auto info = Tavlo::userInfo(*f.secrets).data;
    EXPECT_EQ(info.at("app_version"), JSONValue("1.2"));
    EXPECT_EQ(info.at("installed_before_tavlo"), JSONValue(false));

    // A plain relaunch needs two things: identifiers that were read rather than generated, and a
    // current version equal to the recorded one. With both in place the count stays at 1.
    f.readFromStorage();
    f.start("1.2", "12");
    EXPECT_EQ(f.events->installs.size(), 1u) << "a plain relaunch reports nothing";

    // The identifiers are still read from storage here, so the changed version alone causes the
    // second event. It carries 1.2 and 12 as the old pair, taken from the records of the earlier
    // starts.
    f.start("1.3", "13");
    ASSERT_EQ(f.events->installs.size(), 2u);
    EXPECT_EQ(f.events->installs[1].oldAppVersion, "1.2");
    EXPECT_EQ(f.events->installs[1].oldBundleVersion, "12");
    EXPECT_EQ(f.events->installs[1].newAppVersion, "1.3");
    // The manager asked here is the one from the first start, yet it returns 1.3, written by the
    // third. The record is therefore read from the shared storage when asked for, not kept from
    // start. The update changes the version but leaves the install time at 5000.
    EXPECT_EQ(manager->ssInfo().firstInstallTimestamp, 5000);
    EXPECT_EQ(manager->ssInfo().appVersion, "1.3");
}

// Reports an install even though neither identifier is new: with no version in any record there is
// nothing to compare 2.0 with. The event keeps the true identifier status, so a reader of the data
// can tell this case from a fresh install.
TEST(InstallManager, IdentifiersReadButNoVersionKnownCountsAsAnInstall) {
    InstallFixture f;
    f.readFromStorage();
    f.start("2.0", "20");
    ASSERT_EQ(f.events->installs.size(), 1u);
    EXPECT_EQ(f.events->installs[0].keychainStatus, IdCreation::readFromFile);
}

// The two earlier records differ in format: a property list dictionary in the key-value storage
// and a keyed archive in the secrets storage. Neither holds a bundle version, so the old one must
// stay empty instead of being made up. The installed-before flag stands only in the key-value
// record, and that is enough for the event to carry it. The install time stays 1234 and is not
// replaced by the clock's 5000.
TEST(InstallManager, MigratesEarlierRecordsOnce) {
    InstallFixture f;
    f.readFromStorage();
    f.kv->set(Stovra::AnyDictionary{{"Install-Timestamp", Foundation::PropertyListValue(1234.0)},
                                    {"Installed-Before-Tavlo", Foundation::PropertyListValue(true)},
                                    {"Last-App-Version", Foundation::PropertyListValue(std::string("0.9"))}},
              InstallManagerImpl::legacyKVStorageKey);
    f.secrets->set(Foundation::Data(Foundation::KeyedArchiver::archivedData(Foundation::ArchivedValue::dictionary(
                       {{"Install-Timestamp", Foundation::ArchivedValue::floatingNumber(1234)},
                        {"Last-App-Version", Foundation::ArchivedValue::string("0.9")}}))),
                   InstallManagerImpl::legacySecretsStorageKey);
    auto manager = f.start("1.0", "10");
    ASSERT_EQ(f.events->installs.size(), 1u);
    EXPECT_EQ(f.events->installs[0].oldAppVersion, "0.9");
    EXPECT_FALSE(f.events->installs[0].oldBundleVersion);
    EXPECT_TRUE(f.events->installs[0].installedBeforeTavlo);
    EXPECT_EQ(manager->firstInstallTimestamp(), 1234);
}

// With no key-value record written, the old version, the flag and the time can only come from the
// keychain archive. A floating number keeps its fraction (1712345678.5) and a whole number is
// widened to a double. A text holding the same digits is not parsed, so the time falls back to the
// fixture's 5000, while the version and the flag beside it are still used.
TEST(InstallManager, MigratesAnEarlierKeychainArchiveHoldingANumberAndAFlag) {
    using Foundation::ArchivedValue;
    struct Case {
        const char* name;
        ArchivedValue timestamp;
        double expected;
    };
    for (const auto& c : std::vector<Case>{
             {"a floating number", ArchivedValue::floatingNumber(1712345678.5), 1712345678.5},
             {"a whole number", ArchivedValue::wholeNumber(1712345678), 1712345678.0},
             {"a text is not a time: the install is now", ArchivedValue::string("1712345678"), 5000},
         }) {
        // Each case needs storage of its own, since the previous case has already left records for
        // version 1.0 behind and a start over those would no longer be a migration. The sandbox is
        // declared before the fixture, so the fixture is destroyed first, while the sandbox still
        // exists.
        TestSupport::TemporarySandbox sandbox([] { Foundation::UserDefaults::resetShared(); });
        InstallFixture f;
        f.readFromStorage();
        f.secrets->set(Foundation::Data(Foundation::KeyedArchiver::archivedData(ArchivedValue::dictionary(
                           {{"Install-Timestamp", c.timestamp},
                            {"Installed-Before-Tavlo", ArchivedValue::flag(true)},
                            {"Last-App-Version", ArchivedValue::string("0.9")}}))),
                       InstallManagerImpl::legacySecretsStorageKey);
        auto manager = f.start("1.0", "10");
        ASSERT_EQ(f.events->installs.size(), 1u) << c.name;
        EXPECT_EQ(f.events->installs[0].oldAppVersion, "0.9") << c.name;
        EXPECT_TRUE(f.events->installs[0].installedBeforeTavlo) << c.name;
        EXPECT_EQ(manager->firstInstallTimestamp(), c.expected) << c.name;
    }
}

// A version reported before this manager kept records is read from the
// earlier user information, and only when no record holds one.
TEST(InstallManager, TheEarlierUserInformationsVersionIsTheLastResort) {
    using Foundation::ArchivedValue;
    struct Case {
        const char* name;
        std::optional<std::string> recorded;  // the user defaults' record's version
        std::string current;
        std::optional<std::string> reportedOld;  // none: no event
    };
    // The archive always says 1.0. Started as 1.0 there is nothing to report; started as 1.1 the
    // event names 1.0 as the old version. In the last case the current version is 1.0 too, so if
    // the archive were preferred no event would come: the event naming 0.8 proves that the record
    // was used.
    for (const auto& c : std::vector<Case>{{"the same version: a relaunch", std::nullopt, "1.0", std::nullopt},
                                           {"another version: an update from it", std::nullopt, "1.1", "1.0"},
                                           {"a record's version comes first", "0.8", "1.0", "0.8"}}) {
        TestSupport::TemporarySandbox sandbox([] { Foundation::UserDefaults::resetShared(); });
        InstallFixture f;
        f.readFromStorage();
        f.secrets->set(Foundation::Data(Foundation::KeyedArchiver::archivedData(
                           ArchivedValue::dictionary({{"app_version", ArchivedValue::string("1.0")}}))),
                       Tavlo::legacyUserInfoKey);
        // Written in the current record format under the current key, unlike the earlier records
        // of the migration tests, so this case goes through no migration of install records.
        if (c.recorded) f.kv->set(InstallManagerImpl::StoredInformations{1, false, c.recorded, "8"}, InstallManagerImpl::kvStorageKey,
                                  Foundation::JSONEncoder());
        f.start(c.current, "10");
        if (!c.reportedOld) {
            EXPECT_TRUE(f.events->installs.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(f.events->installs.size(), 1u) << c.name;
        EXPECT_EQ(f.events->installs[0].oldAppVersion, c.reportedOld) << c.name;
    }
}

TEST(InstallManagerDeathTest, UseBeforeStartStops) {
    ZAVE_EXPECT_FATAL(InstallManagerImpl().firstInstallTimestamp(), "Call start before using the InstallManager");
}

namespace {
// The storage starts in the constructor but the manager only in start(), so a test can use a
// manager that has not been started while the storage behind it already works.
struct EventFixture {
    std::shared_ptr<Oclund::TestQueue> queue = std::make_shared<Oclund::TestQueue>();
    std::shared_ptr<EventStorageImpl> storage = std::make_shared<EventStorageImpl>();
    std::shared_ptr<Stovra::SecretsStorage> secrets = TavloTesting::freshSecretsStorage();
    std::shared_ptr<TavloTesting::FakeIds> ids = std::make_shared<TavloTesting::FakeIds>();
    EventManagerImpl manager;
    std::optional<Tavlo::Storefront> storefront;

    EventFixture() {
        auto kv = TavloTesting::freshKVStorage();
        // Pending events can be left in the key-value storage or in a file. Both are removed
        // before the storage starts, so that the counts and indexes in the tests cover only the
        // events they send.
        kv->remove(EventStorageImpl::pendingEventsKey);
        std::filesystem::remove(EventStorageImpl::defaultPendingEventsFile());
        storage->start({Tavlo::BackgroundChecker::noop(), std::make_shared<Oclund::TestScheduler>(), queue, kv,
                        SessionListener::manual().witness});
    }
    void start() {
        EventManagerDependencies deps;
        deps.storage = storage;
        deps.idProvider = ids;
        deps.secretsStorage = secrets;
        deps.qfxID = "qfx-app";
        // The provider reads the fixture's member when it is called, so a test may set the
        // storefront after start. It captures this, which means the fixture must stay at the same
        // address while the manager is in use.
        deps.storefrontProvider = [this] { return storefront; };
        deps.now = [] { return Foundation::Date::timeIntervalSince1970(77); };
        deps.uuidGenerator = [] { return *Foundation::UUID::uuidString("00000000-0000-0000-0000-0000000000AB"); };
        manager.start(deps);
    }
    // The storage does its work on the test queue, which runs nothing by itself. The loop checks
    // the queue again after each step, so work added by a step runs too before the events are
    // read.
    std::vector<StoredEvent> pending() {
        while (!queue->isEmpty()) queue->executeNext();
        return storage->pendingEvents();
    }
};
} // namespace

TEST(EventManager, RecordsNothingBeforeStart) {
    EventFixture f;
    f.manager.trackExperimentSegmentsReceived();
    f.manager.trackUserAction({});
    EXPECT_TRUE(f.pending().empty());
}

TEST(EventManager, StoredEventsCarryTheAppTheUserAndTheKind) {
    EventFixture f;
    f.start();
    // Done after start and before the first event, so finding app_version in all five events shows
    // that the user information is not a copy taken at start.
    Tavlo::updateUserInfo(*f.secrets, {{"app_version", JSONValue("1.0")}});
    UserAction::Payload first;
    first.actionKind = "first";
    UserAction::Payload second;
    second.actionKind = "second";
    second.timestamp = 9;
    f.manager.trackUserAction(first);
    f.manager.trackUserAction(second);
    f.manager.trackCustomEvent("Favourites", {{{"n", JSONValue(JSONDictionary{{"a", JSONValue(JSONValue::Array{JSONValue(1)})}})}}, {}, 3});
    f.manager.trackExperimentSegmentsReceived();
    f.manager.trackSession(SessionSubtype::start({Foundation::UUID(), 1}));
    auto events = f.pending();
    ASSERT_EQ(events.size(), 5u);
    for (const auto& event : events) {
        EXPECT_EQ(event.app, "qfx-app");
        EXPECT_FALSE(event.requestTimestamp);
        EXPECT_EQ(event.user.info.at("app_version"), JSONValue("1.0"));
        EXPECT_EQ(event.user.ids, (std::map<std::string, std::string>{{"keychain_id", "KC-1"}, {"userdefaults_id", "UD-1"}}));
    }
    EXPECT_EQ(events[0].data.at("action_kind"), JSONValue("first"));
    EXPECT_EQ(events[1].timestamp, 9);
    // An event whose payload has its own id and time keeps them (here time 9). The experiment
    // event below has no payload, so it takes the generator's id ending in AB and the clock's 77.
    EXPECT_EQ(events[1].id, second.id.uuidString());
    EXPECT_EQ(events[2].type, EventType::custom("Favourites"));
    EXPECT_EQ(events[2].data.at("n"), JSONValue(JSONDictionary{{"a", JSONValue(JSONValue::Array{JSONValue(1)})}}));
    EXPECT_EQ(events[3].type.rawValue(), "ExperimentSegmentReceived");
    EXPECT_EQ(events[3].id, "00000000-0000-0000-0000-0000000000AB");
    EXPECT_EQ(events[3].timestamp, 77);
    EXPECT_TRUE(events[3].data.empty());
    // Compares the whole dictionary: with no storefront known, a session event has no storefront
    // keys at all, not empty ones.
    EXPECT_EQ(events[4].data, (JSONDictionary{{"subtype", JSONValue("session_start")}}));
}

TEST(EventManager, StorefrontGoesIntoInstallAndSessionEventsOnly) {
    EventFixture f;
    f.start();
    f.storefront = Tavlo::Storefront{"143441", "USA"};
    f.manager.trackInstallEvent({});
    f.manager.trackSession(SessionSubtype::start({Foundation::UUID(), 1}));
    f.manager.trackDebugEvent({});
    auto events = f.pending();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].data.at("storefront_id"), JSONValue("143441"));
    EXPECT_EQ(events[1].data.at("storefront_country_code"), JSONValue("USA"));
    EXPECT_FALSE(events[2].data.contains("storefront_id"));
}

TEST(EventManager, ACustomEventWithoutATableNameIsNotRecorded) {
    std::vector<std::string> lines;
    // The sink writes into a local vector by reference, so it must be removed before the test
    // returns.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry.message); });
    EventFixture f;
    f.start();
    f.manager.trackCustomEvent("", {{{"n", JSONValue(1)}}, {}, 3});
    // This event has no data but does have a name, and it is recorded: the name alone decides.
    f.manager.trackCustomEvent("Favourites", {{}, {}, 4});
    // Reset before the assertions, because a failing ASSERT returns at once and would leave the
    // sink pointing at a destroyed vector. The queue is drained only afterwards, so the message
    // must be logged during the tracking call itself.
    Runtime::Log::resetSink();
    // Stored, the empty type would make the whole stored list unreadable.
    auto events = f.pending();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, EventType::custom("Favourites"));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[TAVLO] A custom event needs a table name: the event is not recorded"),
              lines.end());
}
