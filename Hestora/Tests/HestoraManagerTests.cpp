/*
 * Checks the identifier service from start to lookup, on working settings, keychain and file
 * storage. One helper builds the dependencies and another starts a manager on them. Generated
 * identifiers live in storage, not only in the manager, so a second start over the same places
 * stands for a later launch. The storage tests wipe, fill or block places between two starts and
 * then compare values and creation types. Stored copies are read back past the service's own
 * storage classes, so a changed key name or keychain accessibility is noticed as well.
 */
#include "Hestora/Sources/HestoraManager.hpp"
#include "Hestora/Sources/HestoraWitness.hpp"

#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Platform/Security/Keychain.hpp"
#include "Tools/TestSupport/Files.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>


using Id = ::Hestora::Hestora::Id;
using Manager = ::Hestora::Hestora::Manager;
using HestoraError = ::Hestora::Hestora::Error;
using ::Hestora::HestoraDependencies;
using ::Hestora::HestoraWitness;
using ::Hestora::IDFAAuthorizationStatus;
using ::Hestora::IDFATransparencyManager;
using Foundation::Data;
using Foundation::UUID;
namespace fs = std::filesystem;

namespace {

// A constant value lets the tests compare whole records. The service must show it only when
// tracking is authorized.
struct FixedIDFA : ::Hestora::IDFAProvider {
    UUID value = *UUID::uuidString("11111111-2222-3333-4444-555555555555");
    UUID advertisingIdentifier() const override { return value; }
};
// The value can be replaced by none, to stand for a platform that gives no vendor identifier.
struct FixedVendor : ::Hestora::IdentifierForVendorProvider {
    std::optional<UUID> value = UUID::uuidString("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE");
    std::optional<UUID> identifierForVendor() const override { return value; }
};

// The identifiers the service generates and stores itself. The advertising and vendor identifiers
// are absent because they come from providers and have no stored copy to lose.
const std::vector<std::string> kept{"userdefaults_id", "keychain_id", "keychain_userdefaults_id", "not_backuppable_keychain_file_id"};

// Builds what a launch would pass to start. Every call makes new storage objects, but they work on
// the same underlying places, so values written by an earlier manager are found again. The
// keychain parameter lets a test put failures between the service and the stored items.
HestoraDependencies dependencies(std::map<std::string, ::Hestora::Hestora::IdFetcher> custom = {},
                                 Stovra::Keychain keychain = Stovra::Keychain::live(),
                                 std::optional<UUID> vendor = UUID::uuidString("AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE")) {
    auto varnet = std::make_shared<Varnet::Varnet>(
        Foundation::Bundle::withInfoDictionary("/opt/zave", Foundation::PropertyListDictionary{{"CFBundleIdentifier", "app.zave"}}));
    auto vendorProvider = std::make_shared<FixedVendor>();
    vendorProvider->value = vendor;
    auto d = HestoraDependencies::make(varnet, std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard()),
                                       std::make_shared<Stovra::SecretsStorage>("app.zave", Stovra::SecretsStorageOptions{}, keychain),
                                       std::make_shared<FixedIDFA>(), vendorProvider, ::Hestora::platformFileManagerFacade(),
                                       std::move(custom));
    // The mock reports tracking as authorized, so the advertising identifier is visible unless a
    // test overrides the record.
    d.trackingTransparencyManagerDependencies = IDFATransparencyManager::Dependencies::mock();
    return d;
}

// The default argument is evaluated anew on each call, so every plain call acts as another launch.
// GoogleTest allows one capture of standard output at a time, so this must not be called while a
// test is capturing.
std::shared_ptr<Manager> started(HestoraDependencies d = dependencies()) {
    auto manager = std::make_shared<Manager>();
    testing::internal::CaptureStdout();  // not-found lines of the keychain storage
    manager->start(std::move(d));
    testing::internal::GetCapturedStdout();
    return manager;
}

