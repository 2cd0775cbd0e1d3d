#include "Tools/TestSupport/MainQueuePump.hpp"

#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Dispatch/ThreadPool.hpp"

#include <chrono>
#include <optional>
#include <thread>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point realDeadline(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// Under manual time the main loop's own waits measure their deadline on the
// manual clock, which stands still: poll the queue against the real clock.
bool pumpManual(const std::function<bool()>& condition, Clock::time_point deadline) {
    for (;;) {
        if (condition()) return true;
        if (Clock::now() > deadline) return condition();
        if (Dispatch::MainLoop::drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

} // namespace

bool pumpMainQueueUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    if (Dispatch::MainClock::isManual()) return pumpManual(condition, realDeadline(timeoutSeconds));
    return Dispatch::MainLoop::runUntil(condition, Dispatch::DispatchTime::now() + timeoutSeconds);
}

void pumpMainQueueFor(double seconds) {
    if (Dispatch::MainClock::isManual()) {
        pumpManual([] { return false; }, realDeadline(seconds));
        return;
    }
    Dispatch::MainLoop::runUntil([] { return false; }, Dispatch::DispatchTime::now() + seconds);
}

std::size_t drainMainQueue() { return Dispatch::MainLoop::drain(); }

bool advanceUntil(const std::function<bool()>& done, const std::function<void(double)>& advance,
                  const std::function<void()>& settle, ClockBudget budget) {
    auto& pool = Dispatch::ThreadPool::shared();
    const auto allowed = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(budget.realSeconds));
    // Waits until `until` holds, spending at most what is left of `spent`'s
    // allowance.
    const auto wait = [&](Clock::duration& spent, const std::function<bool()>& until) {
        const auto start = Clock::now();
        while (!until() && spent + (Clock::now() - start) < allowed)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        spent += Clock::now() - start;
    };
    // Time waited for the pool to go quiet before a step, and for work of
    // other threads once the clock has gone as far as it may. Each has the
    // whole allowance, so that a pool that never goes quiet costs it once and
    // still leaves the wait at the end its own.
    Clock::duration poolWaits{}, otherWaits{};
    // Once the clock has run out for the first time everything counts,
    // rounds included, so that work arriving again and again cannot keep
    // the wait going.
    std::optional<Clock::time_point> overtime;
    double moved = 0;
    for (;;) {
        // The main queue keeps running meanwhile (pool work that waits for it
        // would otherwise hold the pool busy), and one round waits a moment
        // at most: a pool kept busy by long work must not cost every step.
        {
            const auto roundEnd = Clock::now() + std::chrono::milliseconds(50);
            wait(poolWaits, [&] {
                Dispatch::MainLoop::drain();
                return pool.isIdle() || Clock::now() > roundEnd;
            });
        }
        settle();
        if (done()) return true;
        if (overtime && Clock::now() > *overtime) return false;
        // (A tolerance, so that steps adding up to the budget end on it.)
        if (moved + 1e-9 < budget.clockSeconds) {
            advance(budget.step);
            moved += budget.step;
            continue;
        }
        if (!overtime) overtime = Clock::now() + allowed;
        bool arrived = false;
        wait(otherWaits, [&] { return (arrived = Dispatch::MainLoop::drain() > 0) || Clock::now() > *overtime; });
        if (!arrived) {
            settle();
            return done();
        }
        moved = 0;
    }
}

} // namespace TestSupport
