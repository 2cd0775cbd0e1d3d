/*
 * Collects the library's identifiers at start and hands them out by name. Start migrates old
 * values, reads each identifier from its storage places or generates it, caches the records and
 * writes them back, all under the exclusive lock. Later lookups copy the state under a shared lock
 * and run the fetchers after releasing it, because the IDFA fetcher takes the same lock itself.
 * Start must come before any lookup, or the program stops. The advertising identifier is not
 * cached, so each request follows the tracking permission of that moment.
 */
#include "Hestora/Sources/HestoraManager.hpp"

#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <array>
#include <mutex>
#include <set>

namespace Hestora {

HestoraDependencies HestoraDependencies::make(std::shared_ptr<Varnet::Varnet> varnet,
                                              std::shared_ptr<Stovra::KVStorage> kvstorage,
                                              std::shared_ptr<Stovra::SecretsStorage> secretsStorage,
                                              std::shared_ptr<IDFAProvider> idfaProvider,
                                              std::shared_ptr<IdentifierForVendorProvider> identifierForVendorProvider,
                                              std::shared_ptr<FileManagerFacade> fileManager,
                                              std::map<std::string, Hestora::IdFetcher> customIdentifiers,
                                              NotBackuppableIdFolderProvider notBackuppableIdFolderProvider) {
    HestoraDependencies d;
    d.varnet = std::move(varnet);
    d.kvstorage = std::move(kvstorage);
    // Derived before the move below empties secretsStorage, which must not be null. The added
    // option makes a second view for the identifier that must stay on this device.
    d.notBackedUpSecretsStorage = secretsStorage->byAddingOptions({Stovra::SecretsStorageOption::thisDeviceOnly()});
    d.secretsStorage = std::move(secretsStorage);
    d.idfaProvider = std::move(idfaProvider);
    d.identifierForVendorProvider = std::move(identifierForVendorProvider);
    d.customIdentifiers = std::move(customIdentifiers);
    // The platform layer always has the tracking manager; it answers from a setting.
    d.trackingTransparencyManagerDependencies = IDFATransparencyManager::Dependencies::live();
    // Constructing this object already tries to make the identifier folder, so make touches the
    // file system before start is called.
    d.fileManager = std::make_shared<HestoraFileManagerImpl>(std::move(fileManager), defaultIdProvider(),
                                                             std::move(notBackuppableIdFolderProvider));
    return d;
}

tl::expected<Foundation::URL, Foundation::Error>
HestoraDependencies::defaultNotBackupableIdFolderProvider(const FileManagerFacade& fileManager) {
    // The last argument asks for the user's library folder to be created when it is missing.
    return fileManager.url(Foundation::SearchPathDirectory::libraryDirectory, Foundation::SearchPathDomainMask::userDomainMask,
                           std::nullopt, true);
}

namespace Hestora {
namespace {

struct InternalIdInfo {
    InternalIds id;
    std::string_view name;
    std::string_view humanReadableName;
};

// The second column is the public name used for lookup and as the map key. The accessors at the
// end of the code repeat these names as literals, so a name changed here must be changed there
// too.
constexpr std::array<InternalIdInfo, 6> internalIdTable{{
    {InternalIds::keychainId, "keychain_id", "Keychain ID"},
    {InternalIds::userDefaultsId, "userdefaults_id", "User Defaults ID"},
    {InternalIds::keychainUserDefaultsId, "keychain_userdefaults_id", "Keychain - User Defaults ID"},
    {InternalIds::idfa, "IDFA", "IDFA"},
    {InternalIds::idForVendor, "identifier_for_vendor", "Identifier for Vendor"},
    {InternalIds::notBackuppableKeychainFileId, "not_backuppable_keychain_file_id", "Keychain File ID - Not Backupped"},
}};

const InternalIdInfo& info(InternalIds id) {
    for (const auto& entry : internalIdTable)
        if (entry.id == id) return entry;
    // A value without a row falls back to the first row, so a new case of InternalIds needs its
    // own row here.
    return internalIdTable[0];
}

std::string generated() { return Foundation::UUID().uuidString(); }

constexpr const char* notStarted = "Should call start(dependencies:) before anything";

} // namespace

// Built once, on first use, in the order of the table.
const std::vector<InternalIds>& allInternalIds() {
    static const std::vector<InternalIds> all = [] {
        std::vector<InternalIds> v;
        for (const auto& entry : internalIdTable) v.push_back(entry.id);
        return v;
    }();
    return all;
}

std::string_view name(InternalIds id) { return info(id).name; }
std::string_view humanReadableName(InternalIds id) { return info(id).humanReadableName; }

// The comparison is exact, including case: "IDFA" gives a case, "idfa" gives none.
std::optional<InternalIds> internalIdsFromString(std::string_view text) {
    for (const auto& entry : internalIdTable)
        if (entry.name == text) return entry.id;
    return std::nullopt;
}

// These texts name places that earlier launches have filled. Changing one makes the stored value
// unreachable, and start then generates a new identifier unless a second place still holds it. The
// combined keychain and user defaults identifier uses the same text in both stores.
const Stovra::SecretsStorageKey<std::string> Manager::keychainIdKey("Hestora_Keychain_Id");
const Stovra::SecretsStorageKey<std::string> Manager::ssKeychainUserDefaultsIdKey("Hestora_Keychain_UserDefaults_Id");
const Stovra::SecretsStorageKey<std::string> Manager::notBackuppableKeychainFileIdKey("not_backuppable_keychain_file_id");
const Stovra::KVStorageKey<std::string> Manager::userDefaultsIdKey("Hestora_UserDefaults_Id");
const Stovra::KVStorageKey<std::string> Manager::kvKeychainUserDefaultsIdKey("Hestora_Keychain_UserDefaults_Id");
const Stovra::KVStorageKey<Stovra::AnyDictionary> Manager::legacyKVStorageKey("TzInstallManager");
const Stovra::SecretsStorageKey<Foundation::Data> Manager::legacySecretsStorageKey("TzInstallManager");

void Manager::start(HestoraDependencies dependencies) {
    // Checked before the lock and before anything is stored. Lookups ask the internal identifiers
    // first, so a custom one with the same name would be hidden.
    for (const auto& [customName, fetcher] : dependencies.customIdentifiers)
        if (internalIdsFromString(customName))
            Runtime::fatalError("The user is providing some custom identifier which key matches with one of the internal ids");

    // Held to the end of start, so a concurrent lookup waits until the records are complete.
    // Nothing called below may take mutex_ again on this thread.
    std::unique_lock lock(mutex_);
    unwrappedDependencies_ = dependencies;
    customIdentifiers_ = dependencies.customIdentifiers;
    const HestoraDependencies& d = *unwrappedDependencies_;

    // Must come before the reads below: a migrated value is then found as a stored one, where
    // otherwise a new identifier would be generated.
    performMigrationIfNeeded(d);

    // The maker's identifiers: each from its places, else generated. A place
    // whose keychain could not answer is unknown, not empty: the identifier
    // then is not written back anywhere, so that the stored value survives.
    auto keychainRead = [](Stovra::SecretsStorage& storage, const Stovra::SecretsStorageKey<std::string>& key) {
        // Separates three outcomes: a value, an answered read without a value, and a failed read,
        // which is flagged as unknown.
        auto read = storage.read(key);
        return read ? Stored{*read, false} : Stored{std::nullopt, true};
    };
    struct Chosen {
        Id id;
        bool keep = true;
    };
    // The primary place wins. With "A" in the primary and "B" in the secondary the result is "A",
    // and the write-back later replaces "B". With an empty primary and "B" in the secondary the
    // result is "B", which is then copied to the primary. If neither gives a value, a new one is
    // generated. A failed primary read with "B" in the secondary uses "B" for this run but writes
    // nothing.
    auto choose = [](const Stored& primary, const std::optional<std::string>& secondary, InternalIds which) {
        Chosen chosen;
        chosen.id.name = std::string(name(which));
        chosen.id.humanReadableName = std::string(humanReadableName(which));
        if (primary.value || secondary) {
            chosen.id.id = primary.value ? *primary.value : *secondary;
            chosen.id.creation = Id::CreationType::readFromFile;
        } else {
            // After a failed primary read without a secondary value, this identifier lives only in
            // the cached records of this run, since keep becomes false.
            chosen.id.id = generated();
            chosen.id.creation = Id::CreationType::justGenerated;
        }
        // A place that could not be read is left alone, and so are the others.
        chosen.keep = !primary.unknown;
        return chosen;
    };

    const Chosen userDefaults = choose(Stored{d.kvstorage->get(userDefaultsIdKey)}, std::nullopt, InternalIds::userDefaultsId);
    const Chosen keychain = choose(keychainRead(*d.secretsStorage, keychainIdKey), std::nullopt, InternalIds::keychainId);
    const auto kvCopy = d.kvstorage->get(kvKeychainUserDefaultsIdKey);
    const Chosen keychainUserDefaults =
        choose(keychainRead(*d.secretsStorage, ssKeychainUserDefaultsIdKey), kvCopy, InternalIds::keychainUserDefaultsId);
    const Stored notBackedUp = keychainRead(*d.notBackedUpSecretsStorage, notBackuppableKeychainFileIdKey);
    auto fileValue = d.fileManager->getNotBackuppableId();
    // A failed file read simply counts as no value. Only a failed keychain read holds back the
    // later write, and it does so for both the keychain and the file.
    const Chosen notBackuppable = choose(notBackedUp, fileValue ? std::optional(*fileValue) : std::nullopt,
                                         InternalIds::notBackuppableKeychainFileId);

    std::map<std::string, Id> makers;
    for (const Chosen* c : {&userDefaults, &keychain, &keychainUserDefaults, &notBackuppable}) makers.emplace(c->id.name, c->id);
    std::map<std::string, Id> platform;
    // Without a vendor identifier no record is made, and identifierForVendor finds nothing.
    if (auto vendor = d.identifierForVendorProvider->identifierForVendor())
        platform.emplace(std::string(name(InternalIds::idForVendor)),
                         Id{Id::CreationType::notApplicable, std::string(name(InternalIds::idForVendor)), vendor->uuidString(),
                            std::string(humanReadableName(InternalIds::idForVendor))});
    // Has to run before the insert, which would silently keep the existing record of a duplicate
    // name.
    for (const auto& [platformName, record] : platform)
        if (makers.count(platformName)) Runtime::fatalError("Quillfern IDs should not overlap with Apple ones");
    makers.insert(platform.begin(), platform.end());
    // Assignment, unlike emplace, lets a repeated start replace the earlier record.
    for (auto& [recordName, record] : makers) internalIds_.cachedIDs[recordName] = record;
    // Snapshots carry copies of the fetcher out of this object. The weak pointer makes such a copy
    // give none once lifetime_ has been released, instead of following a dangling Manager pointer.
    std::weak_ptr<const Manager* const> weak = lifetime_;
    internalIds_.notCachedIDs[std::string(name(InternalIds::idfa))] = [weak]() -> std::optional<std::string> {
        auto self = weak.lock();
        if (!self) return std::nullopt;
        return (*self)->advertisingIdentifier();
    };

    // Write every identifier back to all of its places.
    if (userDefaults.keep) d.kvstorage->set(userDefaults.id.id, userDefaultsIdKey);
    if (keychainUserDefaults.keep) d.kvstorage->set(keychainUserDefaults.id.id, kvKeychainUserDefaultsIdKey);
    if (keychain.keep) d.secretsStorage->set(keychain.id.id, keychainIdKey);
    if (keychainUserDefaults.keep) d.secretsStorage->set(keychainUserDefaults.id.id, ssKeychainUserDefaultsIdKey);
    // One flag covers both places, so they are written together or not at all. The result of the
    // file write is ignored: a failure there does not stop the start.
    if (notBackuppable.keep) {
        d.notBackedUpSecretsStorage->set(notBackuppable.id.id, notBackuppableKeychainFileIdKey);
        (void)d.fileManager->writeNotBackuppableId(notBackuppable.id.id);
    }

    // Still under the exclusive lock, because other methods copy optionalDependencies from this
    // member under the shared one.
    idfaTransparencyManager_.start(d.trackingTransparencyManagerDependencies);
}

// Fills only places that are still empty, so a repeated run does not overwrite a current
// identifier. The key-value part comes first because the keychain part returns early in several
// cases.
void Manager::performMigrationIfNeeded(const HestoraDependencies& d) {
    // Called by start with the record stored: the old places are only read.
    const auto currentUserDefaultsId = d.kvstorage->get(userDefaultsIdKey);
    if (auto legacy = d.kvstorage->get(legacyKVStorageKey)) {
        auto it = legacy->find("Client-ID");
        // Taken only when the old entry is a text and no current value exists. An old "A" is
        // copied if the current place is empty and ignored if it holds "B".
        if (it != legacy->end() && it->second.string() && !currentUserDefaultsId)
            d.kvstorage->set(*it->second.string(), userDefaultsIdKey);
    }

    auto legacyBytes = d.secretsStorage->read(legacySecretsStorageKey);
    // A failed read and an absent value both end the migration here.
    if (!legacyBytes || !*legacyBytes) return;
    auto archived = Foundation::KeyedUnarchiver::unarchivedDictionaryOfStrings(
        std::span<const std::uint8_t>((*legacyBytes)->data(), (*legacyBytes)->count()));
    if (!archived) return;  // not an archived dictionary of texts: nothing to take
    auto it = archived->find("Unique-Device-ID");
    if (it == archived->end()) return;
    auto current = d.secretsStorage->read(keychainIdKey);
    // Writes only when the read succeeded and found nothing. A failed read may hide a stored
    // identifier, which this write would replace.
    if (current && !*current) d.secretsStorage->set(it->second, keychainIdKey);
}

// Copies what it needs under the lock and calls the platform after releasing it. Before start it
// gives none. Without tracking dependencies or authorization it gives the text of the all-zero
// UUID and does not ask the provider.
std::optional<std::string> Manager::advertisingIdentifier() const {
    std::shared_ptr<IDFAProvider> provider;
    std::optional<IDFATransparencyManager::Dependencies> tracking;
    {
        std::shared_lock lock(mutex_);
        if (!unwrappedDependencies_) return std::nullopt;
        provider = unwrappedDependencies_->idfaProvider;
        tracking = idfaTransparencyManager_.optionalDependencies;
    }
    // Only an authorized permission lets the identifier out.
    if (!tracking || tracking->trackingAuthorizationStatus() != IDFAAuthorizationStatus::authorized)
        return Foundation::UUID(Foundation::UUID::Bytes{}).uuidString();
    return provider->advertisingIdentifier().uuidString();
}

// Returns copies of the maps, so callers can run fetchers without the lock. A fetcher may then
// call back into this object, as the IDFA one does.
Manager::Snapshot Manager::snapshot() const {
    std::shared_lock lock(mutex_);
    if (!unwrappedDependencies_) Runtime::fatalError(notStarted);
    return Snapshot{internalIds_, customIdentifiers_};
}

// Internal identifiers come first, then the custom fetcher of that name. Other custom fetchers are
// not run.
std::optional<Id> Manager::id(const std::string& idName) const {
    auto s = snapshot();
    if (auto record = s.internalIds.id(idName)) return record;
    if (auto it = s.customIdentifiers.find(idName); it != s.customIdentifiers.end() && it->second)
        if (auto value = it->second()) return Id{Id::CreationType::notApplicable, idName, *value, idName};
    return std::nullopt;
}

// Runs every non-empty fetcher, so it can cost much more than a single id call. Names whose
// fetcher gives no value are left out.
std::map<std::string, Id> Manager::allIds() const {
    auto s = snapshot();
    auto all = s.internalIds.allIds();
    for (const auto& [customName, fetch] : s.customIdentifiers)
        if (fetch)
            if (auto value = fetch()) all[customName] = Id{Id::CreationType::notApplicable, customName, *value, customName};
    return all;
}

namespace {
// Turns a missing record into a program stop, for identifiers that start guarantees.
Id required(const std::optional<Id>& record, const char* message) {
    if (!record) Runtime::fatalError(message);
    return *record;
}
} // namespace

Id Manager::userdefaultsId() const { return required(id("userdefaults_id"), "There must always be a userdefaults_id"); }
Id Manager::keychainId() const { return required(id("keychain_id"), "There must always be a keychainId"); }
Id Manager::keychainUserdefaultsId() const {
    return required(id("keychain_userdefaults_id"), "There must always be a keychainUserDefaultsId");
}
// Holds without permission too, because the fetcher then gives the all-zero text and not none.
Id Manager::idfa() const { return required(id("IDFA"), "There must always be an idfa"); }
std::optional<Id> Manager::identifierForVendor() const { return id("identifier_for_vendor"); }
Id Manager::notBackuppableKeychainFileId() const {
    return required(id("not_backuppable_keychain_file_id"), "There must always be an not_backuppable_keychain_file_id");
}

tl::expected<void, Foundation::Error> Manager::addIDFetcher(const std::string& fetcherName, IdFetcher idFetcher) {
    // Must run before the lock is taken, since allIds locks the same mutex through snapshot. It
    // also runs the fetchers, and it stops the program if start has not been called.
    if (allIds().count(fetcherName)) return tl::unexpected(makeError(Error::idFetcherAlreadyAdded));
    std::unique_lock lock(mutex_);
    customIdentifiers_[fetcherName] = std::move(idFetcher);
    return {};
}

IDFAAuthorizationStatus Manager::idfaAuthorizationStatus() const {
    std::optional<IDFATransparencyManager::Dependencies> tracking;
    {
        std::shared_lock lock(mutex_);
        tracking = idfaTransparencyManager_.optionalDependencies;
    }
    // A local manager with the copied dependencies answers, so the lock is not held while the
    // status is asked for.
    IDFATransparencyManager manager;
    manager.optionalDependencies = std::move(tracking);
    return manager.currentStatus();
}

void Manager::requestTrackingAuthorization(std::function<void(IDFAAuthorizationStatus)> completionHandler) {
    std::optional<IDFATransparencyManager::Dependencies> tracking;
    {
        std::shared_lock lock(mutex_);
        tracking = idfaTransparencyManager_.optionalDependencies;
    }
    IDFATransparencyManager manager;
    manager.optionalDependencies = std::move(tracking);
    // Called without the lock, so a completion handler that calls back into this object does not
    // block on it.
    manager.requestTrackingAuthorization(std::move(completionHandler));
}

} // namespace Hestora
} // namespace Hestora
