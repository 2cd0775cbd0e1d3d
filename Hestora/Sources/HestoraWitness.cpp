/*
 * Turns a manager into a record of forwarding closures, for callers that take the service as a
 * value instead of through its virtual interface.
 */
#include "Hestora/Sources/HestoraWitness.hpp"

namespace Hestora {

// Nothing is asked of the manager here. Each call reaches it when the closure runs, so a record
// made before start works once the manager has been started. The pointer must not be null, because
// the closures dereference it unchecked.
HestoraWitness HestoraWitness::live(std::shared_ptr<HestoraManager> manager) {
    HestoraWitness w;
    w._id = [manager](const std::string& name) { return manager->id(name); };
    w._allIDs = [manager] { return manager->allIds(); };
    w._userDefaultsID = [manager] { return manager->userdefaultsId(); };
    w._keychainID = [manager] { return manager->keychainId(); };
    w._keychainUserDefaultsID = [manager] { return manager->keychainUserdefaultsId(); };
    w._idfa = [manager] { return manager->idfa(); };
    w._identifierForVendor = [manager] { return manager->identifierForVendor(); };
    w._notBackuppableKeychainFileID = [manager] { return manager->notBackuppableKeychainFileId(); };
    w._addIDFetcher = [manager](const std::string& name, Hestora::IdFetcher fetcher) {
        return manager->addIDFetcher(name, std::move(fetcher));
    };
    w._idfaAuthorizationStatus = [manager] { return manager->idfaAuthorizationStatus(); };
    w._requestTrackingAuthorization = [manager](std::function<void(IDFAAuthorizationStatus)> completion) {
        manager->requestTrackingAuthorization(std::move(completion));
    };
    return w;
}

} // namespace Hestora
