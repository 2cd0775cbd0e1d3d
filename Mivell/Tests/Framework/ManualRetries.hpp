#pragma once

#include "Mivell/Sources/Common/Bridge/BackoffAndRetry.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace FrameworkHarness {

// Waits between retried attempts as a manual clock: each scheduled wait is
// recorded and held until the test lets it end.
struct ManualRetries {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    std::vector<double> delays;

    Mivell::BackoffDelayManager::AsyncProvider provider() {
        return [this](double seconds, std::function<void()> work) {
            std::lock_guard lock(mutex);
            delays.push_back(seconds);
            pending.push_back(std::move(work));
        };
    }
    // Waits (pumping the main queue) until `count` waits were scheduled in all.
    bool scheduled(std::size_t count) {
        return TestSupport::pumpMainQueueUntil([&] {
            std::lock_guard lock(mutex);
            return delays.size() >= count;
        }, 20);
    }
    // Ends the oldest pending wait.
    void elapse() {
        std::function<void()> work;
        {
            std::lock_guard lock(mutex);
            ASSERT_FALSE(pending.empty());
            work = std::move(pending.front());
            pending.pop_front();
        }
        Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::background).async(std::move(work));
    }
    std::vector<double> seen() {
        std::lock_guard lock(mutex);
        return delays;
    }
};

} // namespace FrameworkHarness
