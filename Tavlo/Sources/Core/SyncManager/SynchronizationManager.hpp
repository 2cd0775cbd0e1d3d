#pragma once

#include "Oclund/Sources/Queue/Queue.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/SessionListener.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace Tavlo {

class SynchronizationManager {
public:
    virtual ~SynchronizationManager() = default;
};

namespace Tavlo {

struct SynchronizationManagerDependencies {
    std::shared_ptr<EventStorage> storage;
    SessionListener sessionListener;
    BackgroundTaskScheduler backgroundTaskScheduler;
    std::shared_ptr<TavloNetrove> netrove;
    std::shared_ptr<Oclund::Scheduler> scheduler;
    std::shared_ptr<Oclund::Queue> syncQueue;
    bool syncOnSessionEnd = true;
};

// Moves pending events to the service: one batch of at most 500, oldest
// first, per sync; syncs run one at a time on the sync queue. Create it with
// std::make_shared.
class SynchronizationManagerImpl final : public SynchronizationManager,
                                         public std::enable_shared_from_this<SynchronizationManagerImpl> {
public:
    static constexpr double autoSyncDefaultInterval = 2;
    static constexpr std::size_t batchLimit = 500;

    SynchronizationManagerImpl() = default;
    ~SynchronizationManagerImpl() override;

    // Keeps the dependencies, attaches to the session listener and starts the
    // automatic sync.
    void start(SynchronizationManagerDependencies dependencies);
    void setupNotificationHandlers(const SessionListener& sessionListener);
    void startAutoSync();
    void onSessionEnd();
    void sync(bool suspendAfterSync);
    bool isSuspended() const { return isSuspended_.load(); }

private:
    const SynchronizationManagerDependencies& dependencies() const;
    void setIsSuspended(bool value);
    void performSync(bool suspendAfterSync, std::function<void()> completion);

    std::optional<SynchronizationManagerDependencies> unwrappedDependencies_;
    std::mutex timerMutex_;
    Oclund::CancelOperation cancellable_;
    std::optional<SessionListener::CancelToken> sessionStartToken_;
    std::optional<SessionListener::CancelToken> sessionEndToken_;
    std::atomic<bool> isSuspended_{true};
    std::mutex deliveredMutex_;
    std::set<std::string> delivered_;
};

} // namespace Tavlo
} // namespace Tavlo
