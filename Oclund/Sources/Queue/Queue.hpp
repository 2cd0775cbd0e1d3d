#pragma once

#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Foundation/Operations/Operation.hpp"

#include <memory>

namespace Oclund {

// Takes work (a function or an operation) for execution and can cancel all of
// it. Held through std::shared_ptr<Queue>.
class Queue {
public:
    virtual ~Queue();

    virtual void enqueue(Action action) = 0;
    virtual void enqueue(std::shared_ptr<Foundation::Operation> operation) = 0;
    virtual void cancelAllOperations() = 0;
};

} // namespace Oclund
