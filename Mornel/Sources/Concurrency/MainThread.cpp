/*
 * Runs a block on the main thread and waits; a synchronous dispatch from that thread to itself
 * would deadlock.
 */
#include "Mornel/Sources/Concurrency/MainThread.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/Thread.hpp"

namespace Mornel {

void mainThread(const std::function<void()>& block) {
    if (Dispatch::Thread::isMainThread()) {
        block();
        return;
    }
    Dispatch::DispatchQueue::main().sync([&] { block(); });
}

} // namespace Mornel
