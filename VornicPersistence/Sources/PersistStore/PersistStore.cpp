/*
 * Holds the parts of persisting that do not depend on the state type, so the header's templates
 * share one log category and one unreadable-backup error.
 */
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"

namespace VornicPersistence::detail {

void logPersistError(std::string_view message) {
    Runtime::Log::write(Runtime::Log::Level::error, "VornicPersistence", "persistStore", message);
}

Foundation::Error unreadableBackupError() {
    return Foundation::Error(std::string(persistStoreErrorDomain), 1,
                             "The stored state could not be opened (another key, or a damaged text)");
}

} // namespace VornicPersistence::detail
