/*
 * Stops the program with a message naming the service when a manager is asked for something it did
 * not override. A manager built for one component can thus leave the rest out, and a wrong read
 * shows up at the call.
 */
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"

namespace Mivell {

std::shared_ptr<const AugurelEnvironment> InternalMivellManager::augurelEnvironment() const {
    Logger::fatal("The framework manager gives no backend environment", Logger::MivellCategory::augurel);
}

// There is no object to refer to and no return statement, so this body relies on Logger::fatal not
// returning; the other defaults do too.
const AnyMivellConfigurations& InternalMivellManager::configurations() const {
    Logger::fatal("The framework manager has no configurations", Logger::MivellCategory::generic);
}

const MivellDependencies& InternalMivellManager::dependencies() const {
    Logger::fatal("The framework manager has no dependencies", Logger::MivellCategory::generic);
}

Quivet::Quivet InternalMivellManager::quivet() const {
    Logger::fatal("The framework manager has no monitoring client", Logger::MivellCategory::generic);
}

DebugEventsManager InternalMivellManager::debugEvents() const {
    Logger::fatal("The framework manager has no debug-event tracker", Logger::MivellCategory::generic);
}

} // namespace Mivell
