#pragma once

#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"
#include "Hestora/Sources/Helpers/FileManagerFacade.hpp"
#include "Hestora/Sources/Helpers/HestoraFileManager.hpp"
#include "Hestora/Sources/Helpers/HestoraId.hpp"
#include "Hestora/Sources/Helpers/IdentifierProviders.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Hestora {

// What the identifier service is started with.
struct HestoraDependencies {
    std::shared_ptr<Varnet::Varnet> varnet;
    std::shared_ptr<Stovra::KVStorage> kvstorage;
    std::shared_ptr<Stovra::SecretsStorage> secretsStorage;
    std::shared_ptr<IDFAProvider> idfaProvider;
    std::shared_ptr<IdentifierForVendorProvider> identifierForVendorProvider;
    std::map<std::string, Hestora::IdFetcher> customIdentifiers;
    std::shared_ptr<HestoraFileManager> fileManager;
    std::shared_ptr<Stovra::SecretsStorage> notBackedUpSecretsStorage;
    IDFATransparencyManager::Dependencies trackingTransparencyManagerDependencies;

    // Derives the rest: the this-device-only keychain storage, the platform's
    // tracking-permission record and the identifier-file manager.
    static HestoraDependencies make(std::shared_ptr<Varnet::Varnet> varnet, std::shared_ptr<Stovra::KVStorage> kvstorage,
                                    std::shared_ptr<Stovra::SecretsStorage> secretsStorage,
                                    std::shared_ptr<IDFAProvider> idfaProvider,
                                    std::shared_ptr<IdentifierForVendorProvider> identifierForVendorProvider,
                                    std::shared_ptr<FileManagerFacade> fileManager,
                                    std::map<std::string, Hestora::IdFetcher> customIdentifiers = {},
                                    NotBackuppableIdFolderProvider notBackuppableIdFolderProvider = defaultNotBackupableIdFolderProvider);

    // The user's Library folder, made when missing.
    static tl::expected<Foundation::URL, Foundation::Error> defaultNotBackupableIdFolderProvider(const FileManagerFacade& fileManager);
};

// The identifier service.
class HestoraManager {
public:
    virtual ~HestoraManager() = default;
    virtual void start(HestoraDependencies dependencies) = 0;
    virtual std::optional<Hestora::Id> id(const std::string& name) const = 0;
    virtual std::map<std::string, Hestora::Id> allIds() const = 0;
    virtual Hestora::Id userdefaultsId() const = 0;
    virtual Hestora::Id keychainId() const = 0;
    virtual Hestora::Id keychainUserdefaultsId() const = 0;
    virtual Hestora::Id idfa() const = 0;
    virtual std::optional<Hestora::Id> identifierForVendor() const = 0;
    virtual Hestora::Id notBackuppableKeychainFileId() const = 0;
    // Fails with idFetcherAlreadyAdded when the name has a value now.
    virtual tl::expected<void, Foundation::Error> addIDFetcher(const std::string& name, Hestora::IdFetcher idFetcher) = 0;
    virtual IDFAAuthorizationStatus idfaAuthorizationStatus() const = 0;
    virtual void requestTrackingAuthorization(std::function<void(IDFAAuthorizationStatus)> completionHandler) = 0;
};

namespace Hestora {

// The built-in identifiers.
enum class InternalIds { keychainId, userDefaultsId, keychainUserDefaultsId, idfa, idForVendor, notBackuppableKeychainFileId };

const std::vector<InternalIds>& allInternalIds();
std::string_view name(InternalIds id);               // "keychain_id", "userdefaults_id", ...
std::string_view humanReadableName(InternalIds id);  // "Keychain ID", "User Defaults ID", ...
std::optional<InternalIds> internalIdsFromString(std::string_view text);

// The identifier service. Made in any way (std::make_shared, a member, a
// local): the advertising identifier's fetcher holds the service weakly
// through a lifetime record of its own.
class Manager : public HestoraManager {
public:
    static const Stovra::SecretsStorageKey<std::string> keychainIdKey;                  // "Hestora_Keychain_Id"
    static const Stovra::SecretsStorageKey<std::string> ssKeychainUserDefaultsIdKey;    // "Hestora_Keychain_UserDefaults_Id"
    static const Stovra::SecretsStorageKey<std::string> notBackuppableKeychainFileIdKey;  // "not_backuppable_keychain_file_id"
    static const Stovra::KVStorageKey<std::string> userDefaultsIdKey;                   // "Hestora_UserDefaults_Id"
    static const Stovra::KVStorageKey<std::string> kvKeychainUserDefaultsIdKey;         // "Hestora_Keychain_UserDefaults_Id"
    static const Stovra::KVStorageKey<Stovra::AnyDictionary> legacyKVStorageKey;        // "TzInstallManager"
    static const Stovra::SecretsStorageKey<Foundation::Data> legacySecretsStorageKey;   // "TzInstallManager"

    Manager() = default;

    void start(HestoraDependencies dependencies) override;
    std::optional<Id> id(const std::string& name) const override;
    std::map<std::string, Id> allIds() const override;
    Id userdefaultsId() const override;
    Id keychainId() const override;
    Id keychainUserdefaultsId() const override;
    Id idfa() const override;
    std::optional<Id> identifierForVendor() const override;
    Id notBackuppableKeychainFileId() const override;
    tl::expected<void, Foundation::Error> addIDFetcher(const std::string& name, IdFetcher idFetcher) override;
    IDFAAuthorizationStatus idfaAuthorizationStatus() const override;
    void requestTrackingAuthorization(std::function<void(IDFAAuthorizationStatus)> completionHandler) override;

private:
    struct Snapshot {
        InternalIDs internalIds;
        std::map<std::string, IdFetcher> customIdentifiers;
    };
    // A read of a stored value: its text, or none, or an unknown state (the
    // keychain could not answer).
    struct Stored {
        std::optional<std::string> value;
        bool unknown = false;
    };

    Snapshot snapshot() const;
    const HestoraDependencies& started() const;
    void performMigrationIfNeeded(const HestoraDependencies& dependencies);
    std::optional<std::string> advertisingIdentifier() const;

    mutable std::shared_mutex mutex_;
    std::optional<HestoraDependencies> unwrappedDependencies_;
    std::map<std::string, IdFetcher> customIdentifiers_;
    InternalIDs internalIds_;
    IDFATransparencyManager idfaTransparencyManager_;
    // Lives exactly as long as the service; fetchers hold it weakly.
    const std::shared_ptr<const Manager* const> lifetime_ = std::make_shared<const Manager* const>(this);
};

} // namespace Hestora
} // namespace Hestora