fs::path identifierFile() { return TestSupport::sandboxRoot() / "Library" / "Hestora" / "notBackuppableId"; }

// A missing file reads as empty text, which cannot equal a generated identifier, so comparisons
// fail instead of passing by accident.
std::string managerFileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The accessibility class is part of the query, so an item stored under another class is reported
// as none, just like a missing one. Any other keychain failure gives none too.
std::optional<std::string> keychainItem(const std::string& account, const char* accessible) {
    Security::KeychainValue result;
    if (Security::SecItemCopyMatching({{Security::kSecClass, Security::kSecClassGenericPassword},
                                       {Security::kSecAttrService, "app.zave"},
                                       {Security::kSecAttrAccount, account},
                                       {Security::kSecAttrAccessible, accessible},
                                       {Security::kSecReturnData, true}},
                                      &result) != Security::errSecSuccess)
        return std::nullopt;
    return std::get<Data>(result).toString();
}

// Every place holds the identifiers' values.
void expectStoredEverywhere(const Manager& m) {
    // The settings are read under their full names, prefix included. Changing the prefix or a key
    // would make the service lose identifiers that are already stored, and these lines would catch
    // it.
    auto defaults = Foundation::UserDefaults::standard();
    EXPECT_EQ(defaults->stringForKey("ZoKVStorageHestora_UserDefaults_Id"), m.userdefaultsId().id);
    EXPECT_EQ(defaults->stringForKey("ZoKVStorageHestora_Keychain_UserDefaults_Id"), m.keychainUserdefaultsId().id);
    // Two items may be restored from a backup onto another device, while the third is bound to
    // this device. The class therefore matters as much as the value.
    EXPECT_EQ(keychainItem("Hestora_Keychain_Id", Security::kSecAttrAccessibleAfterFirstUnlock), m.keychainId().id);
    EXPECT_EQ(keychainItem("Hestora_Keychain_UserDefaults_Id", Security::kSecAttrAccessibleAfterFirstUnlock), m.keychainUserdefaultsId().id);
    EXPECT_EQ(keychainItem("not_backuppable_keychain_file_id", Security::kSecAttrAccessibleAfterFirstUnlockThisDeviceOnly),
              m.notBackuppableKeychainFileId().id);
    // The file is the second copy of the this-device-only item, so both must hold the same text.
    EXPECT_EQ(managerFileText(identifierFile()), m.notBackuppableKeychainFileId().id);
}

} // namespace

// Needs empty places: anything left from an earlier start would be reported as readFromFile
// instead of justGenerated.
TEST(HestoraManager, FirstStartGeneratesAndStoresEveryIdentifier) {
    auto m = started();
    std::set<std::string> values;
    for (const auto& name : kept) {
        auto record = m->id(name);
        ASSERT_TRUE(record.has_value()) << name;
        EXPECT_EQ(record->creation, Id::CreationType::justGenerated) << name;
        EXPECT_TRUE(UUID::uuidString(record->id).has_value()) << record->id;
        values.insert(record->id);
    }
    // The set drops duplicates, so four entries mean that no two identifiers share a value.
    EXPECT_EQ(values.size(), kept.size()) << "each identifier is its own";
    EXPECT_EQ(m->keychainUserdefaultsId().humanReadableName, "Keychain - User Defaults ID");
    EXPECT_EQ(m->notBackuppableKeychainFileId().humanReadableName, "Keychain File ID - Not Backupped");
    EXPECT_EQ(m->identifierForVendor(), (Id{Id::CreationType::notApplicable, "identifier_for_vendor",
                                             "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE", "Identifier for Vendor"}));
    EXPECT_EQ(m->idfa(), (Id{Id::CreationType::notApplicable, "IDFA", "11111111-2222-3333-4444-555555555555", "IDFA"}));
    // Six is the four stored identifiers plus the vendor and advertising ones.
    EXPECT_EQ(m->allIds().size(), 6u);
    expectStoredEverywhere(*m);
}

