#pragma once

#include "Platform/Dispatch/DispatchTime.hpp"

#include <cstddef>
#include <functional>
#include <optional>

// The main loop's time. Normally it is real time. A test (or a tool that
// steps the app) can make it manual: from then on DispatchTime::now() on the
// main thread stands still and moves only through advance(), and the main
// queue's delayed work (asyncAfter, timer sources, whatever is built on them)
// waits for the manual time instead of the real one. Other threads keep the
// real clock. Only the main thread may call these. Under manual time, waiting
// on the main thread for a deadline (MainLoop::runUntil) sees no time pass:
// drive it with advance() instead. Delays computed on another thread from its
// real clock land later on the manual timeline by the gap between the two.
namespace Dispatch::MainClock {

// Switches to manual time, starting at the present real time (no-op when manual).
void useManualTime();
// Back to real time; delayed main-queue work still pending goes to the real
// timers (and runs at once when already due).
void useRealTime();
bool isManual();

// DispatchTime::now() of the main thread, in seconds.
double seconds();

// Moves manual time forward by `interval`, running on the way every piece of
// delayed main-queue work that falls due, earliest first, each followed by a
// drain of the main queue; work added meanwhile that falls due within the
// interval runs too. Under real time it only drains the main queue.
void advance(DispatchTimeInterval interval);
void advance(double seconds);

// Delayed main-queue work waiting for manual time.
std::size_t pendingCount();
// The earliest deadline of that work.
std::optional<DispatchTime> nextDeadline();
// The earliest deadline of any delayed main-queue work still waiting, under
// manual or real time (any thread may ask).
std::optional<DispatchTime> nextDelayedWork();

// Called with the seconds of every advance (for clocks that follow the main
// one, such as a media clock); returns a token for removal.
std::size_t addAdvanceObserver(std::function<void(double seconds)> observer);
void removeAdvanceObserver(std::size_t token);

} // namespace Dispatch::MainClock
