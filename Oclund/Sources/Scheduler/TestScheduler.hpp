#pragma once

#include "Oclund/Sources/Scheduler/Scheduler.hpp"

#include <cstdint>
#include <memory>

namespace Oclund {

// A scheduler that runs nothing on its own. Work waits on a virtual timeline
// until the holder advances the clock; then everything that has come due runs
// on the calling thread, earliest first and, at equal times, in the order it
// was scheduled. Work may schedule, cancel or read the clock while it runs;
// work it schedules for the current time runs within the same advance.
//
// The clock starts one nanosecond after zero. Negative delays count as zero; a
// repeating interval must be greater than zero (anything else stops the
// program). Each step costs O(log n) in the number of pending entries.
class TestScheduler final : public Scheduler {
public:
    TestScheduler();
    ~TestScheduler() override;

    DispatchTime now() override;
    void schedule(Action action) override;
    void schedule(DispatchTimeInterval after, Action action) override;
    // Occurrences fall at one delay after the call and then every interval
    // after that, whatever the clock was advanced to. The cancel operation
    // holds the scheduler weakly: once the scheduler is gone it does nothing.
    CancelOperation schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                             RepeatingAction action) override;

    // Moves the clock forward by `interval`, running what comes due on the way;
    // the clock ends exactly `interval` later. A negative interval does nothing.
    void advance(DispatchTimeInterval interval);
    // Advances to the time of the first pending entry; false when none is
    // pending. The first entry is the earliest one as of the last advance, or,
    // when all of those have gone, the earliest scheduled since then.
    bool advanceToNext();
    // Advances entry by entry until nothing is pending. A repeating schedule
    // that is never cancelled keeps it going for ever.
    void run();

    struct Timeline;

private:
    std::shared_ptr<Timeline> timeline_;
};

} // namespace Oclund
