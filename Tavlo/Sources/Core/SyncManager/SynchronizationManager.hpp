#pragma once

#include "Oclund/Sources/Queue/Queue.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/BackgroundChecker.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/SessionListener.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tavlo/Sources/Core/SyncManager/EventStorage.hpp"

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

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
    // Where a batch the service refuses is reported (scoped to "tavlo" by the facade).
    MonitoringClient quivet = MonitoringClient::noop();
    // A number from 0 up to 1 that spreads the waits of the back-off; random
    // unless given.
    std::function<double()> random;
};

// Moves pending events to the service: one batch of at most 500, oldest
// first, per sync; syncs run one at a time on the sync queue. A batch the
// service refuses for good (TavloNetroveImpl::ServerError::refusesBatch) is
// set aside with one "refused_batch" report and the next events go on. A
// batch refused as too large (413) is sent again in halves, down to a single
// event, which is then set aside like any refused batch; each delivered batch
// doubles the size again, up to 500. After
// a failure of the moment the syncs send nothing until a back-off wait has
// passed (on the scheduler's clock). Create it with std::make_shared.
class SynchronizationManagerImpl final : public SynchronizationManager,
                                         public std::enable_shared_from_this<SynchronizationManagerImpl> {
public:
    static constexpr double autoSyncDefaultInterval = 2;
    static constexpr std::size_t batchLimit = 500;
    // The back-off after failures of the moment: the first wait is up to 4 s,
    // each further failure in a row doubles it, up to 5 minutes; each wait is
    // drawn between half and all of its bound. A delivered or refused batch
    // ends it.
    static constexpr double retryInitialDelay = 4;
    static constexpr double retryMaximumDelay = 300;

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
    // Whether a back-off wait is still running.
    bool isWaitingToRetry() const;
    // After an upload's callback: the service answered (delivered or
    // refused), or it failed for the moment.
    void serviceAnswered();
    void backOff();
    // After a batch of `sent` events was delivered (doubles the batch size,
    // up to batchLimit) or refused as too large (halves it).
    void resize(std::size_t sent, bool tooLarge);
    // Takes a refused batch out of the pending list and reports it.
    void setAside(const std::vector<StoredEvent>& events, const TavloNetroveImpl::ServerError& refusal);
    // Events that left the line: not sent again while their removal is on its way.
    void markDelivered(const std::set<std::string>& ids);

    std::optional<SynchronizationManagerDependencies> unwrappedDependencies_;
    std::mutex timerMutex_;
    Oclund::CancelOperation cancellable_;
    std::optional<SessionListener::CancelToken> sessionStartToken_;
    std::optional<SessionListener::CancelToken> sessionEndToken_;
    std::atomic<bool> isSuspended_{true};
    std::mutex deliveredMutex_;
    std::set<std::string> delivered_;
    mutable std::mutex retryMutex_;
    int consecutiveFailures_ = 0;
    std::optional<Dispatch::DispatchTime> retryNotBefore_;
    // How many events the next batch holds at most: below batchLimit after
    // the service refused a batch as too large.
    std::size_t batchSize_ = batchLimit;
};

} // namespace Tavlo
} // namespace Tavlo
