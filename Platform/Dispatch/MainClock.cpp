/*
 * Keeps the main queue's delayed work on one of two timelines. Under manual time the work sits in
 * an ordered map and runs on the main thread inside advance(), which moves the clock from deadline
 * to deadline. Under real time it goes to the timer thread, and its deadlines are noted here so
 * that nextDelayedWork() can report them. One mutex guards the maps; it is released before timer
 * callbacks and observers run, so they can add or remove timers themselves.
 */
#include "Platform/Dispatch/MainClock.hpp"

#include "Platform/Dispatch/Internal.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/Runtime/FatalError.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace Dispatch {

namespace {

// Manual timer ids carry the top bit, so that removal can tell them apart
// from the timer thread's.
constexpr std::uint64_t kManualBit = std::uint64_t(1) << 63;

struct ManualTimers {
    std::mutex mutex;
    // This flag and the time below are atomic because manualMainNow() reads them without the
    // mutex.
    std::atomic<bool> manual{false};
    std::atomic<std::uint64_t> now{0};
    std::uint64_t lastId = 0;
    // The id in the key keeps entries with equal deadlines in the order they were added. The
    // deadlines map finds the key for an id, so the two maps must change together under the mutex.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> entries; // (deadline, id)
    std::map<std::uint64_t, std::uint64_t> deadlines;                                  // id → deadline
    std::map<std::size_t, std::function<void(double)>> observers;
    std::size_t lastObserver = 0;
    // Under real time, the main queue's delayed work waits on the timer
    // thread: its deadlines by a token of its own, and the token of each
    // timer id, so that what is still to come can be told.
    std::map<std::uint64_t, std::uint64_t> realDeadlines; // token → deadline
    std::map<std::uint64_t, std::uint64_t> realTokens;    // timer id → token
    std::uint64_t lastToken = 0;
};

ManualTimers& manualTimers() {
    // Never deleted, so threads still running while the program exits can go on using it.
    static auto* timers = new ManualTimers();
    return *timers;
}

void requireClockOnMainThread() {
    if (!Thread::isMainThread()) Runtime::fatalError("The main clock is driven only from the main thread");
}

std::uint64_t realNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

} // namespace

std::optional<DispatchTime> Internal::manualMainNow() {
    ManualTimers& t = manualTimers();
    // Other threads get no value here, which makes DispatchTime::now() fall back to the real clock
    // for them.
    if (!t.manual.load(std::memory_order_acquire) || !Thread::isMainThread()) return std::nullopt;
    return DispatchTime(t.now.load(std::memory_order_acquire));
}

std::uint64_t Internal::addMainTimer(DispatchTime deadline, std::function<void()> fire) {
    ManualTimers& t = manualTimers();
    {
        std::lock_guard lock(t.mutex);
        // useRealTime() clears the flag and empties the map under this same mutex, so no entry can
        // slip into the map after it was emptied.
        if (t.manual.load()) {
            std::uint64_t id = ++t.lastId | kManualBit;
            t.entries.emplace(std::pair{deadline.uptimeNanoseconds, id}, std::move(fire));
            t.deadlines.emplace(id, deadline.uptimeNanoseconds);
            return id;
        }
    }
    std::uint64_t token;
    // The callback needs the timer id to clean up realTokens, but the id is known only when
    // addTimer() returns, and the timer may fire before that. The token identifies the work from
    // the start, and this shared cell, 0 until then, passes the id to the callback.
    auto timerId = std::make_shared<std::atomic<std::uint64_t>>(0);
    {
        std::lock_guard lock(t.mutex);
        token = ++t.lastToken;
        t.realDeadlines.emplace(token, deadline.uptimeNanoseconds);
    }
    const std::uint64_t id = addTimer(deadline, [token, timerId, fire = std::move(fire)] {
        {
            ManualTimers& timers = manualTimers();
            std::lock_guard lock(timers.mutex);
            timers.realDeadlines.erase(token);
            // A zero means the callback ran before the id was stored, so there is no realTokens
            // entry to erase yet; the check after addTimer() then adds none.
            if (const std::uint64_t known = timerId->load()) timers.realTokens.erase(known);
        }
        fire();
    });
    std::lock_guard lock(t.mutex);
    timerId->store(id);
    // Unless it has fired already.
    if (t.realDeadlines.contains(token)) t.realTokens.emplace(id, token);
    return id;
}

bool Internal::removeAnyTimer(std::uint64_t id) {
    if ((id & kManualBit) == 0) {
        const bool removed = removeTimer(id);
        ManualTimers& t = manualTimers();
        std::lock_guard lock(t.mutex);
        if (auto it = t.realTokens.find(id); it != t.realTokens.end()) {
            // When removeTimer() returns false the timer has already gone off, and its callback
            // erases the deadline by token itself.
            if (removed) t.realDeadlines.erase(it->second);
            t.realTokens.erase(it);
        }
        return removed;
    }
    // Declared before the lock so that it is destroyed after the mutex is released. Destroying the
    // callback's captures may run code that needs this mutex again.
    std::function<void()> dropped;
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    auto it = t.deadlines.find(id);
    if (it == t.deadlines.end()) return false;
    auto entry = t.entries.find({it->second, id});
    dropped = std::move(entry->second);
    t.entries.erase(entry);
    t.deadlines.erase(it);
    return true;
}

