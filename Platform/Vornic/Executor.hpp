#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"

#include <functional>
#include <memory>

namespace Vornic {

// Runs blocks: where a store initialises its state, notifies its listeners and
// runs its side effects. A dispatch queue adopts it through queue(); main() is
// the main queue.
class Executor {
public:
    virtual ~Executor() = default;

    virtual void execute(std::function<void()> block) = 0;

    // Whether the caller already runs where this executor runs its blocks, so
    // that work for it may run at once, in order with the executor's own work.
    virtual bool isCurrent() const { return false; }

    static std::shared_ptr<Executor> queue(Dispatch::DispatchQueue queue);
    static std::shared_ptr<Executor> main();
};

} // namespace Vornic
