/*
 * Turns timer ticks, session events and changes of the suspended flag into sync calls, which put
 * blocks on the sync queue. Such a block runs performSync, which reads the pending list, drops ids
 * already delivered, cuts the rest to the batch size and sends it. The answer decides what
 * follows: removal, a smaller batch, setting aside or a back-off. Callers may be on different
 * threads, so the flag is atomic and separate mutexes guard the timer, the delivered ids and the
 * retry state.
 */
#include "Tavlo/Sources/Core/SyncManager/SynchronizationManager.hpp"

#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Tavlo/Sources/Core/Helpers/Console.hpp"

#include <algorithm>
#include <random>
#include <set>

namespace Tavlo::Tavlo {

namespace {
double randomFraction() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
}
} // namespace

SynchronizationManagerImpl::~SynchronizationManagerImpl() {
    if (!unwrappedDependencies_) return;
    if (sessionStartToken_) unwrappedDependencies_->sessionListener.detachSessionStart(*sessionStartToken_);
    if (sessionEndToken_) unwrappedDependencies_->sessionListener.detachSessionEnd(*sessionEndToken_);
}

const SynchronizationManagerDependencies& SynchronizationManagerImpl::dependencies() const {
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before trying to use the synch manager");
    return *unwrappedDependencies_;
}

void SynchronizationManagerImpl::start(SynchronizationManagerDependencies dependencies) {
    // Stored first, because both calls below read the dependencies. A shared_ptr must already own
    // the object: otherwise weak_from_this() is empty and the handlers, ticks and queued syncs do
    // nothing.
    unwrappedDependencies_ = std::move(dependencies);
    setupNotificationHandlers(unwrappedDependencies_->sessionListener);
    startAutoSync();
}

void SynchronizationManagerImpl::setupNotificationHandlers(const SessionListener& sessionListener) {
    std::weak_ptr<SynchronizationManagerImpl> weak = weak_from_this();
    sessionStartToken_ = sessionListener.onSessionStart([weak] {
        if (auto self = weak.lock()) self->startAutoSync();
    });
    sessionEndToken_ = sessionListener.onSessionEnd([weak] {
        if (auto self = weak.lock()) self->onSessionEnd();
    });
}

void SynchronizationManagerImpl::setIsSuspended(bool value) {
    // The exchange sets the flag and returns the old value in one step, so when several threads
    // set the same value only one sees a change and asks for a sync.
    if (isSuspended_.exchange(value) != value) sync(false);
}

void SynchronizationManagerImpl::startAutoSync() {
    const auto& deps = dependencies();
    std::lock_guard lock(timerMutex_);
    if (cancellable_) cancellable_();
    // Raising and then clearing the flag guarantees at least one change, whatever it was before:
    // from true only the second call asks for a sync, from false both do. timerMutex_ is held
    // here, so sync must not lock it.
    setIsSuspended(true);
    setIsSuspended(false);
    std::weak_ptr<SynchronizationManagerImpl> weak = weak_from_this();
    auto interval = Dispatch::DispatchTimeInterval::seconds(static_cast<std::int64_t>(autoSyncDefaultInterval));
    cancellable_ = deps.scheduler->schedule(interval, interval, [weak](const Oclund::CancelOperation&) {
        if (auto self = weak.lock()) self->sync(false);
    });
}

void SynchronizationManagerImpl::onSessionEnd() {
    if (dependencies().syncOnSessionEnd) {
        sync(false);
        return;
    }
    {
        std::lock_guard lock(timerMutex_);
        if (cancellable_) cancellable_();
    }
    setIsSuspended(true);
}

