#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace Dispatch {

// A timer source: once scheduled and resumed, it runs its event handler on its
// queue at the deadline and then once per repeat interval, until cancelled.
// While armed it keeps itself alive, so dropping every reference does not stop
// it; cancel() does. Runs that fall due while the previous run still waits on
// the queue are merged into it. After cancel() no run starts, even one already
// queued, and the handlers are released on the queue.
class DispatchSourceTimer : public std::enable_shared_from_this<DispatchSourceTimer> {
public:
    // Sets the first deadline and the repeat interval (never: fire once). The
    // leeway is accepted as a hint; runs are not deferred by it.
    void schedule(DispatchTime deadline, DispatchTimeInterval repeating = DispatchTimeInterval::never(),
                  DispatchTimeInterval leeway = DispatchTimeInterval::nanoseconds(0));
    void setEventHandler(std::function<void()> handler);
    void setCancelHandler(std::function<void()> handler);

    // A new source is suspended; resume() starts it. Resuming more often than
    // it was suspended stops the program.
    void resume();
    void suspend();
    void cancel();
    bool isCancelled() const;

    DispatchTimeInterval leeway() const;

    struct Private;
    explicit DispatchSourceTimer(const Private&, DispatchQueue queue);
    ~DispatchSourceTimer();

private:
    void arm();   // with mutex_ held
    void disarm(); // with mutex_ held
    void fired(std::uint64_t generation);
    void deliver();

    mutable std::mutex mutex_;
    DispatchQueue queue_;
    std::shared_ptr<const std::function<void()>> eventHandler_;
    std::function<void()> cancelHandler_;
    DispatchTime deadline_ = DispatchTime::distantFuture();
    DispatchTimeInterval interval_ = DispatchTimeInterval::never();
    DispatchTimeInterval leeway_ = DispatchTimeInterval::nanoseconds(0);
    bool scheduled_ = false;
    bool cancelled_ = false;
    bool eventQueued_ = false; // a run is queued or running
    bool missedWhileQueued_ = false;
    int suspendCount_ = 1;
    std::uint64_t timerId_ = 0;
    std::uint64_t generation_ = 0;
};

namespace DispatchSource {
std::shared_ptr<DispatchSourceTimer> makeTimerSource(DispatchQueue queue);
} // namespace DispatchSource

} // namespace Dispatch
