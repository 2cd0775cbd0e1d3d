/*
 * Decides at start whether this launch follows an install or an update, and if so records the new
 * state and sends an install event. The state, an Info record, is kept in both the secrets storage
 * and the key-value storage; on reading, the secrets storage wins field by field. start runs the
 * whole sequence: migrate old records, read what is known, compute the event, then store and
 * track. Dependencies must be set through start before other methods that use them.
 */
#include "Tavlo/Sources/Core/InstallManager/InstallManager.hpp"

#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Coding/KeyedArchive.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Stovra/Sources/KVStorage/KVStorageJSON.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorageJSON.hpp"
#include "Tavlo/Sources/Core/UserInfo/UserInfoStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <charconv>

namespace Tavlo {

namespace {
double secondsSince1970(const Foundation::Date& date) {
    return date.timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate;
}
} // namespace

// Takes the last document directory the file manager lists and asks the kernel for its birth time.
// An empty list, an empty path or a failed call gives no value.
std::optional<double> documentDirectoryCreationTimestamp() {
    auto urls = Foundation::FileManager::defaultManager().urls(Foundation::SearchPathDirectory::documentDirectory,
                                                              Foundation::SearchPathDomainMask::userDomainMask);
    std::string path = urls.empty() ? std::string() : urls.back().path();
    struct statx attributes {};
    if (path.empty() || statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &attributes) != 0) return std::nullopt;
    // statx can succeed on a file system that keeps no birth time, so the returned mask has to be
    // checked before stx_btime is used.
    if (!(attributes.stx_mask & STATX_BTIME)) return std::nullopt;
    // Nanoseconds become the fraction: 1700000000 s and 500000000 ns give 1700000000.5.
    return static_cast<double>(attributes.stx_btime.tv_sec) + attributes.stx_btime.tv_nsec / 1e9;
}