// Runs two starts per case with some stored copies removed in between. An identifier must keep its
// value while at least one copy is left, and must be generated anew once the last is gone. Either
// way, the second start has to fill all places again.
TEST(HestoraManager, ScenariosOfLostCopies) {
    // Powers of two, so that a case can combine places: keychain and file together are 2 | 8 = 10.
    enum Wipe { userDefaults = 1, keychain = 2, deviceOnlyItem = 4, file = 8 };
    struct Case {
        const char* name;
        int wipes;
    };
    for (const auto& c : std::initializer_list<Case>{
             {"second start", 0},
             {"user defaults wiped", userDefaults},
             {"keychain wiped", keychain},
             {"this-device-only item wiped", deviceOnlyItem},
             {"file wiped", file},
             {"user defaults and keychain wiped", userDefaults | keychain},
             {"this-device-only item and file wiped", deviceOnlyItem | file},
             {"keychain and file wiped", keychain | file},
             {"everything wiped", userDefaults | keychain | deviceOnlyItem | file},
         }) {
        SCOPED_TRACE(c.name);
        // The shared settings object is dropped along with the files, since it could otherwise
        // carry values of the previous case into this one.
        Foundation::UserDefaults::resetShared();
        fs::remove_all(TestSupport::sandboxRoot());
        auto first = started();
        std::map<std::string, std::string> before;
        for (const auto& name : kept) before[name] = first->id(name)->id;
        // The first manager is gone before anything is wiped, so what the second one reports can
        // only come from storage.
        first.reset();

        if (c.wipes & userDefaults) {
            Foundation::UserDefaults::resetShared();
            fs::remove(Foundation::UserDefaults::standard()->filePath());
            // Asking for the file path created a settings object while the file still existed. It
            // is dropped too, or the second start could read the wiped values from memory.
            Foundation::UserDefaults::resetShared();
        }
        // One file holds all keychain items, so this also removes the this-device-only item.
        if (c.wipes & keychain) fs::remove(Security::keychainFilePath());
        if (c.wipes & deviceOnlyItem)
            Security::SecItemDelete({{Security::kSecClass, Security::kSecClassGenericPassword},
                                     {Security::kSecAttrAccount, "not_backuppable_keychain_file_id"}});
        if (c.wipes & file) fs::remove(identifierFile());

        // That item is lost either by its own wipe or with the whole keychain.
        const bool lostDeviceOnly = c.wipes & (keychain | deviceOnlyItem);
        // States which identifiers still have a copy. With keychain and file wiped,
        // userdefaults_id is untouched, keychain_id has lost its only copy,
        // keychain_userdefaults_id lives on in the user defaults, and
        // not_backuppable_keychain_file_id has lost both of its places.
        const std::map<std::string, bool> survives{
            {"userdefaults_id", !(c.wipes & userDefaults)},
            {"keychain_id", !(c.wipes & keychain)},
            {"keychain_userdefaults_id", !((c.wipes & userDefaults) && (c.wipes & keychain))},
            {"not_backuppable_keychain_file_id", !(lostDeviceOnly && (c.wipes & file))},
        };
        auto second = started();
        for (const auto& name : kept) {
            auto record = second->id(name);
            ASSERT_TRUE(record.has_value());
            if (survives.at(name)) {
                EXPECT_EQ(record->id, before[name]) << name;
                // The type is readFromFile no matter which of the copies supplied the value.
                EXPECT_EQ(record->creation, Id::CreationType::readFromFile) << name;
            } else {
                EXPECT_NE(record->id, before[name]) << name;
                EXPECT_EQ(record->creation, Id::CreationType::justGenerated) << name;
            }
        }
        // Comparing every place again shows that a lost copy was rewritten from the surviving one,
        // so the next loss can be survived as well.
        expectStoredEverywhere(*second);
    }
}