void MainClock::useManualTime() {
    requireClockOnMainThread();
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    if (t.manual.load()) return;
    // Stored before the flag is released, so a thread that sees manual as true also sees a valid
    // starting time.
    t.now.store(realNow());
    t.manual.store(true, std::memory_order_release);
}

void MainClock::useRealTime() {
    requireClockOnMainThread();
    ManualTimers& t = manualTimers();
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::function<void()>> pending;
    {
        std::lock_guard lock(t.mutex);
        t.manual.store(false, std::memory_order_release);
        // Taken out under the lock and handed over after it. The map's key order passes on equal
        // deadlines in the order they were added.
        pending.swap(t.entries);
        t.deadlines.clear();
    }
    // The manual time lags the real one, so these fall due at once or soon.
    for (auto& [key, fire] : pending) Internal::addTimer(DispatchTime(key.first), std::move(fire));
}

bool MainClock::isManual() { return manualTimers().manual.load(); }

double MainClock::seconds() { return static_cast<double>(DispatchTime::now().uptimeNanoseconds) / 1e9; }

void MainClock::advance(double seconds) { advance(DispatchTimeInterval::fromSeconds(seconds)); }

void MainClock::advance(DispatchTimeInterval interval) {
    requireClockOnMainThread();
    ManualTimers& t = manualTimers();
    // Work already queued runs before the clock moves, so the delays it starts count from the
    // present time and can fall due within this advance.
    MainLoop::drain();
    if (!t.manual.load()) return;
    auto step = interval.totalNanoseconds();
    std::uint64_t start = t.now.load();
    std::uint64_t target = (DispatchTime(start) + interval).uptimeNanoseconds;
    // A negative interval or never leaves the clock in place; never would otherwise put the target
    // at distantFuture. Timers already due still run.
    if (!step || *step < 0) target = start;
    for (;;) {
        std::function<void()> fire;
        {
            std::lock_guard lock(t.mutex);
            if (t.entries.empty() || t.entries.begin()->first.first > target) break;
            auto first = t.entries.begin();
            // The clock stops at each deadline, so a callback sees its own due time as now, while
            // an overdue one leaves the clock alone. Advancing by 10 from 100 with timers at 95,
            // 104 and 112 runs the first at 100 and the second at 104, then ends at 110 with the
            // third still waiting.
            if (first->first.first > t.now.load()) t.now.store(first->first.first);
            fire = std::move(first->second);
            t.deadlines.erase(first->first.second);
            t.entries.erase(first);
        }
        fire();
        fire = nullptr;
        // Callbacks such as the timer source's only queue their work, so draining here lets it run
        // while the clock still shows this deadline.
        MainLoop::drain();
    }
    t.now.store(target);
    // Observers get the whole step in one call after the timers have run, not one call per
    // deadline, and they are called even when it is 0.
    double elapsed = static_cast<double>(target - start) / 1e9;
    std::map<std::size_t, std::function<void(double)>> observers;
    {
        std::lock_guard lock(t.mutex);
        // Calling from a copy lets an observer add or remove observers without disturbing the
        // loop. One removed during the round is still called in it.
        observers = t.observers;
    }
    for (auto& [token, observer] : observers) observer(elapsed);
    MainLoop::drain();
}

std::size_t MainClock::pendingCount() {
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    return t.entries.size();
}

std::optional<DispatchTime> MainClock::nextDeadline() {
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    if (t.entries.empty()) return std::nullopt;
    return DispatchTime(t.entries.begin()->first.first);
}

std::optional<DispatchTime> MainClock::nextDelayedWork() {
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    std::optional<std::uint64_t> earliest;
    if (!t.entries.empty()) earliest = t.entries.begin()->first.first;
    // This map is ordered by token, not by deadline, so it has to be searched in full.
    for (const auto& [token, deadline] : t.realDeadlines)
        if (!earliest || deadline < *earliest) earliest = deadline;
    if (!earliest) return std::nullopt;
    return DispatchTime(*earliest);
}

std::size_t MainClock::addAdvanceObserver(std::function<void(double)> observer) {
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    // Tokens count up from 1 and are not reused after a removal.
    t.observers.emplace(++t.lastObserver, std::move(observer));
    return t.lastObserver;
}

void MainClock::removeAdvanceObserver(std::size_t token) {
    ManualTimers& t = manualTimers();
    std::lock_guard lock(t.mutex);
    t.observers.erase(token);
}

} // namespace Dispatch