void SynchronizationManagerImpl::sync(bool suspendAfterSync) {
    const auto& deps = dependencies();
    // The task id sits in a shared atomic because endTask can be called both when the background
    // task expires and when the sync ends. The exchange gives the id to the first caller and
    // UIBackgroundTaskInvalid to the second.
    auto holder = std::make_shared<std::atomic<UIBackgroundTaskIdentifier>>(UIBackgroundTaskInvalid);
    auto scheduler = deps.backgroundTaskScheduler;
    auto endTask = [holder, scheduler] { scheduler.endBackgroundTask(holder->exchange(UIBackgroundTaskInvalid)); };
    holder->store(scheduler.beginBackgroundTask(std::function<void()>(endTask)));
    std::weak_ptr<SynchronizationManagerImpl> weak = weak_from_this();
    deps.syncQueue->enqueue([weak, suspendAfterSync, endTask] {
        auto self = weak.lock();
        if (!self) {
            endTask();
            return;
        }
        // The dispatch layer's semaphore marks this worker as waiting, so
        // that the pool runs other work meanwhile.
        Dispatch::DispatchSemaphore done(0);
        self->performSync(suspendAfterSync, [endTask, done] {
            endTask();
            done.signal();
        });
        // Holds the worker until the upload is answered, so on a serial queue the next sync starts
        // only after this batch is settled. Every path through performSync must therefore call
        // completion, or later syncs would never run.
        done.wait();
    });
}

void SynchronizationManagerImpl::performSync(bool suspendAfterSync, std::function<void()> completion) {
    if (isSuspended_.load() || isWaitingToRetry()) {
        completion();
        return;
    }
    auto pending = dependencies().storage->pendingEvents();
    {
        // Events already delivered whose removal has not reached the storage
        // yet are not sent again.
        std::lock_guard lock(deliveredMutex_);
        std::set<std::string> stillPending;
        // Ids still in the list are collected again and replace delivered_, so an id is forgotten
        // once its event has left the storage. With delivered_ {a, b} and pending b, c, only c
        // stays to be sent and delivered_ becomes {b}.
        std::erase_if(pending, [&](const StoredEvent& event) {
            if (!delivered_.contains(event.id)) return false;
            stillPending.insert(event.id);
            return true;
        });
        delivered_ = std::move(stillPending);
    }
    if (pending.empty()) {
        setIsSuspended(suspendAfterSync);
        completion();
        return;
    }
    const std::size_t size = [this] {
        std::lock_guard lock(retryMutex_);
        return batchSize_;
    }();
    if (pending.size() > size) pending.resize(size);
    std::weak_ptr<SynchronizationManagerImpl> weak = weak_from_this();
    auto storage = dependencies().storage;
    dependencies().netrove->send(
        std::move(pending), [weak, storage, suspendAfterSync, completion](const std::vector<StoredEvent>& events,
                                                                          bool success,
                                                                          const std::optional<Foundation::Error>& error) {
            // The manager may be gone when the answer comes. The storage is captured as a
            // shared_ptr, so delivered events are still removed then.
            auto self = weak.lock();
            const auto* serverError = error ? error->as<TavloNetroveImpl::ServerError>() : nullptr;
            if (success) {
                std::set<std::string> ids;
                for (const auto& event : events) ids.insert(event.id);
                // Marked before the removal is queued, so that a sync reading the list in between
                // skips these events.
                if (self) self->markDelivered(ids);
                storage->removeEvents(std::move(ids));
                if (self) {
                    self->serviceAnswered();
                    self->resize(events.size(), false);
                    self->setIsSuspended(suspendAfterSync);
                }
            } else {
                if (!error) consoleLine("\u274C ERROR: request failed with no error");
                else if (serverError) consoleLine("\u274C ERROR: " + serverError->description());
                else consoleLine("\u274C ERROR: " + error->localizedDescription());
                // A single event cannot be split, so it falls through to the next branch. Nothing
                // is removed here: the events stay pending and a later sync sends the smaller
                // batch.
                if (self && serverError && serverError->isTooLarge() && events.size() > 1) {
                    // The same events go again in smaller batches.
                    self->resize(events.size(), true);
                    self->serviceAnswered();
                } else if (self && serverError && (serverError->refusesBatch() || serverError->isTooLarge())) {
                    // Sent again it would be refused again, and every later
                    // event would wait behind it.
                    self->setAside(events, *serverError);
                    self->serviceAnswered();
                    self->setIsSuspended(suspendAfterSync);
                } else if (self) {
                    self->backOff();
                }
            }
            completion();
        });
}