// A launch after the first writes every identifier back to where it is
// already: no place is replaced (each replacement is a durable write on the
// launch's main thread), and every place still holds its identifier.
TEST(HestoraManager, ALaterStartReplacesNoStoredPlace) {
    auto first = started();
    first.reset();
    Foundation::UserDefaults::resetShared(); // a new process reads the files again
    const fs::path settings = Foundation::UserDefaults::standard()->filePath();
    const auto places = std::vector<fs::path>{settings, Security::keychainFilePath(), identifierFile()};
    std::vector<ino_t> before;
    // The inodes are taken before the second start. A place that is replaced afterwards gets a new
    // inode even if its content is the same.
    for (const auto& place : places) before.push_back(TestSupport::inodeOf(place));

    auto second = started();
    // Forces out any settings change still held in memory, so a delayed write cannot slip past the
    // checks below.
    ASSERT_TRUE(Foundation::UserDefaults::standard()->synchronize());
    for (std::size_t i = 0; i < places.size(); ++i) EXPECT_EQ(TestSupport::inodeOf(places[i]), before[i]) << places[i];
    EXPECT_EQ(Foundation::UserDefaults::standard()->fileWriteCount(), 0u);
    EXPECT_EQ(Foundation::FileManager::defaultManager().isExcludedFromBackup(identifierFile().string()), true);
    for (const auto& name : kept) EXPECT_EQ(second->id(name)->creation, Id::CreationType::readFromFile) << name;
    expectStoredEverywhere(*second);
}

// A failed keychain read means that the state is unknown, not that the item is missing. Treating
// it as missing would generate a new identifier and overwrite the stored one for good.
TEST(HestoraManager, AKeychainThatCannotAnswerNeverGetsANewIdentifier) {
    auto first = started();
    const auto keychainId = first->keychainId().id;
    const auto keychainUserDefaultsId = first->keychainUserdefaultsId().id;
    const auto notBackedUp = first->notBackuppableKeychainFileId().id;

    // A keychain that cannot answer the first read of each item (locked at
    // launch) and answers again by the time identifiers are written back.
    auto live = Stovra::Keychain::live();
    auto locked = live;
    auto failedOnce = std::make_shared<std::set<std::string>>();
    // The insertion succeeds only the first time an account is asked for, so the first read of
    // each item fails and later ones reach the real keychain. A keychain that stayed locked would
    // also refuse the write-back and so hide a wrong overwrite.
    locked.itemCopyMatching = [live, failedOnce](const Security::KeychainDictionary& q, Security::KeychainValue* r) {
        auto account = std::get<std::string>(q.at(Security::kSecAttrAccount));
        if (failedOnce->insert(account).second) return Security::errSecInteractionNotAllowed;
        return live.itemCopyMatching(q, r);
    };
    auto second = started(dependencies({}, locked));
    EXPECT_EQ(second->keychainUserdefaultsId().id, keychainUserDefaultsId) << "the user-defaults copy stands in";
    EXPECT_EQ(second->notBackuppableKeychainFileId().id, notBackedUp) << "the file stands in";
    // This identifier has no second copy to fall back on, so the test makes no claim about the
    // value the second manager reports, only about the stored item.
    EXPECT_EQ(keychainItem("Hestora_Keychain_Id", Security::kSecAttrAccessibleAfterFirstUnlock), keychainId)
        << "the stored identifier is not overwritten";

    // A later start with a working keychain must find the original identifiers, which shows that
    // the failed read had no lasting effect.
    auto third = started();
    EXPECT_EQ(third->keychainId().id, keychainId);
    EXPECT_EQ(third->keychainId().creation, Id::CreationType::readFromFile);
    EXPECT_EQ(third->keychainUserdefaultsId().id, keychainUserDefaultsId);
}

