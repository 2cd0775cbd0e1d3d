#include "Oclund/Sources/Queue/TestQueue.hpp"

#include "Platform/Foundation/Operations/BlockOperation.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace Oclund {

void TestQueue::enqueue(Action action) { operations_.push_back(Foundation::BlockOperation::create(std::move(action))); }

void TestQueue::enqueue(std::shared_ptr<Foundation::Operation> operation) {
    operations_.push_back(std::move(operation));
}

void TestQueue::cancelAllOperations() {
    // Cancelling may run code that changes the list: go by a snapshot.
    std::vector<std::shared_ptr<Foundation::Operation>> snapshot(operations_.begin(), operations_.end());
    for (auto& operation : snapshot)
        if (operation) operation->cancel();
    while (!operations_.empty()) {
        std::shared_ptr<Foundation::Operation> first = operations_.front();
        if (first) {
            if (auto completion = first->completionBlock()) completion();
        }
        // Normally still at the front; if the completion block reordered the
        // list, remove this operation where it is rather than another one.
        if (!operations_.empty() && operations_.front() == first) {
            operations_.pop_front();
        } else {
            auto it = std::find(operations_.begin(), operations_.end(), first);
            if (it != operations_.end()) operations_.erase(it);
        }
    }
}

void TestQueue::executeNext() {
    if (operations_.empty()) return;
    std::shared_ptr<Foundation::Operation> first = std::move(operations_.front());
    operations_.pop_front();
    if (first) first->start();
}

} // namespace Oclund
