/*
 * Offers the identifier service as a copyable value whose methods each call one stored closure.
 * The factory fills the closures from a manager, and copies of the record then share that manager,
 * so a fetcher added through one copy is seen through the others.
 */
#pragma once

#include "Hestora/Sources/HestoraManager.hpp"

namespace Hestora {

// The identifier service as a record of closures.
class HestoraWitness {
public:
    // Every closure holds the manager strongly.
    static HestoraWitness live(std::shared_ptr<HestoraManager> manager);

    // Calling a method on a record whose closure was not set, such as a default-constructed one,
    // throws std::bad_function_call.
    std::optional<Hestora::Id> id(const std::string& name) const { return _id(name); }
    std::map<std::string, Hestora::Id> allIDs() const { return _allIDs(); }
    Hestora::Id userDefaultsID() const { return _userDefaultsID(); }
    Hestora::Id keychainID() const { return _keychainID(); }
    Hestora::Id keychainUserDefaultsID() const { return _keychainUserDefaultsID(); }
    Hestora::Id idfa() const { return _idfa(); }
    std::optional<Hestora::Id> identifierForVendor() const { return _identifierForVendor(); }
    Hestora::Id notBackuppableKeychainFileID() const { return _notBackuppableKeychainFileID(); }
    // Const applies to the record alone: the call can still change the manager behind it. The
    // error for a taken name comes back unchanged.
    tl::expected<void, Foundation::Error> addIDFetcher(const std::string& name, Hestora::IdFetcher fetcher) const {
        return _addIDFetcher(name, std::move(fetcher));
    }
    IDFAAuthorizationStatus idfaAuthorizationStatus() const { return _idfaAuthorizationStatus(); }
    void requestTrackingAuthorization(std::function<void(IDFAAuthorizationStatus)> completion) const {
        _requestTrackingAuthorization(std::move(completion));
    }

private:
    // Each closure has the signature of its public method, so a record can also be filled by code
    // inside the class without a manager.
    std::function<std::optional<Hestora::Id>(const std::string&)> _id;
    std::function<std::map<std::string, Hestora::Id>()> _allIDs;
    std::function<Hestora::Id()> _userDefaultsID;
    std::function<Hestora::Id()> _keychainID;
    std::function<Hestora::Id()> _keychainUserDefaultsID;
    std::function<Hestora::Id()> _idfa;
    std::function<std::optional<Hestora::Id>()> _identifierForVendor;
    std::function<Hestora::Id()> _notBackuppableKeychainFileID;
    std::function<tl::expected<void, Foundation::Error>(const std::string&, Hestora::IdFetcher)> _addIDFetcher;
    std::function<IDFAAuthorizationStatus()> _idfaAuthorizationStatus;
    std::function<void(std::function<void(IDFAAuthorizationStatus)>)> _requestTrackingAuthorization;
};

} // namespace Hestora
