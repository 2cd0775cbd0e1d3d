#pragma once

#include <cstddef>
#include <functional>

// Drives the main queue from a test (the test body runs on the main thread).
namespace TestSupport {

// Runs main-queue work until `condition` holds or `timeoutSeconds` have
// passed; returns whether the condition holds.
bool pumpMainQueueUntil(const std::function<bool()>& condition, double timeoutSeconds = 5.0);

// Runs main-queue work as it comes for `seconds`.
void pumpMainQueueFor(double seconds);

// Runs the main-queue work that is ready now (and what it queues); returns how
// many items ran.
std::size_t drainMainQueue();

} // namespace TestSupport
