#include "Tools/TestSupport/MainQueuePump.hpp"

#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Dispatch/MainLoop.hpp"

namespace TestSupport {

bool pumpMainQueueUntil(const std::function<bool()>& condition, double timeoutSeconds) {
    return Dispatch::MainLoop::runUntil(condition, Dispatch::DispatchTime::now() + timeoutSeconds);
}

void pumpMainQueueFor(double seconds) {
    Dispatch::MainLoop::runUntil([] { return false; }, Dispatch::DispatchTime::now() + seconds);
}

std::size_t drainMainQueue() { return Dispatch::MainLoop::drain(); }

} // namespace TestSupport
