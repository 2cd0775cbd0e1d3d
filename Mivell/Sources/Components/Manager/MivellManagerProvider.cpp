/*
 * The base getter ends in a fatal log instead of returning null, so a manager with a backend must
 * override it.
 */
#include "Mivell/Sources/Components/Manager/MivellManagerProvider.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

std::shared_ptr<const AugurelEnvironment> InternalMivellManager::augurelEnvironment() const {
    Logger::fatal("The framework manager gives no backend environment", Logger::MivellCategory::augurel);
}

} // namespace Mivell
