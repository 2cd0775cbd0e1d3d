/*
 * Carries a review trigger through a chain of dispatched actions to a prompt. ProcessTrigger
 * resets the counts for a new app version, waits for the trigger's time and hands it to
 * HandleTriggerIncrease, which counts it and decides; StartFlow then records the request and
 * dispatches the survey, the native prompt or the review page. State changes only in the updaters,
 * while side effects read copies of it. The waits block their thread until the main queue runs a
 * block, so with the live scheduler these actions must not themselves run on the main queue.
 */
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"

#include "Mivell/Sources/Common/Presentation/OpenURL.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/ForceUpdater/ForceUpdater.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Oclund/Sources/Scheduler/DispatchQueueScheduler.hpp"
#include "Platform/StoreKit/SKStoreReviewController.hpp"
#include "Varnet/Sources/Varnet.hpp"

#include <cmath>

namespace Mivell {

using Models::Review::TriggerType;

// The first trigger of a batch creates its promise and gets true, which makes that caller the one
// to run the timer and settle the promise. Later callers get the same promise and false: three
// adds in a row give true, false, false. One lock covers both fields, so a trigger cannot join a
// batch that has just been taken.
bool PendingReviewTriggers::add(TriggerType trigger, Promises::Promise<void>& batchDone) {
    std::lock_guard lock(mutex_);
    triggers_.push_back(trigger);
    const bool opened = !done_.has_value();
    if (opened) done_.emplace();
    batchDone = *done_;
    return opened;
}

// Empties the list and closes the batch in one step, so the next trigger added opens a new batch
// with its own promise. When no batch is open, the caller's promise is left as it was.
std::vector<TriggerType> PendingReviewTriggers::take(Promises::Promise<void>& batchDone) {
    std::lock_guard lock(mutex_);
    std::vector<TriggerType> batch;
    batch.swap(triggers_);
    if (done_) batchDone = *done_;
    done_.reset();
    return batch;
}

std::size_t PendingReviewTriggers::count() const {
    std::lock_guard lock(mutex_);
    return triggers_.size();
}

namespace Review {
namespace {

// A copy of the review slice: the reading it comes from ends here.
ReviewState readReview(const MivellSideEffectContext& context) {
    const auto state = context.getAnyStateWithMivell()();
    return state->anyMivell().review();
}

// The app's action of `type`, made fresh and dispatched, or false when the
// app configured none.
bool dispatchConfigured(const MivellSideEffectContext& context, const std::optional<Vornic::DispatchableType>& type) {
    if (!type) return false;
    context.dispatch(type->makeOnStart());
    return true;
}

// Settles when the main queue runs the scheduled block, or fails when the
// scheduler drops it unrun (it went away), so that no thread waits for ever.
Promises::Promise<void> dueOnMainQueue(const std::shared_ptr<Oclund::Scheduler>& scheduler, double seconds) {
    // The destructor also runs after the block has fulfilled the promise, so this relies on a
    // settled promise ignoring the later rejection.
    struct Due {
        Promises::Promise<void> promise;
        ~Due() { promise.reject(Foundation::Error("Mivell.Review", 1, "The review trigger's timer was dropped")); }
    };
    auto due = std::make_shared<Due>();
    Promises::Promise<void> promise = due->promise;
    // Once this function returns, the scheduled block alone keeps Due alive, so dropping the block
    // destroys it and fails the promise.
    auto fire = [due] { due->promise.fulfill(); };
    if (seconds > 0) {
        scheduler->schedule(Dispatch::DispatchTimeInterval::fromSeconds(seconds), std::move(fire));
    } else {
        scheduler->schedule(std::move(fire));
    }
    return promise;
}

struct LiveParts {
    std::function<double()> draw = systemDraw();
    std::shared_ptr<Oclund::Scheduler> mainScheduler =
        std::make_shared<Oclund::DispatchQueueScheduler>(Dispatch::DispatchQueue::main());
    std::shared_ptr<PendingReviewTriggers> pending = std::make_shared<PendingReviewTriggers>();
};

// Made once, on first use, and kept for the whole process. Because services() builds a new
// ReviewServices on each call, this is what lets separate actions meet in the same pending batch
// and share one random generator.
const LiveParts& liveParts() {
    static const LiveParts parts;
    return parts;
}

} // namespace

// Dropping 11 of the 64 bits leaves 53, which a double holds exactly. The result is at least 0 and
// below 1: an output of 2^63 becomes 2^52 and gives 0.5, and the largest gives 1 - 2^-53.
double drawFrom(std::mt19937_64& generator) { return static_cast<double>(generator() >> 11) * 0x1.0p-53; }

std::function<double()> systemDraw() {
    // Shared rather than captured by value: copies of the returned function then continue one
    // sequence instead of repeating each other's numbers. The mutex is shared for the same reason,
    // since each draw changes the generator.
    auto generator = std::make_shared<std::mt19937_64>(std::random_device{}());
    auto mutex = std::make_shared<std::mutex>();
    return [generator, mutex] {
        std::lock_guard lock(*mutex);
        return drawFrom(*generator);
    };
}

void requestNativeReviewPrompt() { StoreKit::SKStoreReviewController::requestReview(); }

std::shared_ptr<const ReviewServices> services(const MivellSideEffectContext& context) {
    auto manager = context.managerProvider().mivellManager();
    // A manager that supplies its own services takes precedence over the live parts below.
    if (auto provider = std::dynamic_pointer_cast<const ReviewServicesProvider>(manager)) return provider->reviewServices();
    auto internal = std::dynamic_pointer_cast<InternalMivellManager>(manager);
    if (!internal) Logger::fatal("Something went wrong... MivellManager is not an InternalMivellManager", Logger::MivellCategory::review);
    const MivellDependencies& dependencies = internal->dependencies();
    const AnyMivellConfigurations& configurations = internal->configurations();
    auto made = std::make_shared<ReviewServices>();
    auto varnet = dependencies.varnet();
    made->appVersion = [varnet] { return varnet->appVersion(); };
    made->now = dependencies.now();
    made->configurations = configurations.reviewConfigurations();
    made->appStoreID = configurations.baseMivellConfigurations().appStoreID;
    const LiveParts& parts = liveParts();
    made->draw = parts.draw;
    made->mainScheduler = parts.mainScheduler;
    made->requestNativeReview = requestNativeReviewPrompt;
    made->pending = parts.pending;
    return made;
}

Foundation::URL writeReviewURL(const std::string& appStoreID) {
    return storePageURL(appStoreID, std::string("?mt=8&uo=4&action=write-review"));
}

void AnswerSurvey::updateState(InternalMivellState& state) const {
    Logger::log("User answered " + std::string(toString(answer)), Logger::MivellCategory::review);
    state.review().userPreference = answer;
}

void IncreaseTriggerCount::updateState(InternalMivellState& state) const {
    if (type == TriggerType::hard) {
        ++state.review().hardTriggerCount;
    } else {
        ++state.review().softTriggerCount;
    }
}

void SetBypassTriggerCount::updateState(InternalMivellState& state) const { state.review().shouldBypassTriggerCount = true; }

// Starts the counting over for the new version. The survey answer, the last reviewed version and
// the last request date stay as they are.
void RefreshStateForNewVersion::updateState(InternalMivellState& state) const {
    auto& review = state.review();
    review.hardTriggerCount = 0;
    review.softTriggerCount = 0;
    review.requestsCountInCurrentVersion = 0;
    review.lastAppVersion = version;
    review.shouldBypassTriggerCount = false;
}

void UpdateStateAfterRequestShown::updateState(InternalMivellState& state) const {
    auto& review = state.review();
    ++review.requestsCountInCurrentVersion;
    review.lastAppVersion = currentAppVersion;
    review.lastRequestDate = currentDate;
    // The bypass that a postponed decision has set is used up by this request.
    review.shouldBypassTriggerCount = false;
}

// Takes the version from the state, not from the bundle, so the version must have been recorded
// before, as StartFlow does through UpdateStateAfterRequestShown.
void UpdateLastReviewedVersion::updateState(InternalMivellState& state) const {
    state.review().lastReviewedVersion = state.review().lastAppVersion;
}

// An undelayed trigger is handled alone. Delayed ones are gathered in a batch whose time is set by
// the trigger that opened it: with 3 s at time 0 and 10 s at time 1, both are handled at about 3.
// Each action ends only when its trigger's batch has been handled or has failed.
tl::expected<void, Foundation::Error> ProcessTrigger::sideEffect(const MivellSideEffectContext& context) const {
    const double seconds = delay.value_or(0);
    Logger::log("Processing trigger " + std::string(Models::Review::toString(trigger)) + " with delay " +
                    std::to_string(seconds),
                Logger::MivellCategory::review);
    // Comes before any counting; otherwise the trigger would be added to the previous version's
    // counts and then wiped with them.
    if (auto refreshed = context.dispatch(RefreshStateIfNewVersion()).wait(); !refreshed) return refreshed;

    // An undelayed trigger is still handled on the main queue, after this
    // action has started.
    const bool postponed = std::isfinite(seconds) && seconds > 0;
    if (!postponed) {
        // Nothing here holds the scheduler while waiting: should it go away, the wait ends.
        const auto due = dueOnMainQueue(services(context)->mainScheduler, 0);
        if (auto waited = due.wait(); !waited) return waited;
        auto handled = context.dispatch(HandleTriggerIncrease(trigger)).wait();
        if (!handled) return tl::unexpected(std::move(handled.error()));
        return {};
    }

    const auto pending = services(context)->pending;
    Promises::Promise<void> batchDone;
    // Another action owns this batch's timer, so this one only waits for and passes on that
    // outcome.
    if (!pending->add(trigger, batchDone)) return batchDone.wait();
    const auto due = dueOnMainQueue(services(context)->mainScheduler, seconds);
    if (auto waited = due.wait(); !waited) {
        // Closes the batch although its triggers are dropped, so that a later trigger can open a
        // new one; the rejection then releases the actions waiting on it.
        pending->take(batchDone);
        batchDone.reject(waited.error());
        return waited;
    }
    // Taken before the handling starts, so triggers that arrive meanwhile form the next batch.
    const auto batch = pending->take(batchDone);
    bool started = false;
    for (auto each : batch) {
        // Once one trigger has started a flow, the rest are still counted but may not start
        // another. If the second of three starts it, the third is handled with false.
        auto handled = context.dispatch(HandleTriggerIncrease(each, !started)).wait();
        if (!handled) {
            // Rejects before the error is moved out on the next line, and so passes the waiting
            // actions the intact error. The triggers after the failed one are not handled.
            batchDone.reject(handled.error());
            return tl::unexpected(std::move(handled.error()));
        }
        started = started || *handled;
    }
    batchDone.fulfill();
    return {};
}

tl::expected<void, Foundation::Error> RefreshStateIfNewVersion::sideEffect(const MivellSideEffectContext& context) const {
    const auto version = services(context)->appVersion();
    if (!version) Logger::fatal("The bundle reports no app version", Logger::MivellCategory::review);
    // With the version unchanged, the counts carry on from where they were.
    if (readReview(context).lastAppVersion == version) return {};
    return context.dispatch(RefreshStateForNewVersion(*version)).wait();
}

tl::expected<bool, Foundation::Error> HandleTriggerIncrease::sideEffect(const MivellSideEffectContext& context) const {
    // Waited for, so that the state read below, and thus the decision, includes this trigger.
    if (auto counted = context.dispatch(IncreaseTriggerCount(trigger)).wait(); !counted)
        return tl::unexpected(std::move(counted.error()));
    auto services = Review::services(context);
    const ReviewState state = readReview(context);
    const Decision decision = decide(state, trigger, services->appVersion(), services->now(), services->draw());
    switch (decision) {
    case Decision::none: return false;
    // The bypass flag stays set until a request is shown or a new version resets the state. No
    // flow has started, so a later trigger of the batch may still start one.
    case Decision::postpone: {
        auto postponed = context.dispatch(SetBypassTriggerCount()).wait();
        if (!postponed) return tl::unexpected(std::move(postponed.error()));
        return false;
    }
    case Decision::startFlow:
    case Decision::startNativeFlow: {
        // The trigger has already been counted above; only the flow is held back.
        if (!mayStartFlow) return false;
        // Waited for, so that the next trigger already sees this request.
        auto started = context.dispatch(StartFlow(decision == Decision::startNativeFlow)).wait();
        if (!started) return tl::unexpected(std::move(started.error()));
        return true;
    }
    }
    return false;
}

tl::expected<void, Foundation::Error> StartFlow::sideEffect(const MivellSideEffectContext& context) const {
    auto services = Review::services(context);
    // Read before the update below, which changes neither the configuration nor the survey answer,
    // so the copy still holds for the choice that follows.
    const ReviewState state = readReview(context);
    // Recorded before anything is shown: if this fails, no prompt appears without having been
    // counted.
    if (auto shown = context.dispatch(UpdateStateAfterRequestShown(services->appVersion(), services->now())).wait(); !shown)
        return shown;
    const bool skipSurvey = state._configuration.isPresent() && state._configuration->shouldSkipSurvey;
    // The survey comes first while no answer is stored, even when a native prompt was asked for.
    // Without a configuration it is not skipped.
    if (!skipSurvey && state.userPreference == ReviewState::UserPreference::noPreference) {
        context.dispatch(TriggerShowSurvey());
    } else if (shouldShowNativePrompt) {
        context.dispatch(TriggerShowNativeReview());
    } else {
        context.dispatch(TriggerShowReview());
    }
    return {};
}

tl::expected<void, Foundation::Error> TriggerShowSurvey::sideEffect(const MivellSideEffectContext& context) const {
    // The survey has no built-in replacement: when the app configured none, nothing is shown and
    // the action still succeeds.
    dispatchConfigured(context, services(context)->configurations.showSurveyDispatchable);
    return {};
}

tl::expected<void, Foundation::Error> TriggerShowReview::sideEffect(const MivellSideEffectContext& context) const {
    // The app's own action replaces the built-in one entirely, so UpdateLastReviewedVersion is
    // dispatched from here only on the fallback path, through OpenAppStoreReview.
    if (!dispatchConfigured(context, services(context)->configurations.showReviewDispatchable))
        context.dispatch(OpenAppStoreReview());
    return {};
}

tl::expected<void, Foundation::Error> TriggerShowNativeReview::sideEffect(const MivellSideEffectContext& context) const {
    if (!dispatchConfigured(context, services(context)->configurations.showNativeReviewDispatchable))
        context.dispatch(OpenStoreKitReview());
    return {};
}

tl::expected<void, Foundation::Error> OpenAppStoreReview::sideEffect(const MivellSideEffectContext& context) const {
    // Waited for, so the page opens only once the version is marked as reviewed. The mark means
    // that the page was requested, not that a review was written.
    if (auto reviewed = context.dispatch(UpdateLastReviewedVersion()).wait(); !reviewed) return reviewed;
    context.dispatch(OpenURL(writeReviewURL(services(context)->appStoreID)));
    return {};
}

tl::expected<void, Foundation::Error> OpenStoreKitReview::sideEffect(const MivellSideEffectContext& context) const {
    if (auto reviewed = context.dispatch(UpdateLastReviewedVersion()).wait(); !reviewed) return reviewed;
    // Called directly, with no result to report, so success here does not tell whether a prompt
    // appeared.
    services(context)->requestNativeReview();
    return {};
}

} // namespace Review
} // namespace Mivell
