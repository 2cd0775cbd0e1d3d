#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <atomic>
#include <cstddef>
#include <ctime>
#include <mutex>
#include <typeinfo>

namespace Mivell {

namespace {

// The real uptime: the analytics queue's timer runs on it, also when the main
// thread (which dispatches) is on a manual clock.
Dispatch::DispatchTime realNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Dispatch::DispatchTime(static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec));
}

} // namespace

AnalyticsManagerImpl::AnalyticsManagerImpl() : queue_("Mivell.Analytics", Dispatch::DispatchQoS::default_) {}

void AnalyticsManagerImpl::setup(AnalyticsManagerDependencies dependencies) {
    setup(std::move(dependencies), builtInTrackingTasks());
}

void AnalyticsManagerImpl::setup(AnalyticsManagerDependencies dependencies,
                                 std::vector<std::shared_ptr<AnyTrackingTask>> frameworkTasks) {
    if (isReady()) Logger::fatal("The analytics manager is already set up", Logger::MivellCategory::analytics);
    auto all = std::move(dependencies.trackingTasks);
    all.insert(all.end(), frameworkTasks.begin(), frameworkTasks.end());
    for (const auto& task : all) {
        if (auto dispatchableTask = std::dynamic_pointer_cast<const AnyDispatchableTrackingTask>(task))
            tasks_.dispatchableTasks[dispatchableTask->dispatchableType()].push_back(std::move(dispatchableTask));
        else if (auto stateTask = std::dynamic_pointer_cast<const AnyStateChangeTrackingTask>(task))
            tasks_.stateChangedTasks.push_back(std::move(stateTask));
    }
    context_ = ExecutionContext{std::move(dependencies.trackingServices), std::move(dependencies.tavlo),
                                dependencies.isProduction};
    isReady_.store(true, std::memory_order_release);
}

std::shared_ptr<NotificationLoggerTrackingService> AnalyticsManagerImpl::notificationLoggerTrackingService() const {
    for (const auto& service : context_.trackingServices)
        if (auto logger = std::dynamic_pointer_cast<NotificationLoggerTrackingService>(service)) return logger;
    return nullptr;
}

void AnalyticsManagerImpl::enqueue(Vornic::AnyState previousState, Vornic::AnyState nextState,
                                   Vornic::DispatchablePtr dispatchable) {
    {
        std::lock_guard lock(jobsMutex_);
        jobs_.push_back(Job{std::move(previousState), std::move(nextState), std::move(dispatchable)});
        if (draining_) return; // the pass already armed takes this job too
        draining_ = true;
    }
    // The jobs of a burst of dispatches wait a moment and run in one pass: the
    // analytics thread wakes once for the burst, not once for every dispatch.
    schedulePass();
}

void AnalyticsManagerImpl::schedulePass() {
    queue_.asyncAfter(realNow() + batchDelaySeconds, [self = shared_from_this()] { self->drain(true); });
}

void AnalyticsManagerImpl::drain(bool endsPass) {
    {
        std::lock_guard lock(jobsMutex_);
        if (jobs_.empty()) {
            if (endsPass) draining_ = false;
            return;
        }
        // One batch per pass: jobs queued while it runs wait for the next
        // pass, instead of this one taking them a few at a time as they come
        // (a dispatching thread and a pass taking turns on every job).
        running_.swap(jobs_);
    }
    // Jobs of a burst are mostly of a few action types: the tasks of the last
    // type are kept for the next job instead of being looked up by name again.
    const std::type_info* lastType = nullptr;
    const DispatchableTasks* lastTasks = nullptr;
    const std::size_t count = running_.size();
    constexpr std::size_t ahead = 4;
    for (std::size_t i = 0; i < count; ++i) {
        // The states and action were made on the dispatching thread: ask for
        // those of a later job now, so that fetching them overlaps this one.
        if (i + ahead < count) {
            const Job& later = running_[i + ahead];
            __builtin_prefetch(later.nextState.get());
            __builtin_prefetch(later.dispatchable.get());
        }
        const Job& job = running_[i];
        const Vornic::Dispatchable& action = *job.dispatchable;
        const std::type_info& type = typeid(action);
        if (&type != lastType) {
            lastType = &type;
            lastTasks = tasksFor(action);
        }
        runTrackingTasks(job.previousState, job.nextState, action, lastTasks);
    }
    // Released in one sweep, which only reads the list: its storage goes back
    // to the dispatching thread, whose next jobs are written into it.
    running_.clear(); // keeps its storage for the burst after the next swap
    if (!endsPass) return;
    {
        std::lock_guard lock(jobsMutex_);
        if (jobs_.empty()) {
            draining_ = false;
            return;
        }
    }
    schedulePass(); // for the jobs that came while this pass ran
}

