/*
 * Reports that a stored framework slice could not be decoded and gave way to its default. One
 * process-wide handler, guarded by a mutex, receives the report; while none is set, the report
 * goes to the log as an error.
 */
#include "Mivell/Sources/Common/State/SubSliceRecovery.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include <memory>
#include <mutex>
#include <string>

namespace Mivell {
namespace {

std::mutex& handlerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const SubSliceRecovery::Handler>& installedHandler() {
    static std::shared_ptr<const SubSliceRecovery::Handler> handler;
    return handler;
}

} // namespace

void SubSliceRecovery::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex());
    installedHandler() = std::make_shared<const Handler>(std::move(handler));
}

void SubSliceRecovery::resetHandler() {
    std::lock_guard lock(handlerMutex());
    installedHandler().reset();
}

void SubSliceRecovery::report(std::string_view key, const Foundation::DecodingError& error) {
    std::shared_ptr<const Handler> handler;
    {
        std::lock_guard lock(handlerMutex());
        // Only the pointer is copied under the lock. The handler then runs unlocked, so it may
        // itself call setHandler or resetHandler without deadlock, and the copy keeps it alive if
        // it is replaced meanwhile.
        handler = installedHandler();
    }
    // Both tests are needed: setHandler with an empty function stores a non-null pointer to it,
    // and calling that would throw.
    if (handler && *handler) {
        (*handler)(key, error.kind, error.codingPath);
        return;
    }
    Logger::log("The stored framework slice \"" + std::string(key) + "\" was replaced by its default: " +
                    std::string(toString(error.kind)) + " at " + Foundation::describeCodingPath(error.codingPath),
                Logger::MivellCategory::debug, Runtime::Log::Level::error);
}

} // namespace Mivell
