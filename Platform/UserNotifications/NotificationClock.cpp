/*
 * Gives the time from a replaceable clock function, or the system's date when none is set.
 */
#include "Platform/UserNotifications/NotificationClock.hpp"

#include <memory>
#include <mutex>

namespace UserNotifications::NotificationClock {
namespace {

std::mutex mutex;
std::shared_ptr<const std::function<Foundation::Date()>> current;

} // namespace

Foundation::Date now() {
    std::shared_ptr<const std::function<Foundation::Date()>> clock;
    {
        // Just the pointer is copied under the lock; the clock runs outside it, so it may call
        // set() and outlives being replaced meanwhile.
        std::lock_guard lock(mutex);
        clock = current;
    }
    return clock ? (*clock)() : Foundation::Date::now();
}

void set(std::function<Foundation::Date()> now) {
    std::lock_guard lock(mutex);
    current = now ? std::make_shared<const std::function<Foundation::Date()>>(std::move(now)) : nullptr;
}

void reset() { set(nullptr); }

} // namespace UserNotifications::NotificationClock
