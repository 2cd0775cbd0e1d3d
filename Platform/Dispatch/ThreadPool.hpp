#pragma once

#include "Platform/Dispatch/DispatchQoS.hpp"

#include <cstddef>
#include <chrono>
#include <functional>

namespace Dispatch {

// The process's worker threads, shared by every queue except the main queue.
// It keeps about as many threads running as the machine has cores; a worker
// that blocks (inside a BlockingScope, or stuck without progress while work
// waits) lets another thread start, up to maxThreads(), so that work waiting
// for other work never starves the pool.
class ThreadPool {
public:
    static ThreadPool& shared();

    void submit(std::function<void()> work, DispatchQoS qos);
    // The same, for work handed over by a worker's item just before it ends
    // (a completion it found done): that worker runs it once its item
    // returns, with no other thread woken. Should the item block instead, or
    // run on until the pool next checks for stalls, the work goes to the
    // other threads. From other threads, or a worker inside a BlockingScope,
    // this is submit().
    void submitAfterCurrent(std::function<void()> work, DispatchQoS qos);

    // For the end of main(): waits up to `limit` for the queued and running
    // work to finish, then takes no more, so that no worker runs the
    // program's code while static objects are destroyed. Whether the pool
    // went quiet within the limit.
    bool finishForExit(std::chrono::milliseconds limit);

    std::size_t width() const;       // threads wanted running at once
    std::size_t maxThreads() const;  // hard bound on threads
    std::size_t threadCount() const; // threads alive now
    bool isIdle() const;             // no work queued or running now

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    struct State;

private:
    ThreadPool();
    State* state_;
};

// Marks the calling thread as waiting for other work for its lifetime. The
// dispatch layer's own waits (sync, groups, semaphores) use it; other layers
// that block a worker until other work is done should too.
class BlockingScope {
public:
    BlockingScope();
    ~BlockingScope();
    BlockingScope(const BlockingScope&) = delete;
    BlockingScope& operator=(const BlockingScope&) = delete;

private:
    bool counted_;
};

} // namespace Dispatch
