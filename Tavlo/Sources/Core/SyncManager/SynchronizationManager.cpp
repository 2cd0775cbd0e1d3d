#include "Tavlo/Sources/Core/SyncManager/SynchronizationManager.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Tavlo/Sources/Core/Helpers/Console.hpp"

#include <semaphore>
#include <set>

namespace Tavlo::Tavlo {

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
    if (isSuspended_.exchange(value) != value) sync(false);
}

void SynchronizationManagerImpl::startAutoSync() {
    const auto& deps = dependencies();
    std::lock_guard lock(timerMutex_);
    if (cancellable_) cancellable_();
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
        auto done = std::make_shared<std::binary_semaphore>(0);
        self->performSync(suspendAfterSync, [endTask, done] {
            endTask();
            done->release();
        });
        done->acquire();
    });
}

void SynchronizationManagerImpl::performSync(bool suspendAfterSync, std::function<void()> completion) {
    if (isSuspended_.load()) {
        completion();
        return;
    }
    auto pending = dependencies().storage->pendingEvents();
    {
        // Events already delivered whose removal has not reached the storage
        // yet are not sent again.
        std::lock_guard lock(deliveredMutex_);
        std::set<std::string> stillPending;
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
    if (pending.size() > batchLimit) pending.resize(batchLimit);
    std::weak_ptr<SynchronizationManagerImpl> weak = weak_from_this();
    auto storage = dependencies().storage;
    dependencies().netrove->send(
        std::move(pending), [weak, storage, suspendAfterSync, completion](const std::vector<StoredEvent>& events,
                                                                          bool success,
                                                                          const std::optional<Foundation::Error>& error) {
            if (success) {
                std::set<std::string> ids;
                for (const auto& event : events) ids.insert(event.id);
                if (auto self = weak.lock()) {
                    std::lock_guard lock(self->deliveredMutex_);
                    self->delivered_.insert(ids.begin(), ids.end());
                }
                storage->removeEvents(std::move(ids));
                if (auto self = weak.lock()) self->setIsSuspended(suspendAfterSync);
            } else if (!error) {
                consoleLine("\u274C ERROR: request failed with no error");
            } else if (const auto* serverError = error->as<TavloNetroveImpl::ServerError>()) {
                consoleLine("\u274C ERROR: " + serverError->description());
            } else {
                consoleLine("\u274C ERROR: " + error->localizedDescription());
            }
            completion();
        });
}

} // namespace Tavlo::Tavlo
