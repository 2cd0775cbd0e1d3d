/*
 * Counts review triggers, has the policy decide each one and starts the survey or a review prompt.
 * A trigger first brings the state up to the current app version, then goes to the scheduler at
 * once or through a batch of delayed triggers; there it is counted and decided. The review slice
 * is reached through the environment's functions, while the batch is the flow's own state, guarded
 * by the mutex.
 */
#include "Mivell/Sources/Components/Review/ReviewFlow.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"

#include <cmath>

namespace Mivell {
namespace Review {

Foundation::URL writeReviewURL(const std::string& storeHost, const std::string& appStoreID) {
    auto url = Foundation::URL::string("itms-apps://" + storeHost + "/us/app/pages/id" + appStoreID +
                                       "?mt=8&uo=4&action=write-review");
    if (!url) Logger::fatal("Cannot create URL from template", Logger::MivellCategory::review);
    return *url;
}

double drawFrom(std::mt19937_64& generator) {
    // The shift keeps the top 53 of 64 bits, as many as a double holds exactly. The largest result
    // is (2^53 - 1) / 2^53, so 1 is never returned.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

} // namespace Review

using Models::Review::TriggerType;

ReviewFlow::ReviewFlow(ReviewEnvironment environment) : env_(std::move(environment)) {}

void ReviewFlow::processTrigger(TriggerType trigger, std::optional<double> delay) {
    const double seconds = delay.value_or(0);
    Logger::log("Processing trigger " + std::string(Models::Review::toString(trigger)) + " with delay " +
                    std::to_string(seconds),
                Logger::MivellCategory::review);
    refreshStateIfNewVersion();
    // Zero, negative, infinite and NaN delays skip the batch and are scheduled without a timer.
    const bool postponed = std::isfinite(seconds) && seconds > 0;
    if (!postponed) {
        env_.scheduler->schedule([this, trigger] { handleTriggerIncrease(trigger, true); });
        return;
    }
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(trigger);
        // The trigger that finds the batch empty sets the timer for all that join: after one of 5
        // seconds, a trigger with 1 second still waits for the first timer.
        if (pending_.size() > 1) return;
    }
    env_.scheduler->schedule(Dispatch::DispatchTimeInterval::fromSeconds(seconds), [this] { firePending(); });
}

std::size_t ReviewFlow::pendingTriggerCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

void ReviewFlow::firePending() {
    std::vector<TriggerType> batch;
    {
        std::lock_guard lock(mutex_);
        // The swap empties pending_ under the lock, so the next delayed trigger sets a new timer,
        // and the lock is free again while the batch is handled.
        batch.swap(pending_);
    }
    bool started = false;
    // The call stands left of ||, so later triggers are still counted once a flow has started; the
    // other way round they would be skipped.
    for (auto trigger : batch) started = handleTriggerIncrease(trigger, !started) || started;
}

void ReviewFlow::refreshStateIfNewVersion() {
    const auto version = env_.appVersion();
    if (!version) Logger::fatal("The bundle reports no app version", Logger::MivellCategory::review);
    // An absent lastAppVersion differs from any reported version, so a fresh state is stamped here
    // too.
    if (env_.readState().lastAppVersion == version) return;
    env_.updateState([&](ReviewState& state) {
        state.hardTriggerCount = 0;
        state.softTriggerCount = 0;
        state.requestsCountInCurrentVersion = 0;
        state.lastAppVersion = *version;
        state.shouldBypassTriggerCount = false;
    });
}

bool ReviewFlow::handleTriggerIncrease(TriggerType trigger, bool mayStartFlow) {
    env_.updateState([&](ReviewState& state) {
        if (trigger == TriggerType::hard) ++state.hardTriggerCount;
        else ++state.softTriggerCount;
    });
    // Read after the update, because the policy expects a count that includes this trigger.
    const auto state = env_.readState();
    switch (Review::decide(state, trigger, env_.appVersion(), env_.now(), env_.draw())) {
    case Review::Decision::none: return false;
    case Review::Decision::postpone:
        env_.updateState([](ReviewState& s) { s.shouldBypassTriggerCount = true; });
        return false;
    case Review::Decision::startFlow:
        if (mayStartFlow) startFlow(false);
        return true;
    case Review::Decision::startNativeFlow:
        if (mayStartFlow) startFlow(true);
        return true;
    }
    return false;
}

void ReviewFlow::startFlow(bool shouldShowNativePrompt) {
    const auto state = env_.readState();
    const auto version = env_.appVersion();
    const auto now = env_.now();
    // Recorded before anything is shown, so the request uses up one of the version's requests even
    // when the app has no survey.
    env_.updateState([&](ReviewState& s) {
        ++s.requestsCountInCurrentVersion;
        s.lastAppVersion = version;
        s.lastRequestDate = now;
        s.shouldBypassTriggerCount = false;
    });
    const bool skipSurvey = state._configuration.isPresent() && state._configuration->shouldSkipSurvey;
    // A user without a preference gets the survey first, even when the draw chose the native
    // prompt.
    if (!skipSurvey && state.userPreference == ReviewState::UserPreference::noPreference) {
        env_.showSurvey();
    } else if (shouldShowNativePrompt) {
        if (!env_.showNativeReview()) openStoreKitReview();
    } else {
        if (!env_.showReview()) openAppStoreReview();
    }
}

void ReviewFlow::answerSurvey(Models::Review::UserReviewPreference answer) {
    Logger::log("User answered " + std::string(toString(answer)), Logger::MivellCategory::review);
    env_.updateState([answer](ReviewState& state) { state.userPreference = answer; });
}

void ReviewFlow::openAppStoreReview() {
    // Opening the page is enough to mark the version as reviewed; decide then answers none until
    // the app version differs.
    env_.updateState([](ReviewState& state) { state.lastReviewedVersion = state.lastAppVersion; });
    env_.openURL(Review::writeReviewURL(env_.storeHost, env_.appStoreID));
}

void ReviewFlow::openStoreKitReview() {
    env_.updateState([](ReviewState& state) { state.lastReviewedVersion = state.lastAppVersion; });
    env_.requestNativeReview();
}

} // namespace Mivell