namespace Tavlo {

using Info = InstallManagerImpl::StoredInformations;

// The current keys share one name across the two stores, and so do the legacy keys. The legacy
// value types differ, raw archive bytes here against a dictionary there, so migration reads each
// in its own way.
const Stovra::SecretsStorageKey<Info> InstallManagerImpl::secretsStorageKey("Tavlo-Install-Manager");
const Stovra::KVStorageKey<Info> InstallManagerImpl::kvStorageKey("Tavlo-Install-Manager");
const Stovra::SecretsStorageKey<Foundation::Data> InstallManagerImpl::legacySecretsStorageKey("TzInstallManager");
const Stovra::KVStorageKey<Stovra::AnyDictionary> InstallManagerImpl::legacyKVStorageKey("TzInstallManager");

const Foundation::CodingKeys<Info>& Info::codingKeys() {
    static const Foundation::CodingKeys<Info> keys{
        {"firstInstallTimestamp", &Info::firstInstallTimestamp},
        {"installedBeforeTavlo", &Info::installedBeforeTavlo},
        {"appVersion", &Info::appVersion},
        {"bundleVersion", &Info::bundleVersion},
    };
    return keys;
}

const InstallManagerDependencies& InstallManagerImpl::dependencies() const {
    // Using the manager before start is a programming error and stops the program.
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before using the InstallManager");
    return *unwrappedDependencies_;
}

Info InstallManagerImpl::ssInfo() {
    // Covers a single read; a read followed by a write is not one atomic step. A missing record
    // comes back as an Info with empty fields, so callers need only check fields.
    std::lock_guard lock(ssLock_);
    return dependencies().secretsStorage->get(secretsStorageKey).value_or(Info{});
}

void InstallManagerImpl::setSSInfo(const Info& info) {
    std::lock_guard lock(ssLock_);
    dependencies().secretsStorage->set(info, secretsStorageKey);
}

Info InstallManagerImpl::kvInfo() {
    std::lock_guard lock(kvLock_);
    return dependencies().kvStorage->get(kvStorageKey, Foundation::JSONDecoder()).value_or(Info{});
}

void InstallManagerImpl::setKVInfo(const Info& info) {
    std::lock_guard lock(kvLock_);
    dependencies().kvStorage->set(info, kvStorageKey, Foundation::JSONEncoder());
}

// Prefers the secrets storage and falls back to the key-value storage, the same order that start
// uses.
std::optional<double> InstallManagerImpl::firstInstallTimestamp() {
    if (auto stored = ssInfo().firstInstallTimestamp) return stored;
    return kvInfo().firstInstallTimestamp;
}

// Carries legacy records over to the current keys, each store on its own. A store that already has
// a current record is skipped, so old data can't overwrite newer data. Legacy entries stay in
// place, and they hold no bundle version, so that field remains empty.
void InstallManagerImpl::migrateInformations() {
    const auto& deps = dependencies();
    std::optional<Info> kvMigrated;
    if (!deps.kvStorage->get(kvStorageKey, Foundation::JSONDecoder())) {
        if (auto legacy = deps.kvStorage->get(legacyKVStorageKey)) {
            Info info;
            if (auto it = legacy->find("Install-Timestamp"); it != legacy->end()) {
                // A boolean is refused as a timestamp even if the conversion would make a number
                // of it. A value of the wrong type leaves its field empty and the rest is still
                // migrated.
                if (auto number = Stovra::convertStored<double>(it->second); number && !it->second.boolean())
                    info.firstInstallTimestamp = number;
            }
            if (auto it = legacy->find("Installed-Before-Tavlo"); it != legacy->end() && it->second.boolean())
                info.installedBeforeTavlo = *it->second.boolean();
            if (auto it = legacy->find("Last-App-Version"); it != legacy->end() && it->second.string())
                info.appVersion = *it->second.string();
            kvMigrated = info;
        }
    }
    std::optional<Info> ssMigrated;
    if (!deps.secretsStorage->get(secretsStorageKey)) {
        if (auto bytes = deps.secretsStorage->get(legacySecretsStorageKey)) {
            // The legacy secret is a keyed archive; if it can't be read or isn't a dictionary,
            // nothing is migrated from it.
            auto archived = Foundation::KeyedUnarchiver::unarchivedObject(std::span(bytes->data(), bytes->count()));
            if (archived && archived->kind == Foundation::ArchivedValue::Kind::dictionary) {
                using Kind = Foundation::ArchivedValue::Kind;
                Info info;
                // keys and elements are parallel lists, so index i pairs a key with its value.
                for (std::size_t i = 0; i < archived->keys.size(); ++i) {
                    const auto& key = archived->keys[i];
                    const auto& value = archived->elements[i];
                    if (key == "Install-Timestamp" && value.kind == Kind::real) info.firstInstallTimestamp = value.real;
                    // The archive may hold the timestamp as a whole number or as a real, and both
                    // are accepted.
                    if (key == "Install-Timestamp" && value.kind == Kind::integer)
                        info.firstInstallTimestamp = static_cast<double>(value.integer);
                    if (key == "Installed-Before-Tavlo" && value.kind == Kind::boolean) info.installedBeforeTavlo = value.boolean;
                    if (key == "Last-App-Version" && value.kind == Kind::text) info.appVersion = value.text;
                }
                // Set even when no known key was found; the record then written keeps the
                // migration from running again.
                ssMigrated = info;
            }
        }
    }
    if (kvMigrated) setKVInfo(*kvMigrated);
    if (ssMigrated) setSSInfo(*ssMigrated);
}

// Depends only on its arguments and touches no storage, so the decision can be checked apart from
// start.
std::optional<InstallPayload> InstallManagerImpl::computeInstallEvent(
    const Hestora::Hestora::Id& userDefaultsId, const Hestora::Hestora::Id& keychainId, bool installedBeforeTavlo,
    std::optional<std::string> oldBundleVersion, std::optional<std::string> oldAppVersion,
    const std::string& currentAppVersion, std::optional<double> documentDirectoryCreationTimestamp,
    const Foundation::UUID& id, double timestamp) {
    using Creation = Hestora::Hestora::Id::CreationType;
    // There is no event only if both ids were read back and the version is unchanged. "2.0" after
    // "2.0" gives none, but "2.1" after "2.0", an unknown old version or one newly made id gives
    // an event.
    if (userDefaultsId.creation == Creation::readFromFile && keychainId.creation == Creation::readFromFile &&
        oldAppVersion && *oldAppVersion == currentAppVersion)
        return std::nullopt;
    return InstallPayload{installedBeforeTavlo,
                          keychainId.creation,
                          userDefaultsId.creation,
                          std::move(oldBundleVersion),
                          std::move(oldAppVersion),
                          currentAppVersion,
                          documentDirectoryCreationTimestamp,
                          id,
                          timestamp};
}

void InstallManagerImpl::updateData(bool installedBeforeTavlo, std::optional<double> firstInstallTimestamp) {
    const auto& deps = dependencies();
    // A known first install time is kept through updates; the current time is used only when there
    // is none.
    double first = firstInstallTimestamp.value_or(secondsSince1970(deps.now()));
    updateUserInfo(*deps.secretsStorage, {{"app_version", Mornel::JSONValue(deps.currentAppVersion)},
                                          {"bundle_version", Mornel::JSONValue(deps.currentBundleVersion)},
                                          {"installed_before_tavlo", Mornel::JSONValue(installedBeforeTavlo)}});
    // Both stores receive the same record, so either one can supply it if the other is lost.
    Info info{first, installedBeforeTavlo, deps.currentAppVersion, deps.currentBundleVersion};
    setKVInfo(info);
    setSSInfo(info);
}

void InstallManagerImpl::start(InstallManagerDependencies dependencies) {
    unwrappedDependencies_ = std::move(dependencies);
    const auto& deps = *unwrappedDependencies_;
    // Must run before the reads below, or an app with only legacy records would look newly
    // installed.
    migrateInformations();
    std::optional<std::string> fallbackVersion;
    {
        // Reads the "app_version" that updateData writes to the user info, so it must happen
        // before that call replaces the old version.
        auto earlier = keychainStoredInformation(*deps.secretsStorage);
        if (auto it = earlier.find("app_version"); it != earlier.end() && it->second.stringValue())
            fallbackVersion = *it->second.stringValue();
    }
    auto ss = ssInfo();
    auto kv = kvInfo();
    auto first = ss.firstInstallTimestamp ? ss.firstInstallTimestamp : kv.firstInstallTimestamp;
    // The first known version wins: secrets storage, then key-value storage, then the user info.
    // With "2.0" in the first and "1.9" in the second, the old version is "2.0".
    auto oldVersion = ss.appVersion ? ss.appVersion : (kv.appVersion ? kv.appVersion : fallbackVersion);
    auto oldBuild = ss.bundleVersion ? ss.bundleVersion : kv.bundleVersion;
    // A stored false counts as known and wins over a true from a later source; the dependency's
    // value applies only when neither store has one.
    bool installedBefore = ss.installedBeforeTavlo.value_or(kv.installedBeforeTavlo.value_or(deps.installedBeforeTavlo));
    auto userDefaultsId = deps.idProvider->userdefaultsId();
    auto keychainId = deps.idProvider->keychainId();
    auto payload = computeInstallEvent(userDefaultsId, keychainId, installedBefore, oldBuild, oldVersion,
                                       deps.currentAppVersion, deps.documentDirectoryCreationTimestamp(),
                                       Foundation::UUID(), secondsSince1970(Foundation::Date::now()));
    // Leaves the stored record as it was, so a launch where only the bundle version changed sends
    // no event and keeps the earlier bundle version stored.
    if (!payload) return;
    // Comes after the payload is computed, because it overwrites the old versions the comparison
    // needs. From here on the next launch compares against the current version.
    updateData(installedBefore, first);
    deps.eventManager->trackInstallEvent(*payload);
}

} // namespace Tavlo
} // namespace Tavlo