const AnalyticsManagerImpl::DispatchableTasks* AnalyticsManagerImpl::tasksFor(const Vornic::Dispatchable& dispatchable) const {
    auto found = tasks_.dispatchableTasks.find(dispatchable.dispatchableTypeName());
    return found == tasks_.dispatchableTasks.end() ? nullptr : &found->second;
}

void AnalyticsManagerImpl::runTrackingTasks(const Vornic::AnyState& previousState, const Vornic::AnyState& nextState,
                                            const Vornic::Dispatchable& dispatchable) const {
    runTrackingTasks(previousState, nextState, dispatchable, tasksFor(dispatchable));
}

void AnalyticsManagerImpl::runTrackingTasks(const Vornic::AnyState& previousState, const Vornic::AnyState& nextState,
                                            const Vornic::Dispatchable& dispatchable, const DispatchableTasks* tasks) const {
    if (tasks) {
        for (const auto& task : *tasks)
            if (task->shouldExecute(context_, previousState, nextState, dispatchable))
                task->execute(context_, previousState, nextState, dispatchable);
    }
    if (!dispatchable.asStateUpdater()) return;
    for (const auto& task : tasks_.stateChangedTasks)
        if (task->shouldExecute(context_, previousState, nextState))
            task->execute(context_, previousState, nextState, dispatchable);
}

void AnalyticsManagerImpl::waitUntilIdle() const {
    // Runs what is queued now rather than waiting for its pass, on the
    // analytics queue's thread as any pass runs (the caller's thread pays
    // only for the wait). The scheduled pass stays armed: jobs queued after
    // this one wait for it instead of arming one more.
    if (Dispatch::DispatchQueue::current() == queue_)
        Logger::fatal("The analytics manager was waited for from its own jobs", Logger::MivellCategory::analytics);
    Dispatch::DispatchGroup ran;
    queue_.async(ran, [this] { const_cast<AnalyticsManagerImpl*>(this)->drain(false); });
    ran.wait();
}

namespace {

// The analytics manager of one store's dependencies, found on the first
// dispatch and kept: the dependencies and their framework manager live as
// long as the store, so later dispatches skip the casts and the lookups.
class ManagerLookup {
public:
    AnalyticsManagerImpl* manager(const Vornic::AnySideEffectContext& context) {
        if (auto* found = found_.load(std::memory_order_acquire)) return found;
        auto* provider = dynamic_cast<MivellManagerProvider*>(context.anyDependencies().get());
        if (!provider)
            Logger::fatal("The dependencies do not conform to MivellManagerProvider", Logger::MivellCategory::analytics);
        auto* holder = dynamic_cast<AnalyticsManagerHolder*>(provider->mivellManager().get());
        if (!holder) return nullptr;
        auto manager = holder->analyticsManager();
        if (!manager) return nullptr;
        std::lock_guard lock(mutex_);
        if (!kept_) {
            kept_ = std::move(manager);
            found_.store(kept_.get(), std::memory_order_release);
        }
        return kept_.get();
    }

private:
    std::atomic<AnalyticsManagerImpl*> found_{nullptr};
    std::mutex mutex_;
    std::shared_ptr<AnalyticsManagerImpl> kept_;
};

} // namespace

Vornic::Interceptor analyticsInterceptor() {
    return [](const Vornic::AnySideEffectContext& context, Vornic::DispatchStep next) -> Vornic::DispatchStep {
        auto lookup = std::make_shared<ManagerLookup>();
        return [context, lookup, next = std::move(next)](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            Vornic::AnyState previousState = context.getAnyState();
            auto outcome = next(action);
            if (!outcome) return outcome;
            Vornic::AnyState nextState = context.getAnyState();
            auto* manager = lookup->manager(context);
            if (!manager || !manager->isReady()) return outcome;
            manager->enqueue(std::move(previousState), std::move(nextState), action);
            return outcome;
        };
    };
}

} // namespace Mivell
