/*
 * Turns the number of delays already scheduled into the next wait and hands the work to a
 * replaceable timer function. The count moves forward atomically before the timer is called, so
 * scheduling from several threads loses no step.
 */
#include "Mivell/Sources/Common/Bridge/BackoffAndRetry.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

#include <algorithm>
#include <cmath>

namespace Mivell {

BackoffDelayManager::BackoffDelayManager(AsyncProvider asyncProvider, std::int64_t count)
    : asyncProvider_(std::move(asyncProvider)), count_(std::max<std::int64_t>(count, 0)) {}

BackoffDelayManager::AsyncProvider BackoffDelayManager::live() {
    return [](double seconds, std::function<void()> work) {
        Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::background)
            .asyncAfter(Dispatch::DispatchTime::now() + seconds, std::move(work));
    };
}

double BackoffDelayManager::delay(std::int64_t count) {
    // 2^6 × 0.5 = 32 already passes the cap; larger exponents add nothing.
    const int exponent = static_cast<int>(std::clamp<std::int64_t>(count, 0, 16));
    // Count 0 gives 0.5 s, count 3 gives 0.5 × 8 = 4 s, and count 6 gives 32 s, cut to 30.
    return std::min(maxDelay, initialDelay * std::ldexp(1.0, exponent));
}

void BackoffDelayManager::scheduleNext(std::function<void()> work) {
    // A failed exchange reloads `current`, so after the loop it holds the count before this call's
    // increment: a fresh manager waits 0.5 s, then 1 s.
    std::int64_t current = count_.load();
    // Saturates instead of wrapping round.
    while (!count_.compare_exchange_weak(current, current == INT64_MAX ? current : current + 1)) {}
    asyncProvider_(delay(current), std::move(work));
}

} // namespace Mivell
