#pragma once

#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Mivell {

// What the review flow reads and reaches: the review slice, the bundle's app
// version, the clock, the random source, the main-queue scheduler of a
// trigger's delay, the app's own actions and the store.
struct ReviewEnvironment {
    std::function<ReviewState()> readState;
    std::function<void(const std::function<void(ReviewState&)>&)> updateState;
    std::function<std::optional<std::string>()> appVersion;
    std::function<Foundation::Date()> now;
    // A number drawn uniformly from [0, 1).
    std::function<double()> draw;
    std::shared_ptr<Oclund::Scheduler> scheduler;
    // The app's survey, its own review prompt and its native-prompt action;
    // each answers false when the app configured none (the flow then falls
    // back: nothing for the survey, the store page, the native prompt).
    std::function<bool()> showSurvey;
    std::function<bool()> showReview;
    std::function<bool()> showNativeReview;
    std::function<void(const Foundation::URL&)> openURL;
    std::function<void()> requestNativeReview;  // the platform's native prompt
    std::string appStoreID;
    std::string storeHost;
};

namespace Review {

// The store's write-a-review address of the app; stops the program with
// "Cannot create URL from template" when the parts form no address.
Foundation::URL writeReviewURL(const std::string& storeHost, const std::string& appStoreID);

// 53 random bits scaled into [0, 1).
double drawFrom(std::mt19937_64& generator);

} // namespace Review

// The review triggers and the flow they start.
class ReviewFlow {
public:
    explicit ReviewFlow(ReviewEnvironment environment);

    // Resets the counters when the app version changed, then counts and
    // decides the trigger after `delay` seconds on the scheduler. Delayed
    // triggers that arrive while one is pending join it: they are counted
    // when it fires, and that batch starts at most one flow.
    void processTrigger(Models::Review::TriggerType trigger, std::optional<double> delay = std::nullopt);

    void answerSurvey(Models::Review::UserReviewPreference answer);
    void openAppStoreReview();
    void openStoreKitReview();

    // How many delayed triggers wait for their timer.
    std::size_t pendingTriggerCount() const;

private:
    void refreshStateIfNewVersion();
    // Counts and decides; true when it started a flow.
    bool handleTriggerIncrease(Models::Review::TriggerType trigger, bool mayStartFlow);
    void startFlow(bool shouldShowNativePrompt);
    void firePending();

    ReviewEnvironment env_;
    mutable std::mutex mutex_;
    std::vector<Models::Review::TriggerType> pending_;
};

} // namespace Mivell
