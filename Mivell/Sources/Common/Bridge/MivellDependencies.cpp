/*
 * Supplies the live defaults for the dependencies an app does not override. The bundle information
 * is one shared object, while the two storages are wrapped anew on each read.
 */
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"

#include "Hestora/Sources/Helpers/FileManagerFacade.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Varnet/Sources/Varnet.hpp"

namespace Mivell {

std::shared_ptr<Varnet::Varnet> MivellDependencies::varnet() const {
    // A function-local static is built on the first call, thread-safely, and is shared by all
    // instances that use this default.
    static const std::shared_ptr<Varnet::Varnet> shared = std::make_shared<Varnet::Varnet>(Foundation::Bundle::main());
    return shared;
}

std::shared_ptr<Stovra::KVStorage> MivellDependencies::kvStorage() const {
    return std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard());
}

std::shared_ptr<Stovra::SecretsStorage> MivellDependencies::secretsStorage() const {
    // Goes through the virtual varnet(), so an app that overrides it also changes what the secrets
    // storage is built from.
    return std::make_shared<Stovra::SecretsStorage>(*varnet());
}

std::shared_ptr<Hestora::FileManagerFacade> MivellDependencies::fileManager() const {
    return Hestora::platformFileManagerFacade();
}

} // namespace Mivell
