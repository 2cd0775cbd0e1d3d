#pragma once

#include "Oclund/Sources/Queue/Queue.hpp"

namespace Oclund {

// A placeholder for a queue that was never provided: every operation stops the
// program with an empty message.
class UnimplementedQueue final : public Queue {
public:
    UnimplementedQueue() = default;

    void enqueue(Action action) override;
    void enqueue(std::shared_ptr<Foundation::Operation> operation) override;
    void cancelAllOperations() override;
};

} // namespace Oclund
