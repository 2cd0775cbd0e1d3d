#pragma once

#include "Mivell/Sources/Common/SystemSingletons/SystemSingletonsProvider.hpp"
#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

#include <functional>
#include <memory>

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
};

} // namespace Mivell
