/*
 * Adapts a dispatch queue to the Executor interface: blocks are queued asynchronously, and a
 * caller can ask whether it already runs there.
 */
#include "Platform/Vornic/Executor.hpp"

#include "Platform/Dispatch/Thread.hpp"

#include <utility>

namespace Vornic {
namespace {

class QueueExecutor final : public Executor {
public:
    explicit QueueExecutor(Dispatch::DispatchQueue queue) : queue_(std::move(queue)) {}

    void execute(std::function<void()> block) override { queue_.async(std::move(block)); }

    bool isCurrent() const override {
        if (queue_.isMain()) return Dispatch::Thread::isMainThread();
        // Blocks of a concurrent queue may overlap, so being on one gives no order with its other
        // work.
        if (queue_.isConcurrent()) return false;
        auto current = Dispatch::DispatchQueue::current();
        return current && *current == queue_;
    }

private:
    Dispatch::DispatchQueue queue_;
};

} // namespace

std::shared_ptr<Executor> Executor::queue(Dispatch::DispatchQueue queue) {
    return std::make_shared<QueueExecutor>(std::move(queue));
}

std::shared_ptr<Executor> Executor::main() {
    // Built on the first call, then shared by later callers.
    static const std::shared_ptr<Executor> executor = queue(Dispatch::DispatchQueue::main());
    return executor;
}

} // namespace Vornic
