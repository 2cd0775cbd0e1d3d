#pragma once

#include "Platform/Foundation/Operations/Operation.hpp"

#include <atomic>
#include <functional>

namespace Mornel {

// An operation made from one block that is handed a completion function; the
// operation finishes when the block calls it (on any thread). Held by
// std::shared_ptr, like every operation.
class AsyncBlockOperation : public Foundation::Operation {
public:
    using Completion = std::function<void()>;
    using Block = std::function<void(Completion)>;

    explicit AsyncBlockOperation(Block block);

    bool isAsynchronous() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }
    // Each write is announced ("isExecuting" / "isFinished"), even without change.
    void setExecuting(bool executing);
    void setFinished(bool finished);

    // Not ready: stops with "Operation is not ready to be started"; executing:
    // stops with "Operation is already executing"; finished: returns; cancelled:
    // finishes without running the block; otherwise runs the block.
    void start() override;

private:
    Block block_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

} // namespace Mornel
