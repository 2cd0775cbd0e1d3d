#include "Platform/Dispatch/ThreadPool.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Dispatch {

namespace {

constexpr std::size_t kClasses = 6;
constexpr auto kIdleExit = std::chrono::seconds(10);
constexpr auto kStallCheck = std::chrono::milliseconds(50);

thread_local ThreadPool::State* currentWorkerPool = nullptr;
thread_local int blockingDepth = 0;
thread_local const char workerToken = 0; // its address names the calling thread

} // namespace

struct ThreadPool::State {
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable watchdogWake;
    std::array<std::deque<std::function<void()>>, kClasses> backlog; // index = qos
    std::size_t pending = 0;
    std::size_t threads = 0;
    std::size_t starting = 0; // spawned, not yet looking for work
    std::size_t idle = 0;     // waiting for work
    std::size_t waking = 0;   // idle workers notified for pending work, not yet awake
    std::size_t blocked = 0;  // workers inside a BlockingScope
    // Work handed to a worker for when its current item returns: no other
    // thread is woken for it. It goes to the backlog when that item returns
    // or blocks, and at the watchdog's next look at the latest.
    struct Deferred {
        const char* owner;
        std::function<void()> work;
        DispatchQoS qos;
    };
    std::vector<Deferred> deferred;
    std::uint64_t progress = 0; // work items taken so far
    std::size_t busy = 0;       // items being run now
    bool closed = false;        // the process is exiting: nothing more is taken
    std::condition_variable quiet;
    bool watchdogStarted = false;
    std::size_t width = 4;
    std::size_t maxThreads = 64;

    std::size_t running() const { return threads - idle - blocked; }

    // Called with the mutex held whenever work or capacity changed. Every
    // pending item gets a worker on its way (a sleeper to notify or a new
    // thread) while fewer than `width` workers run. Returns how many sleepers
    // to notify: the caller does so once it let go of the mutex, so that they
    // do not wake only to wait for it.
    [[nodiscard]] std::size_t balance() {
        if (pending == 0) return 0;
        std::size_t toNotify = 0;
        while (pending > waking + starting && idle > waking && running() < width) {
            ++waking;
            ++toNotify;
        }
        while (pending > waking + starting && threads < maxThreads && running() < width) spawn();
        if (!watchdogStarted) {
            watchdogStarted = true;
            std::thread([this] { watchdog(); }).detach();
        }
        return toNotify;
    }

    void notify(std::size_t sleepers) {
        for (std::size_t i = 0; i < sleepers; ++i) workAvailable.notify_one();
    }

    void push(std::function<void()> work, DispatchQoS qos) {
        backlog[static_cast<std::size_t>(qos)].push_back(std::move(work));
        ++pending;
    }

    // With the mutex held: moves the deferred work of `owner` (of every
    // worker when null) to the backlog.
    void release(const char* owner) {
        if (deferred.empty()) return;
        auto kept = deferred.begin();
        for (auto& entry : deferred) {
            if (owner == nullptr || entry.owner == owner) push(std::move(entry.work), entry.qos);
            else *kept++ = std::move(entry);
        }
        deferred.erase(kept, deferred.end());
    }

    void spawn() {
        ++threads;
        ++starting;
        std::thread([this] { work(); }).detach();
    }

    bool take(std::function<void()>& out) {
        if (closed) return false;
        for (std::size_t i = kClasses; i-- > 0;) {
            if (!backlog[i].empty()) {
                out = std::move(backlog[i].front());
                backlog[i].pop_front();
                --pending;
                ++progress;
                ++busy;
                // A sleeper notified for an item that another worker took
                // goes back to being an ordinary sleeper.
                waking = std::min(waking, pending);
                return true;
            }
        }
        return false;
    }

