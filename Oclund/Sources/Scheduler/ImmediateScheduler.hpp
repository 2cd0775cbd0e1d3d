#pragma once

#include "Oclund/Sources/Scheduler/Scheduler.hpp"

namespace Oclund {

// Runs everything at once on the calling thread, inside the call, and never
// waits: delays are ignored, a repeating action runs exactly once, and the
// cancel operations it hands out do nothing. Its time is the distant future.
class ImmediateScheduler final : public Scheduler {
public:
    ImmediateScheduler() = default;

    DispatchTime now() override;
    void schedule(Action action) override;
    void schedule(DispatchTimeInterval after, Action action) override;
    CancelOperation schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                             RepeatingAction action) override;
};

} // namespace Oclund
