#pragma once

#include "Mivell/Sources/Components/Analytics/Internals/ExecutionContext.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <atomic>
#include <mutex>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Mivell {

class NotificationLoggerTrackingService;

struct AnalyticsManagerDependencies {
    std::vector<std::shared_ptr<TrackingService>> trackingServices;
    // The app's tasks; the framework's own follow them.
    std::vector<std::shared_ptr<AnyTrackingTask>> trackingTasks;
    std::shared_ptr<Tavlo::TavloManager> tavlo;
    bool isProduction = true;
};

class AnalyticsManager {
public:
    virtual ~AnalyticsManager() = default;
};

// Runs the tracking tasks of every dispatch once set up. Jobs run one at a
// time on the manager's own serial queue, in dispatch order, so tasks never
// race each other (a counter read from the state before and after cannot lose
// an increment) and events leave in the order the actions were applied. A job
// runs `batchDelaySeconds` after the first of its burst, or after the end of
// the pass that was running when it came, together with the others queued
// meanwhile.
class AnalyticsManagerImpl final : public AnalyticsManager, public std::enable_shared_from_this<AnalyticsManagerImpl> {
public:
    struct TrackingTasksContainer {
        std::vector<std::shared_ptr<const AnyStateChangeTrackingTask>> stateChangedTasks;
        std::unordered_map<std::string, std::vector<std::shared_ptr<const AnyDispatchableTrackingTask>>> dispatchableTasks;
    };

    // How long the first job of a burst waits for the others.
    static constexpr double batchDelaySeconds = 0.005;

    AnalyticsManagerImpl();

    // Registers the app's tasks, then `frameworkTasks` (the built-in list by
    // default), and makes the manager ready. Call once.
    void setup(AnalyticsManagerDependencies dependencies);
    void setup(AnalyticsManagerDependencies dependencies, std::vector<std::shared_ptr<AnyTrackingTask>> frameworkTasks);

    bool isReady() const { return isReady_.load(std::memory_order_acquire); }
    const ExecutionContext& context() const { return context_; }
    const TrackingTasksContainer& trackingTasks() const { return tasks_; }
    // The first notification logger among the services, if any; after set-up only.
    std::shared_ptr<NotificationLoggerTrackingService> notificationLoggerTrackingService() const;

    // Queues the job of one dispatch; returns at once.
    void enqueue(Vornic::AnyState previousState, Vornic::AnyState nextState, Vornic::DispatchablePtr dispatchable);
    // Runs the tasks of one dispatch on the calling thread.
    void runTrackingTasks(const Vornic::AnyState& previousState, const Vornic::AnyState& nextState,
                          const Vornic::Dispatchable& dispatchable) const;
    // Runs every job queued so far on the analytics queue, and waits until
    // they have run. Never from a job.
    void waitUntilIdle() const;

private:
    struct Job {
        Vornic::AnyState previousState;
        Vornic::AnyState nextState;
        Vornic::DispatchablePtr dispatchable;
    };
    using DispatchableTasks = std::vector<std::shared_ptr<const AnyDispatchableTrackingTask>>;
    // Runs the jobs queued so far, in order. `endsPass`: this is the
    // scheduled pass, which arms the next one when jobs came meanwhile.
    void drain(bool endsPass);
    // Arms the scheduled pass.
    void schedulePass();
    // The tasks registered for the dynamic type of `dispatchable`, or null.
    const DispatchableTasks* tasksFor(const Vornic::Dispatchable& dispatchable) const;
    void runTrackingTasks(const Vornic::AnyState& previousState, const Vornic::AnyState& nextState,
                          const Vornic::Dispatchable& dispatchable, const DispatchableTasks* tasks) const;

    mutable Dispatch::DispatchQueue queue_;
    // Jobs wait here; one drain at a time runs them on `queue_`, so the
    // dispatching thread only appends, and arms a pass when none is armed.
    std::mutex jobsMutex_;
    std::vector<Job> jobs_;
    bool draining_ = false; // a scheduled pass is armed and has not yet found the jobs run
    // The batch being run, owned by the one drain at a time; its storage is
    // handed back to `jobs_` so that bursts after the first allocate none.
    std::vector<Job> running_;
    TrackingTasksContainer tasks_;
    ExecutionContext context_;
    std::atomic<bool> isReady_{false};
};

// What gives the interceptor the analytics manager: the framework manager.
class AnalyticsManagerHolder {
public:
    virtual ~AnalyticsManagerHolder() = default;
    virtual std::shared_ptr<AnalyticsManagerImpl> analyticsManager() const = 0;
};

// The store interceptor: after every dispatch that succeeded, queues one
// analytics job with the states before and after it. The store's dependencies
// must give the framework manager (MivellManagerProvider), which holds the
// analytics manager (AnalyticsManagerHolder).
Vornic::Interceptor analyticsInterceptor();

} // namespace Mivell
