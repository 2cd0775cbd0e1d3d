/*
 * Runs work on a dispatch queue as soon as possible, after a delay or from a repeating timer. The
 * free functions do the work; the class stores a queue handle and passes it to them. Delays count
 * from the moment of the call.
 */
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"

#include "Platform/Dispatch/DispatchSource.hpp"

#include <memory>
#include <utility>

namespace Oclund {

DispatchTime now(const Dispatch::DispatchQueue&) { return DispatchTime::now(); }

void schedule(const Dispatch::DispatchQueue& queue, Action action) {
    Dispatch::DispatchQueue(queue).async(std::move(action));
}

void schedule(const Dispatch::DispatchQueue& queue, DispatchTimeInterval after, Action action) {
    Dispatch::DispatchQueue(queue).asyncAfter(DispatchTime::now() + after, std::move(action));
}

CancelOperation schedule(const Dispatch::DispatchQueue& queue, DispatchTimeInterval after,
                         DispatchTimeInterval interval, RepeatingAction action) {
    auto source = Dispatch::DispatchSource::makeTimerSource(queue);
    // The holder is shared by the cancel operation and the handler; the armed
    // source keeps itself (and so its handler) alive until it is cancelled.
    auto holder = std::make_shared<std::shared_ptr<Dispatch::DispatchSourceTimer>>(source);
    // Goes through the holder, so each copy of this operation keeps the timer object alive for as
    // long as it may be called.
    CancelOperation cancel = [holder] { (*holder)->cancel(); };
    // With a delay of 3 ms and an interval of 2 ms it is due 3, 5, 7 ms after the call; the last
    // argument asks for no leeway.
    source->schedule(DispatchTime::now() + after, interval, DispatchTimeInterval::nanoseconds(0));
    source->setEventHandler([cancel, action = std::move(action)] { action(cancel); });
    // Dispatch sources start suspended, so the schedule and the handler are in place before the
    // first firing.
    source->resume();
    return cancel;
}

DispatchQueueScheduler::DispatchQueueScheduler(Dispatch::DispatchQueue queue) : queue_(std::move(queue)) {}

DispatchTime DispatchQueueScheduler::now() { return Oclund::now(queue_); }

void DispatchQueueScheduler::schedule(Action action) { Oclund::schedule(queue_, std::move(action)); }

void DispatchQueueScheduler::schedule(DispatchTimeInterval after, Action action) {
    Oclund::schedule(queue_, after, std::move(action));
}

CancelOperation DispatchQueueScheduler::schedule(DispatchTimeInterval after, DispatchTimeInterval interval,
                                                 RepeatingAction action) {
    return Oclund::schedule(queue_, after, interval, std::move(action));
}

} // namespace Oclund
