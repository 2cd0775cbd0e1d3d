/*
 * Runs a one-shot or repeating timer as a small state machine guarded by mutex_. arm() registers
 * one entry with the timer layer, that entry calls fired(), fired() moves the deadline on and
 * queues deliver(), and deliver() calls the handler on the target queue with the mutex released.
 * An entry exists only while the source is scheduled, resumed and not cancelled. A callback that
 * arrives after its entry was replaced or removed is recognised by its generation number or a zero
 * timerId_.
 */
#include "Platform/Dispatch/DispatchSource.hpp"

#include "Platform/Dispatch/Internal.hpp"
#include "Platform/Runtime/FatalError.hpp"

namespace Dispatch {

struct DispatchSourceTimer::Private {};

std::shared_ptr<DispatchSourceTimer> DispatchSource::makeTimerSource(DispatchQueue queue) {
    return std::make_shared<DispatchSourceTimer>(DispatchSourceTimer::Private{}, std::move(queue));
}

DispatchSourceTimer::DispatchSourceTimer(const Private&, DispatchQueue queue) : queue_(std::move(queue)) {}

DispatchSourceTimer::~DispatchSourceTimer() = default;

void DispatchSourceTimer::schedule(DispatchTime deadline, DispatchTimeInterval repeating, DispatchTimeInterval leeway) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    // arm() returns early while timerId_ is set, so without this step the old entry would stay in
    // force with the old deadline.
    disarm();
    deadline_ = deadline;
    interval_ = repeating;
    leeway_ = leeway;
    scheduled_ = true;
    arm();
}

void DispatchSourceTimer::setEventHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    // Held through a shared pointer so that deliver() can keep its own reference and call the
    // handler unlocked while another thread replaces it. An empty function becomes null and
    // deliver() skips it.
    eventHandler_ = handler ? std::make_shared<const std::function<void()>>(std::move(handler)) : nullptr;
}

void DispatchSourceTimer::setCancelHandler(std::function<void()> handler) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return;
    cancelHandler_ = std::move(handler);
}

void DispatchSourceTimer::resume() {
    std::lock_guard lock(mutex_);
    if (suspendCount_ == 0) Runtime::fatalError("DispatchSourceTimer resumed more often than suspended");
    // The count starts at 1, so the first resume() arms. After two suspend() calls on a new source
    // it stands at 3 and takes three calls to reach 0.
    if (--suspendCount_ == 0) arm();
}

void DispatchSourceTimer::suspend() {
    std::lock_guard lock(mutex_);
    if (suspendCount_++ == 0) disarm();
}

void DispatchSourceTimer::cancel() {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) return;
        cancelled_ = true;
        disarm();
    }
    // The handlers go on the queue, after any run already queued there (which
    // sees the cancel and does nothing).
    queue_.async([self = shared_from_this()] {
        std::shared_ptr<const std::function<void()>> event;
        std::function<void()> cancelHandler;
        {
            std::lock_guard lock(self->mutex_);
            // Both handlers are moved out under the lock into locals declared outside this block,
            // so they are destroyed after the mutex is released. Destroying their captures may run
            // code that calls back into this source.
            event = std::move(self->eventHandler_);
            cancelHandler = std::move(self->cancelHandler_);
        }
        if (cancelHandler) cancelHandler();
    });
}

bool DispatchSourceTimer::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

DispatchTimeInterval DispatchSourceTimer::leeway() const {
    std::lock_guard lock(mutex_);
    return leeway_;
}

void DispatchSourceTimer::arm() {
    if (!scheduled_ || cancelled_ || suspendCount_ > 0 || timerId_ != 0) return;
    if (deadline_ == DispatchTime::distantFuture()) return;
    std::uint64_t generation = ++generation_;
    // The pending timer entry keeps the source alive while it is armed.
    auto fire = [self = shared_from_this(), generation] { self->fired(generation); };
    // The caller holds mutex_ and fired() takes it, so a callback that comes at once still waits
    // until timerId_ is assigned.
    timerId_ = queue_.isMain() ? Internal::addMainTimer(deadline_, std::move(fire))
                               : Internal::addTimer(deadline_, std::move(fire));
}

void DispatchSourceTimer::disarm() {
    if (timerId_ == 0) return;
    Internal::removeAnyTimer(timerId_);
    timerId_ = 0;
}

void DispatchSourceTimer::fired(std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    // A different generation means the timer was armed again since; a zero timerId_ means it was
    // only disarmed.
    if (generation != generation_ || timerId_ == 0) return;
    timerId_ = 0;
    if (cancelled_ || suspendCount_ > 0) return;
    auto step = interval_.totalNanoseconds();
    if (step && *step > 0) {
        // Next deadline on the grid deadline + k * interval, skipping the ones
        // already past (those runs merge into this one).
        std::uint64_t now = DispatchTime::now().uptimeNanoseconds;
        std::uint64_t next = (deadline_ + interval_).uptimeNanoseconds;
        // With next = 100, a step of 30 and now = 170, behind is 70 / 30 + 1 = 3 and next becomes
        // 190, the first grid point after now.
        if (next <= now) {
            std::uint64_t behind = (now - next) / static_cast<std::uint64_t>(*step) + 1;
            next += behind * static_cast<std::uint64_t>(*step);
        }
        deadline_ = DispatchTime(next);
        arm();
    } else {
        // An interval of never, zero or less fires once. Clearing the flag keeps a later resume()
        // from arming the spent deadline again.
        scheduled_ = false;
    }
    // One run at a time, even on a concurrent queue: a deadline that passes
    // while a run is queued or running merges into a run after it.
    if (eventQueued_) {
        missedWhileQueued_ = true;
        return;
    }
    eventQueued_ = true;
    queue_.async([self = shared_from_this()] { self->deliver(); });
}

void DispatchSourceTimer::deliver() {
    std::shared_ptr<const std::function<void()>> handler;
    {
        std::lock_guard lock(mutex_);
        missedWhileQueued_ = false; // this run stands for them
        // A run queued before suspend() or cancel() ends here without calling the handler;
        // clearing eventQueued_ lets a later fired() queue a new one.
        if (cancelled_ || suspendCount_ > 0) {
            eventQueued_ = false;
            return;
        }
        handler = eventHandler_;
    }
    if (handler && *handler) (*handler)();
    std::lock_guard lock(mutex_);
    // eventQueued_ stays true across the follow-up run, so deadlines passing meanwhile still merge
    // instead of queuing a second run beside it.
    if (missedWhileQueued_ && !cancelled_ && suspendCount_ == 0) {
        missedWhileQueued_ = false;
        queue_.async([self = shared_from_this()] { self->deliver(); });
        return;
    }
    eventQueued_ = false;
}

} // namespace Dispatch
