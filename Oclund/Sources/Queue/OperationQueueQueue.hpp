#pragma once

#include "Oclund/Sources/Queue/Queue.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"

#include <memory>

namespace Oclund {

// Handing work to an operation queue: a function becomes a block operation.
void enqueue(Foundation::OperationQueue& queue, Action action);
void enqueue(Foundation::OperationQueue& queue, std::shared_ptr<Foundation::Operation> operation);

// An operation queue behind the Queue interface; threads and concurrency are
// the operation queue's own.
class OperationQueueQueue final : public Queue {
public:
    explicit OperationQueueQueue(std::shared_ptr<Foundation::OperationQueue> queue);

    const std::shared_ptr<Foundation::OperationQueue>& operationQueue() const { return queue_; }

    void enqueue(Action action) override;
    void enqueue(std::shared_ptr<Foundation::Operation> operation) override;
    void cancelAllOperations() override;

private:
    std::shared_ptr<Foundation::OperationQueue> queue_;
};

} // namespace Oclund
