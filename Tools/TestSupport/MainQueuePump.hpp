#pragma once

#include <cstddef>
#include <functional>

// Drives the main queue from a test (the test body runs on the main thread).
namespace TestSupport {

// Runs main-queue work until `condition` holds or `timeoutSeconds` of real
// time have passed; returns whether the condition holds. Under manual time
// the clock does not move: this waits for work of other threads only.
bool pumpMainQueueUntil(const std::function<bool()>& condition, double timeoutSeconds = 30.0);

// Runs main-queue work as it comes for `seconds` of real time.
void pumpMainQueueFor(double seconds);

// Runs the main-queue work that is ready now (and what it queues); returns how
// many items ran.
std::size_t drainMainQueue();

// How a wait on the manual clock may spend time. The clock moves by `step`
// seconds a round, at most `clockSeconds` in all; real time is only spent
// waiting for work that runs in real time (pool threads, sockets, other
// processes), at most `realSeconds` in all.
struct ClockBudget {
    double step = 0.1;
    double clockSeconds = 60;
    double realSeconds = 60;
};

// Drives the manual clock until `done` holds. Each round first lets the
// thread pool finish what it is running (so that the clock never runs ahead
// of work already under way), then runs ready main-queue work through
// `settle`, checks `done`, and moves the clock by the step through `advance`.
// Once the clock has moved as far as the budget allows, the wait goes on in
// real time only, for work from other threads; work that then arrives on the
// main queue lets the clock move again (it may start an animation or a
// timer). The number of real-time waits does not grow with the manual time
// covered: a wait over ten minutes of clock costs what one over ten seconds
// does, apart from the rounds themselves. Whether `done` holds.
bool advanceUntil(const std::function<bool()>& done, const std::function<void(double)>& advance,
                  const std::function<void()>& settle, ClockBudget budget = {});

} // namespace TestSupport