void SynchronizationManagerImpl::markDelivered(const std::set<std::string>& ids) {
    std::lock_guard lock(deliveredMutex_);
    delivered_.insert(ids.begin(), ids.end());
}

bool SynchronizationManagerImpl::isWaitingToRetry() const {
    std::lock_guard lock(retryMutex_);
    return retryNotBefore_ && dependencies().scheduler->now() < *retryNotBefore_;
}

void SynchronizationManagerImpl::serviceAnswered() {
    std::lock_guard lock(retryMutex_);
    consecutiveFailures_ = 0;
    retryNotBefore_.reset();
}

void SynchronizationManagerImpl::resize(std::size_t sent, bool tooLarge) {
    std::lock_guard lock(retryMutex_);
    // Refused batches go from 500 to 250, 125, 62 and so on. Taking the larger of batchSize_ and
    // sent keeps a short list from lowering the size: 10 events delivered at a size of 62 still
    // give 124.
    if (tooLarge)
        batchSize_ = std::max<std::size_t>(1, sent / 2);
    else
        batchSize_ = std::min(batchLimit, std::max(batchSize_, sent) * 2);
}

void SynchronizationManagerImpl::backOff() {
    const auto& deps = dependencies();
    const double fraction = deps.random ? deps.random() : randomFraction();
    std::lock_guard lock(retryMutex_);
    double bound = retryInitialDelay;
    // The loop stops once the bound reaches the maximum, so a long run of failures cannot overflow
    // it: 4, 8, 16 and on to 256, then 512, which is cut to 300.
    for (int i = 0; i < consecutiveFailures_ && bound < retryMaximumDelay; ++i) bound *= 2;
    bound = std::min(bound, retryMaximumDelay);
    ++consecutiveFailures_;
    // Half the bound is fixed and half scales with the fraction, which is clamped because
    // deps.random may return anything. On the third failure in a row the bound is 16, and a
    // fraction of 0.5 gives 8 + 4 = 12 seconds.
    const double wait = bound / 2 + std::clamp(fraction, 0.0, 1.0) * bound / 2;
    retryNotBefore_ = deps.scheduler->now() + wait;
}

void SynchronizationManagerImpl::setAside(const std::vector<StoredEvent>& events,
                                          const TavloNetroveImpl::ServerError& refusal) {
    std::set<std::string> ids;
    // A set, so three events of two types are reported as event_count 3 with two names in
    // event_types.
    std::set<std::string> typeNames;
    for (const auto& event : events) {
        ids.insert(event.id);
        typeNames.insert(event.type.rawValue());
    }
    markDelivered(ids);
    dependencies().storage->removeEvents(std::move(ids));
    Mornel::JSONValue::Array types;
    for (const auto& name : typeNames) types.emplace_back(name);
    std::optional<std::string> code;
    if (refusal.errorCode) code = std::to_string(*refusal.errorCode);
    dependencies().quivet.track(MonitoringEvent{
        MonitoringEvent::Severity::error,
        {"refused_batch"},
        "The tracking service refused a batch of events: it was set aside and the next events go on",
        code,
        {{"status_code", Mornel::JSONValue(static_cast<long long>(refusal.httpStatus))},
         {"error_description", Mornel::JSONValue(refusal.description())},
         {"event_count", Mornel::JSONValue(static_cast<long long>(events.size()))},
         {"event_types", Mornel::JSONValue(std::move(types))}},
        __FILE__,
        "performSync(suspendAfterSync:completion:)",
        __LINE__});
}

} // namespace Tavlo::Tavlo
