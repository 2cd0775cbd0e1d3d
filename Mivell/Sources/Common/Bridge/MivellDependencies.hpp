#pragma once

#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"
#include "Mivell/Sources/Common/SystemSingletons/SystemSingletonsProvider.hpp"
#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Varnet {
class Varnet;
}
namespace Stovra {
class KVStorage;
class SecretsStorage;
} // namespace Stovra
namespace Hestora {
class FileManagerFacade;
}

namespace Mivell {

class CustomerSupportDelegate;
class RemoteContentsDelegate;

// What the app adds to the secret menu: items of the public list, of the
// staff menu and of its own section (each built from the state getter), the
// content service's development tags the staff may switch to, what the
// storage cleaners remove besides the app's own storage, and whether the
// floating menu button exists.
struct SecretMenuDelegate {
    using StateGetter = std::function<std::shared_ptr<const Vornic::State>()>;
    using Items = std::function<Models::SecretMenu::ItemList(const StateGetter&)>;

    Items universalItems = [](const StateGetter&) { return Models::SecretMenu::ItemList(); };
    Items quillfernerItems = [](const StateGetter&) { return Models::SecretMenu::ItemList(); };
    Items appSpecificItems = [](const StateGetter&) { return Models::SecretMenu::ItemList(); };
    std::vector<std::string> mercantaDevelopmentTags;
    std::set<std::string> additionalFilePathsToClean;
    std::set<std::string> additionalUserDefaultsSuiteNamesToClean;
    bool supportFAB = true;
};

// What the app hands the framework manager at start: the system objects, the
// store's dispatch, the monitoring client, the bundle information and the
// storages. Every member but the store's two has a live default.
class MivellDependencies : public SystemSingletonsProvider, public CacheProvider {
public:
    // The store's dispatch (the store dependencies of the app).
    virtual Vornic::DispatchFunction dispatch() const = 0;
    // The store's current state.
    virtual Vornic::AnyState currentState() const = 0;
    // The app's monitoring client, unscoped.
    virtual Quivet::Quivet quivet() const { return Quivet::Quivet::noop(); }
    // The application operations over the shared application object.
    virtual UIApplicationWitness application() const { return UIApplicationWitness::live(); }
    // The bundle information of the main bundle, the same object on every read.
    virtual std::shared_ptr<Varnet::Varnet> varnet() const;
    // The standard user defaults and the bundle's keychain.
    virtual std::shared_ptr<Stovra::KVStorage> kvStorage() const;
    virtual std::shared_ptr<Stovra::SecretsStorage> secretsStorage() const;
    virtual std::shared_ptr<Hestora::FileManagerFacade> fileManager() const;
    // Which media of the downloaded content to warm first; none: nothing is
    // warmed.
    virtual std::shared_ptr<const RemoteContentsDelegate> remoteContentsDelegate() const { return nullptr; }
    // What the app adds to a support request's payload; none: nothing.
    virtual std::shared_ptr<const CustomerSupportDelegate> customerSupportsDelegate() const { return nullptr; }
    // The app's part of the secret menu; none of its own by default.
    virtual SecretMenuDelegate secretMenuDelegate() const { return {}; }
};

} // namespace Mivell