    void work() {
        currentWorkerPool = this;
        std::unique_lock lock(mutex);
        --starting;
        for (;;) {
            std::function<void()> item;
            if (take(item)) {
                for (;;) {
                    lock.unlock();
                    item();
                    item = nullptr;
                    lock.lock();
                    --busy;
                    if (deferred.empty()) break;
                    // What the item handed to this worker runs here now;
                    // any more of it gets threads of its own.
                    release(&workerToken);
                    if (!take(item)) break;
                    const std::size_t sleepers = balance();
                    if (sleepers > 0) {
                        lock.unlock();
                        notify(sleepers);
                        lock.lock();
                    }
                }
                if (busy == 0 && pending == 0) quiet.notify_all();
                continue;
            }
            ++idle;
            bool hasWork = workAvailable.wait_for(lock, kIdleExit, [this] { return pending > 0 && !closed; });
            --idle;
            if (waking > 0) --waking;
            if (hasWork) continue;
            if (threads > width) {
                --threads;
                return;
            }
        }
    }

    // Work that waits while no item has been taken for a while means every
    // running worker is stuck (for instance waiting for that very work):
    // add a thread, within the bound.
    void watchdog() {
        std::unique_lock lock(mutex);
        std::uint64_t seen = progress;
        for (;;) {
            watchdogWake.wait_for(lock, kStallCheck);
            // Work handed to a worker whose item runs on: threads of its own.
            if (!deferred.empty()) {
                release(nullptr);
                notify(balance());
            }
            if (pending > 0 && progress == seen && !closed) {
                if (idle > 0) workAvailable.notify_all();
                else if (threads < maxThreads) spawn();
            }
            seen = progress;
        }
    }
};

ThreadPool& ThreadPool::shared() {
    // Never destroyed: workers may still run while the process exits.
    static ThreadPool* pool = new ThreadPool();
    return *pool;
}

ThreadPool::ThreadPool() : state_(new State) {
    std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    state_->width = std::max<std::size_t>(4, cores);
    state_->maxThreads = std::max<std::size_t>(1024, state_->width * 64);
}

void ThreadPool::submit(std::function<void()> work, DispatchQoS qos) {
    std::size_t sleepers = 0;
    {
        std::lock_guard lock(state_->mutex);
        state_->push(std::move(work), qos);
        sleepers = state_->balance();
    }
    state_->notify(sleepers);
}

void ThreadPool::submitAfterCurrent(std::function<void()> work, DispatchQoS qos) {
    if (currentWorkerPool != state_ || blockingDepth > 0) return submit(std::move(work), qos);
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->deferred.push_back({&workerToken, std::move(work), qos});
}

bool ThreadPool::finishForExit(std::chrono::milliseconds limit) {
    std::unique_lock lock(state_->mutex);
    const bool finished =
        state_->quiet.wait_for(lock, limit, [this] { return state_->pending == 0 && state_->busy == 0; });
    state_->closed = true;
    return finished;
}

std::size_t ThreadPool::width() const { return state_->width; }
std::size_t ThreadPool::maxThreads() const { return state_->maxThreads; }

bool ThreadPool::isIdle() const {
    std::lock_guard lock(state_->mutex);
    return state_->pending == 0 && state_->busy == 0;
}

std::size_t ThreadPool::threadCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

BlockingScope::BlockingScope() : counted_(currentWorkerPool != nullptr && blockingDepth++ == 0) {
    if (!counted_) return;
    ThreadPool::State* state = currentWorkerPool;
    std::size_t sleepers = 0;
    {
        std::lock_guard lock(state->mutex);
        ++state->blocked;
        // Work left to this worker for later must not wait for it now.
        state->release(&workerToken);
        sleepers = state->balance();
    }
    state->notify(sleepers);
}

BlockingScope::~BlockingScope() {
    if (currentWorkerPool == nullptr) return;
    --blockingDepth;
    if (!counted_) return;
    ThreadPool::State* state = currentWorkerPool;
    std::lock_guard lock(state->mutex);
    --state->blocked;
}

} // namespace Dispatch
