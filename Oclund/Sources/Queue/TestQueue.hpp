#pragma once

#include "Oclund/Sources/Queue/Queue.hpp"

#include <cstddef>
#include <deque>
#include <memory>

namespace Oclund {

// A queue that runs nothing on its own: operations wait in a list until the
// holder runs them one at a time, on the calling thread.
class TestQueue final : public Queue {
public:
    TestQueue() = default;

    std::size_t operationCount() const { return operations_.size(); }
    bool isEmpty() const { return operations_.empty(); }

    // Wraps the action in a block operation and appends it; nothing runs.
    void enqueue(Action action) override;
    // Appends the operation as it is; nothing runs.
    void enqueue(std::shared_ptr<Foundation::Operation> operation) override;
    // Cancels every operation in list order, then empties the list from the
    // front, calling each one's completion block (if any) before removing it.
    // Nothing is started; operations that completion blocks enqueue meanwhile
    // are removed too, without being cancelled.
    void cancelAllOperations() override;
    // Takes the first operation off the list and starts it; nothing when empty.
    void executeNext();

private:
    std::deque<std::shared_ptr<Foundation::Operation>> operations_;
};

} // namespace Oclund
