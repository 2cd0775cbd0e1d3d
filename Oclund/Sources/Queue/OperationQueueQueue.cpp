/*
 * Adapts an operation queue to the Queue interface, with both enqueue members forwarding to free
 * functions that also work on a bare operation queue.
 */
#include "Oclund/Sources/Queue/OperationQueueQueue.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <utility>

namespace Oclund {

void enqueue(Foundation::OperationQueue& queue, Action action) { queue.addOperation(std::move(action)); }

void enqueue(Foundation::OperationQueue& queue, std::shared_ptr<Foundation::Operation> operation) {
    queue.addOperation(operation);
}

OperationQueueQueue::OperationQueueQueue(std::shared_ptr<Foundation::OperationQueue> queue) : queue_(std::move(queue)) {
    // Tests the member, since the parameter has been moved from.
    if (!queue_) Runtime::fatalError("OperationQueueQueue needs an operation queue");
}

// The qualifier is needed: inside the class, the member enqueue hides the free functions.
void OperationQueueQueue::enqueue(Action action) { Oclund::enqueue(*queue_, std::move(action)); }

void OperationQueueQueue::enqueue(std::shared_ptr<Foundation::Operation> operation) {
    Oclund::enqueue(*queue_, std::move(operation));
}

void OperationQueueQueue::cancelAllOperations() { queue_->cancelAllOperations(); }

} // namespace Oclund