// The status passes through to the caller unchanged, but only authorized reveals the provider's
// value. In the other three states the identifier is still present, with the zero UUID as its
// value.
TEST(HestoraManager, AdvertisingIdentifierOnlyWithAuthorization) {
    const std::string zero = "00000000-0000-0000-0000-000000000000";
    struct Case {
        IDFAAuthorizationStatus status;
        bool shown;
    };
    for (const auto& c : std::initializer_list<Case>{{IDFAAuthorizationStatus::notDetermined, false},
                                                     {IDFAAuthorizationStatus::restricted, false},
                                                     {IDFAAuthorizationStatus::denied, false},
                                                     {IDFAAuthorizationStatus::authorized, true}}) {
        auto d = dependencies();
        d.trackingTransparencyManagerDependencies.trackingAuthorizationStatus = [s = c.status] { return s; };
        auto m = started(d);
        EXPECT_EQ(m->idfa().id, c.shown ? "11111111-2222-3333-4444-555555555555" : zero) << static_cast<int>(c.status);
        EXPECT_EQ(m->idfaAuthorizationStatus(), c.status);
    }
    // Relies on ZAVE_TRACKING_AUTHORIZATION being unset, because the live record takes its answer
    // from that variable.
    auto live = dependencies();
    live.trackingTransparencyManagerDependencies = IDFATransparencyManager::Dependencies::live();
    auto m = started(live);
    EXPECT_EQ(m->idfa().id, zero) << "no prompt here: the live record does not authorize by default";
}

// The advertising fetcher refers back to its manager weakly. If that reference depended on the
// manager being owned by a shared pointer, a local or uniquely owned one could not be reached, and
// the identifier would be missing.
TEST(HestoraManager, AManagerNotMadeThroughASharedPointerGivesTheAdvertisingIdentifier) {
    // One capture covers both starts, which is why the starting helper, with a capture of its own,
    // is not used here.
    testing::internal::CaptureStdout();  // not-found lines of the keychain storage
    Manager local;
    local.start(dependencies());
    auto owned = std::make_unique<Manager>();
    owned->start(dependencies());
    testing::internal::GetCapturedStdout();
    for (const Manager* m : {&local, owned.get()}) {
        EXPECT_EQ(m->idfa().id, "11111111-2222-3333-4444-555555555555");
        EXPECT_EQ(m->allIds().count("IDFA"), 1u);
    }
}

// Values under the older keys are taken over when the current places are empty. They count as
// readFromFile, since they were stored before and not made by this start.
TEST(HestoraManager, LegacyIdentifiersAreImportedOnlyIntoEmptyPlaces) {
    auto kv = Stovra::KVStorage(Foundation::UserDefaults::standard());
    kv.set(Stovra::AnyDictionary{{"Client-ID", "LEGACY-CLIENT"}}, Manager::legacyKVStorageKey);
    Stovra::SecretsStorage secrets("app.zave");
    // Only the "Unique-Device-ID" entry of the archive is used. The extra entry checks that others
    // do not get in the way.
    secrets.set(Data(Foundation::KeyedArchiver::archivedData({{"Unique-Device-ID", "LEGACY-DEVICE"}, {"other", "x"}})),
                Manager::legacySecretsStorageKey);

    auto m = started();
    EXPECT_EQ(m->userdefaultsId(), (Id{Id::CreationType::readFromFile, "userdefaults_id", "LEGACY-CLIENT", "User Defaults ID"}));
    EXPECT_EQ(m->keychainId(), (Id{Id::CreationType::readFromFile, "keychain_id", "LEGACY-DEVICE", "Keychain ID"}));
    EXPECT_EQ(kv.get(Manager::legacyKVStorageKey), (Stovra::AnyDictionary{{"Client-ID", "LEGACY-CLIENT"}})) << "left in place";

    // The first start already stored LEGACY-CLIENT in the current place, so a later change to the
    // older record must have no effect.
    kv.set(Stovra::AnyDictionary{{"Client-ID", "NEWER"}}, Manager::legacyKVStorageKey);
    EXPECT_EQ(started()->userdefaultsId().id, "LEGACY-CLIENT") << "a filled place is not replaced";
}

