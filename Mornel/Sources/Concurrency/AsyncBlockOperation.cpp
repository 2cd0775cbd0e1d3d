/*
 * Runs a block as an operation that stays executing until the block calls its completion function.
 * start checks readiness and state first, then hands the block a closure holding a strong
 * reference to the operation. The flags are atomic because that closure may run on another thread.
 */
#include "Mornel/Sources/Concurrency/AsyncBlockOperation.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <memory>

namespace Mornel {

AsyncBlockOperation::AsyncBlockOperation(Block block) : block_(std::move(block)) {}

void AsyncBlockOperation::setExecuting(bool executing) {
    willChangeValue("isExecuting");
    executing_.store(executing);
    didChangeValue("isExecuting");
}

void AsyncBlockOperation::setFinished(bool finished) {
    willChangeValue("isFinished");
    finished_.store(finished);
    didChangeValue("isFinished");
}

void AsyncBlockOperation::start() {
    if (!isReady()) Runtime::fatalError("Operation is not ready to be started");
    if (isExecuting()) Runtime::fatalError("Operation is already executing");
    if (isFinished()) return;
    if (isCancelled()) {
        setFinished(true);
        return;
    }
    // The completion function keeps the operation (and its block) alive.
    auto self = std::static_pointer_cast<AsyncBlockOperation>(weak_from_this().lock());
    if (!self) Runtime::fatalError("An AsyncBlockOperation must be held by a std::shared_ptr");
    setExecuting(true);
    block_([self] {
        // Executing is lowered before finished is raised, so observers do not see an operation
        // that is both.
        self->setExecuting(false);
        self->setFinished(true);
    });
}

} // namespace Mornel
