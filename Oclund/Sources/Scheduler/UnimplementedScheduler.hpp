#pragma once

#include "Oclund/Sources/Scheduler/Scheduler.hpp"

namespace Oclund {

// A placeholder for a scheduler that was never provided: every operation,
// now() included, stops the program with an empty message.
class UnimplementedScheduler final : public Scheduler {
public:
    UnimplementedScheduler() = default;

    DispatchTime now() override;
    void schedule(Action action) override;
    void schedule(DispatchTimeInterval after, Action action) override;
    CancelOperation schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                             RepeatingAction action) override;
};

} // namespace Oclund
