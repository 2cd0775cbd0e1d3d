#pragma once

#include "Platform/Foundation/Values/Date.hpp"

#include <functional>

// The clock by which notification triggers fall due: the system's real time
// unless a driver (a test, the runner's manual clock) sets another. After
// moving a set clock, the driver calls UNUserNotificationCenter::clockDidChange.
namespace UserNotifications::NotificationClock {

Foundation::Date now();
void set(std::function<Foundation::Date()> now);
void reset();

} // namespace UserNotifications::NotificationClock