// Older data that cannot be used must lead to fresh identifiers, not to a failed start.
TEST(HestoraManager, MalformedLegacyEntriesAreIgnored) {
    struct Case {
        Stovra::AnyDictionary record;
        Data archive;
    };
    // The cases are a number where text is expected with data that is no archive, well-formed
    // records without the wanted keys, and an empty record with an archive that breaks off right
    // after its header.
    for (const auto& c : std::vector<Case>{
             {{{"Client-ID", 42}}, Data::fromString("not an archive")},
             {{{"Other", "x"}}, Data(Foundation::KeyedArchiver::archivedData({{"Not-The-Key", "x"}}))},
             {{}, Data(std::vector<std::uint8_t>{'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xFF})},
         }) {
        // Without this, identifiers generated in the previous case would be found and reported as
        // readFromFile.
        Foundation::UserDefaults::resetShared();
        fs::remove_all(TestSupport::sandboxRoot());
        Stovra::KVStorage(Foundation::UserDefaults::standard()).set(c.record, Manager::legacyKVStorageKey);
        Stovra::SecretsStorage("app.zave").set(c.archive, Manager::legacySecretsStorageKey);
        auto m = started();
        EXPECT_EQ(m->userdefaultsId().creation, Id::CreationType::justGenerated);
        EXPECT_EQ(m->keychainId().creation, Id::CreationType::justGenerated);
    }
}

// A name is taken only while it yields a value. A registered fetcher that gives none, or a vendor
// identifier the platform does not supply, leaves its name open to a new fetcher.
TEST(HestoraManager, CustomIdentifiersAndCollidingNames) {
    auto m = started(dependencies({{"session", [] { return std::optional<std::string>("S-1"); }},
                                   {"absent", [] { return std::optional<std::string>(); }}},
                                  Stovra::Keychain::live(), std::nullopt));
    EXPECT_EQ(m->id("session"), (Id{Id::CreationType::notApplicable, "session", "S-1", "session"}));
    EXPECT_EQ(m->id("absent"), std::nullopt);
    EXPECT_EQ(m->identifierForVendor(), std::nullopt);
    EXPECT_EQ(m->allIds().count("absent"), 0u);
    EXPECT_EQ(m->allIds().count("identifier_for_vendor"), 0u);

    struct Case {
        const char* name;
        bool accepted;
    };
    // IDFA, keychain_id and session have values and are refused. The absent fetcher and the
    // missing vendor identifier give none, so their names are accepted like an unused one.
    for (const auto& c : std::initializer_list<Case>{{"IDFA", false},
                                                     {"keychain_id", false},
                                                     {"session", false},
                                                     {"absent", true},
                                                     {"identifier_for_vendor", true},
                                                     {"new", true}}) {
        auto added = m->addIDFetcher(c.name, [n = std::string(c.name)] { return std::optional<std::string>("custom-" + n); });
        EXPECT_EQ(added.has_value(), c.accepted) << c.name;
        if (!added) {
            EXPECT_EQ(*added.error().as<HestoraError>(), HestoraError::idFetcherAlreadyAdded) << c.name;
        }
    }
    EXPECT_EQ(m->id("absent")->id, "custom-absent");
    // The built-in accessor looks under the same name, so it now returns the value of the added
    // fetcher.
    EXPECT_EQ(m->identifierForVendor()->id, "custom-identifier_for_vendor");
    // The refused fetcher left the earlier one in place.
    EXPECT_EQ(m->id("session")->id, "S-1");
    EXPECT_EQ(m->allIds().size(), 5u + 4u);  // five built-in (no vendor), session, absent, vendor, new
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so these checks come
// before the test that starts threads.
TEST(HestoraManagerDeathTest, MisuseStopsWithItsMessage) {
    auto m = std::make_shared<Manager>();
    ZAVE_EXPECT_FATAL(m->id("keychain_id"), "Should call start(dependencies:) before anything");
    ZAVE_EXPECT_FATAL(m->allIds(), "Should call start(dependencies:) before anything");
    ZAVE_EXPECT_FATAL(m->userdefaultsId(), "Should call start(dependencies:) before anything");
    // The message differs because the tracking manager makes this check itself.
    ZAVE_EXPECT_FATAL(m->idfaAuthorizationStatus(), "Invoke start(_:) before using the manager.");
    ZAVE_EXPECT_FATAL(m->start(dependencies({{"keychain_id", [] { return std::optional<std::string>("x"); }}})),
                      "The user is providing some custom identifier which key matches with one of the internal ids");
    // The name collision has to be found before migration or generation writes anything; otherwise
    // a refused start would leave identifiers behind.
    EXPECT_FALSE(fs::exists(Foundation::UserDefaults::standard()->filePath())) << "nothing was stored before the stop";
}

TEST(HestoraWitness, BehavesAsTheServiceAndKeepsItAlive) {
    std::weak_ptr<Manager> weak;
    // The only named strong pointer ends with this lambda, so afterwards the closures of the
    // record alone keep the manager alive.
    HestoraWitness witness = [&] {
        auto m = started();
        weak = m;
        return HestoraWitness::live(m);
    }();
    auto m = weak.lock();
    ASSERT_NE(m, nullptr) << "the record keeps the service alive";
    EXPECT_EQ(witness.userDefaultsID(), m->userdefaultsId());
    EXPECT_EQ(witness.keychainID(), m->keychainId());
    EXPECT_EQ(witness.keychainUserDefaultsID(), m->keychainUserdefaultsId());
    EXPECT_EQ(witness.notBackuppableKeychainFileID(), m->notBackuppableKeychainFileId());
    EXPECT_EQ(witness.idfa(), m->idfa());
    EXPECT_EQ(witness.identifierForVendor(), m->identifierForVendor());
    EXPECT_EQ(witness.allIDs(), m->allIds());
    EXPECT_EQ(witness.id("keychain_id"), m->id("keychain_id"));
    EXPECT_EQ(witness.idfaAuthorizationStatus(), IDFAAuthorizationStatus::authorized);
    std::optional<IDFAAuthorizationStatus> answered;
    witness.requestTrackingAuthorization([&](IDFAAuthorizationStatus s) { answered = s; });
    EXPECT_EQ(answered, IDFAAuthorizationStatus::authorized);

    // Added through the record and read from the manager, which shows that both work on the same
    // state and not on a copy.
    ASSERT_TRUE(witness.addIDFetcher("through-record", [] { return std::optional<std::string>("R"); }).has_value());
    EXPECT_EQ(m->id("through-record")->id, "R");
    auto again = witness.addIDFetcher("through-record", [] { return std::optional<std::string>("R2"); });
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(*again.error().as<HestoraError>(), HestoraError::idFetcherAlreadyAdded);
}

// Readers list and look up identifiers while the main thread adds fetchers. Every lookup must see
// a complete set, either before or after an addition, so the count never falls below the six
// built-in identifiers.
TEST(HestoraManager, LookupsFromManyThreadsWhileFetchersAreAdded) {
    auto m = started();
    std::atomic<bool> stop{false};
    std::atomic<int> lookups{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                EXPECT_GE(m->allIds().size(), 6u);
                EXPECT_TRUE(m->id("keychain_id").has_value());
                ++lookups;
            }
        });
    // The index is captured by value because the fetcher runs long after its loop round has ended.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(m->addIDFetcher("custom" + std::to_string(i), [i] { return std::optional<std::string>(std::to_string(i)); }));
    // The readers use local variables by reference, so they must be stopped and joined before the
    // test returns.
    stop = true;
    for (auto& r : readers) r.join();
    // All additions must have arrived: 6 built-in identifiers and 200 custom ones.
    EXPECT_EQ(m->allIds().size(), 206u);
    EXPECT_GT(lookups.load(), 0);
}
