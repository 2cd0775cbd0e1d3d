#pragma once

#include "Platform/Dispatch/DispatchTime.hpp"

#include <functional>

namespace Oclund {

using Dispatch::DispatchTime;
using Dispatch::DispatchTimeInterval;

// Work to run later.
using Action = std::function<void()>;
// Stops one repeating schedule; calling it again does nothing.
using CancelOperation = std::function<void()>;
// Work run by a repeating schedule; it receives the cancel operation of its own
// schedule (valid during the call) and may call it to stop later runs.
using RepeatingAction = std::function<void(const CancelOperation&)>;

// Runs work as soon as possible, after a delay or repeatedly, and tells its
// current time. Held through std::shared_ptr<Scheduler>.
class Scheduler {
public:
    virtual ~Scheduler();

    virtual DispatchTime now() = 0;
    virtual void schedule(Action action) = 0;
    virtual void schedule(DispatchTimeInterval after, Action action) = 0;
    virtual CancelOperation schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                                     RepeatingAction action) = 0;
};

} // namespace Oclund
