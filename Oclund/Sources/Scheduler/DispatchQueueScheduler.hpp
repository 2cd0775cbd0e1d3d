#pragma once

#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace Oclund {

// Scheduling on a dispatch queue: the work runs on that queue.
DispatchTime now(const Dispatch::DispatchQueue& queue);
void schedule(const Dispatch::DispatchQueue& queue, Action action);
void schedule(const Dispatch::DispatchQueue& queue, DispatchTimeInterval after, Action action);
// A repeating timer on the queue: first run one delay after the call, then one
// per interval. The timer keeps running when the cancel operation is dropped;
// only calling it (from anywhere, also from inside the action) stops it.
CancelOperation schedule(const Dispatch::DispatchQueue& queue, DispatchTimeInterval after,
                         DispatchTimeInterval interval, RepeatingAction action);

// A dispatch queue behind the Scheduler interface.
class DispatchQueueScheduler final : public Scheduler {
public:
    explicit DispatchQueueScheduler(Dispatch::DispatchQueue queue);

    const Dispatch::DispatchQueue& queue() const { return queue_; }

    DispatchTime now() override;
    void schedule(Action action) override;
    void schedule(DispatchTimeInterval after, Action action) override;
    CancelOperation schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                             RepeatingAction action) override;

private:
    Dispatch::DispatchQueue queue_;
};

} // namespace Oclund
