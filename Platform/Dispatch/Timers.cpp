/*
 * Runs callbacks at their deadlines on one background thread that sleeps until the earliest is
 * due. addTimer stores a callback and returns an id, and removeTimer takes it back by that id. One
 * mutex guards both maps and the start flag, and the thread lets go of it while a callback runs.
 * Callbacks run one after another, so a slow one delays those behind it.
 */
#include "Platform/Dispatch/Internal.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace Dispatch::Internal {

namespace {

// Deadlines in a multimap keyed by (deadline, id): the earliest first, and
// equal deadlines in the order of their ids, which is the order of adding.
class TimerThread {
public:
    std::uint64_t add(DispatchTime deadline, std::function<void()> fire) {
        std::lock_guard lock(mutex_);
        std::uint64_t id = ++lastId_;
        // Worked out before the insertion. With (100, 1) first, adding (100, 2) leaves the thread
        // asleep, while (90, 3) must wake it to shorten its wait.
        bool earliest = entries_.empty() || Key{deadline.uptimeNanoseconds, id} < entries_.begin()->first;
        entries_.emplace(Key{deadline.uptimeNanoseconds, id}, std::move(fire));
        deadlines_.emplace(id, deadline.uptimeNanoseconds);
        if (!started_) {
            started_ = true;
            std::thread([this] { loop(); }).detach();
        }
        if (earliest) changed_.notify_one();
        return id;
    }

    // True means the callback will not run. False means the id is unknown or its callback was
    // already taken to run, and it may be running still.
    bool remove(std::uint64_t id) {
        // Declared before the lock, so it is destroyed after the unlock: a captured object's
        // destructor may then call back into the timers without deadlock.
        std::function<void()> dropped; // destroyed outside the lock
        std::lock_guard lock(mutex_);
        auto it = deadlines_.find(id);
        if (it == deadlines_.end()) return false;
        auto entry = entries_.find(Key{it->second, id});
        dropped = std::move(entry->second);
        entries_.erase(entry);
        deadlines_.erase(it);
        return true;
    }

private:
    using Key = std::pair<std::uint64_t, std::uint64_t>;

    void loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (entries_.empty()) {
                changed_.wait(lock);
                continue;
            }
            auto first = entries_.begin();
            std::uint64_t due = first->first.first;
            if (DispatchTime::now().uptimeNanoseconds < due) {
                // A distant-future deadline of UINT64_MAX would turn negative as signed
                // nanoseconds, and the wait would return at once, over and over. 2^62 ns is about
                // 146 years.
                constexpr std::uint64_t kCap = std::uint64_t(1) << 62;
                changed_.wait_until(lock, std::chrono::steady_clock::time_point(
                                              std::chrono::nanoseconds(due > kCap ? kCap : due)));
                // Starts over after any wake-up, since the first entry may have been removed or
                // replaced meanwhile.
                continue;
            }
            // Taken out of both maps before the unlock, so a remove() from here on returns false.
            std::function<void()> fire = std::move(first->second);
            deadlines_.erase(first->first.second);
            entries_.erase(first);
            lock.unlock();
            fire();
            fire = nullptr;
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<Key, std::function<void()>> entries_;
    std::unordered_map<std::uint64_t, std::uint64_t> deadlines_;
    std::uint64_t lastId_ = 0;
    bool started_ = false;
};

TimerThread& timers() {
    // Never destroyed, because the detached thread uses its mutex and maps until the process ends.
    static auto* thread = new TimerThread();
    return *thread;
}

} // namespace

std::uint64_t addTimer(DispatchTime deadline, std::function<void()> fire) {
    return timers().add(deadline, std::move(fire));
}

bool removeTimer(std::uint64_t id) { return timers().remove(id); }

} // namespace Dispatch::Internal
