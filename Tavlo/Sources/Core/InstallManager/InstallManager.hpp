/*
 * Declares how the first install time is kept and how an install or update becomes an event
 * payload. The implementation has no constructor that takes its collaborators, so start must
 * supply them before a call that needs them. One record type, StoredInformations, serves both the
 * secrets storage and the key-value storage, while the two legacy keys address values of other
 * types. computeInstallEvent is static and takes the ids, versions, clock value and event id as
 * arguments, so it works without an instance's stored state.
 */
#pragma once

#include "Hestora/Sources/HestoraManager.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/EventManager/EventManager.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace Tavlo {

class InstallManager {
public:
    virtual ~InstallManager() = default;
    virtual std::optional<double> firstInstallTimestamp() = 0;
};

// Creation time of the app's documents folder, seconds since 1970; none when
// it cannot be read.
std::optional<double> documentDirectoryCreationTimestamp();

namespace Tavlo {

struct InstallManagerDependencies {
    std::shared_ptr<Stovra::KVStorage> kvStorage;
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage;
    std::shared_ptr<Hestora::HestoraManager> idProvider;
    std::string currentAppVersion;
    std::string currentBundleVersion;
    std::shared_ptr<EventManager> eventManager;
    // The leading :: is needed: inside this struct the bare name would find the member itself
    // instead of the free function. Being a callable, it can be replaced by a fixed value.
    std::function<std::optional<double>()> documentDirectoryCreationTimestamp = ::Tavlo::documentDirectoryCreationTimestamp;
    bool installedBeforeTavlo = false;
    std::function<Foundation::Date()> now = [] { return Foundation::Date::now(); };
};

// Reports the first launch after an install or an update, once.
class InstallManagerImpl final : public InstallManager {
public:
    // Each field is optional, so a partly filled record can be represented. The comparison tells
    // an empty field from a set one: installedBeforeTavlo empty and installedBeforeTavlo false are
    // unequal.
    struct StoredInformations {
        std::optional<double> firstInstallTimestamp;
        std::optional<bool> installedBeforeTavlo;
        std::optional<std::string> appVersion;
        std::optional<std::string> bundleVersion;
        friend bool operator==(const StoredInformations&, const StoredInformations&) = default;
        static const Foundation::CodingKeys<StoredInformations>& codingKeys();
    };

    static const Stovra::SecretsStorageKey<StoredInformations> secretsStorageKey;  // "Tavlo-Install-Manager"
    static const Stovra::KVStorageKey<StoredInformations> kvStorageKey;            // "Tavlo-Install-Manager"
    static const Stovra::SecretsStorageKey<Foundation::Data> legacySecretsStorageKey;  // "TzInstallManager"
    static const Stovra::KVStorageKey<Stovra::AnyDictionary> legacyKVStorageKey;       // "TzInstallManager"

    void start(InstallManagerDependencies dependencies);
    std::optional<double> firstInstallTimestamp() override;

    // None only for a plain relaunch: both identifiers read from storage and
    // the known old version equal to the current one.
    static std::optional<InstallPayload> computeInstallEvent(
        const Hestora::Hestora::Id& userDefaultsId, const Hestora::Hestora::Id& keychainId, bool installedBeforeTavlo,
        std::optional<std::string> oldBundleVersion, std::optional<std::string> oldAppVersion,
        const std::string& currentAppVersion, std::optional<double> documentDirectoryCreationTimestamp,
        const Foundation::UUID& id, double timestamp);

    // Returns a copy, so a change to it reaches the storage only through setSSInfo.
    StoredInformations ssInfo();
    void setSSInfo(const StoredInformations& info);
    StoredInformations kvInfo();
    void setKVInfo(const StoredInformations& info);

private:
    const InstallManagerDependencies& dependencies() const;
    void migrateInformations();
    void updateData(bool installedBeforeTavlo, std::optional<double> firstInstallTimestamp);

    // Stays empty from construction until the dependencies are supplied.
    std::optional<InstallManagerDependencies> unwrappedDependencies_;
    // The two mutexes also make the class neither copyable nor movable.
    std::mutex ssLock_;
    std::mutex kvLock_;
};

} // namespace Tavlo
} // namespace Tavlo
