#pragma once

#include "Platform/Dispatch/DispatchTime.hpp"

#include <cstddef>
#include <functional>

// The main loop's side of the main queue. Only the main thread (the process's
// initial thread) may call these; on another thread they stop the program.
namespace Dispatch::MainLoop {

// Runs main-queue work until none is ready, including work queued meanwhile;
// returns how many items ran.
std::size_t drain();

// Waits until main-queue work is ready or `deadline` has passed, then runs at
// most one item; returns whether one ran.
bool runOnce(DispatchTime deadline);

// Runs main-queue work as it comes until `done()` holds (checked before and
// after every item, and every few milliseconds while nothing is ready) or
// `deadline` has passed; returns the last answer of `done()`.
bool runUntil(const std::function<bool()>& done, DispatchTime deadline);

} // namespace Dispatch::MainLoop
