#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"
#include "Oclund/Sources/Scheduler/Scheduler.hpp"
#include "Platform/Promises/Promise.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace Mivell {

// Delayed triggers waiting for their timer. Triggers that arrive while one
// timer runs join its batch: the batch is counted when the timer fires and
// starts at most one flow.
class PendingReviewTriggers {
public:
    // Adds the trigger; true when it opened a new batch (its caller then runs
    // the timer and the batch), false when it joined the waiting one.
    bool add(Models::Review::TriggerType trigger, Promises::Promise<void>& batchDone);
    // Takes the waiting batch and its completion; a later trigger opens a new one.
    std::vector<Models::Review::TriggerType> take(Promises::Promise<void>& batchDone);
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<Models::Review::TriggerType> triggers_;
    std::optional<Promises::Promise<void>> done_;
};

// What the review actions read besides the review slice: the bundle's app
// version, the clock, the app's review actions and store identifier, the
// draw, the main queue of the trigger delays and the platform's prompt.
struct ReviewServices {
    std::function<std::optional<std::string>()> appVersion;
    std::function<Foundation::Date()> now;
    ReviewConfigurations configurations;
    std::string appStoreID;
    // A number drawn uniformly from [0, 1).
    std::function<double()> draw;
    std::shared_ptr<Oclund::Scheduler> mainScheduler;
    std::function<void()> requestNativeReview;
    std::shared_ptr<PendingReviewTriggers> pending = std::make_shared<PendingReviewTriggers>();
};

// A framework manager that brings its own review services (tests, tools);
// any other manager gives the live ones built from its configuration and
// dependencies.
class ReviewServicesProvider {
public:
    virtual ~ReviewServicesProvider() = default;
    virtual std::shared_ptr<const ReviewServices> reviewServices() const = 0;
};

namespace Review {

// 53 random bits scaled into [0, 1).
double drawFrom(std::mt19937_64& generator);
// A random source seeded from the system, shared by the process.
std::function<double()> systemDraw();
// The platform's native review prompt.
void requestNativeReviewPrompt();

std::shared_ptr<const ReviewServices> services(const MivellSideEffectContext& context);

// The store's write-a-review address of the app.
Foundation::URL writeReviewURL(const std::string& appStoreID);

// State updaters of the review slice.
struct AnswerSurvey final : MivellStateUpdater {
    explicit AnswerSurvey(Models::Review::UserReviewPreference answer) : answer(answer) {}
    Models::Review::UserReviewPreference answer;
    void updateState(InternalMivellState& state) const override;
};
struct IncreaseTriggerCount final : MivellStateUpdater {
    explicit IncreaseTriggerCount(Models::Review::TriggerType type) : type(type) {}
    Models::Review::TriggerType type;
    void updateState(InternalMivellState& state) const override;
};
struct SetBypassTriggerCount final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};
struct RefreshStateForNewVersion final : MivellStateUpdater {
    explicit RefreshStateForNewVersion(std::string version) : version(std::move(version)) {}
    std::string version;
    void updateState(InternalMivellState& state) const override;
};
struct UpdateStateAfterRequestShown final : MivellStateUpdater {
    UpdateStateAfterRequestShown(std::optional<std::string> currentAppVersion, Foundation::Date currentDate)
        : currentAppVersion(std::move(currentAppVersion)), currentDate(currentDate) {}
    std::optional<std::string> currentAppVersion;
    Foundation::Date currentDate;
    void updateState(InternalMivellState& state) const override;
};
struct UpdateLastReviewedVersion final : MivellStateUpdater {
    void updateState(InternalMivellState& state) const override;
};

// The entry point: resets the counters when the app version changed, then
// counts and decides the trigger after `delay` seconds on the main queue, and
// finishes when that is done.
struct ProcessTrigger final : MivellSideEffect<void> {
    ProcessTrigger(Models::Review::TriggerType trigger, std::optional<double> delay = std::nullopt)
        : trigger(trigger), delay(delay) {}
    Models::Review::TriggerType trigger;
    std::optional<double> delay;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Stops the program when the bundle reports no app version.
struct RefreshStateIfNewVersion final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Counts the trigger, then asks when the policy says so. Yields whether it
// started a flow; `mayStartFlow` false only counts and postpones (a batch of
// delayed triggers asks once).
struct HandleTriggerIncrease final : MivellSideEffect<bool> {
    explicit HandleTriggerIncrease(Models::Review::TriggerType trigger, bool mayStartFlow = true)
        : trigger(trigger), mayStartFlow(mayStartFlow) {}
    Models::Review::TriggerType trigger;
    bool mayStartFlow;
    tl::expected<bool, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// Records the request as shown, then shows the survey, the app's prompt or
// the native prompt (none of them waited for).
struct StartFlow final : MivellSideEffect<void> {
    explicit StartFlow(bool shouldShowNativePrompt) : shouldShowNativePrompt(shouldShowNativePrompt) {}
    bool shouldShowNativePrompt;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The app's survey; nothing when the app has none.
struct TriggerShowSurvey final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// The app's own prompt, else the store's write-a-review page.
struct TriggerShowReview final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// The app's native-prompt action, else the platform's prompt.
struct TriggerShowNativeReview final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct OpenAppStoreReview final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
struct OpenStoreKitReview final : MivellSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};
// Recorded by analytics; nothing else happens.
struct AnswerFeedback final : MivellSideEffect<void> {
    explicit AnswerFeedback(std::string feedback) : feedback(std::move(feedback)) {}
    std::string feedback;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext&) const override { return {}; }
};

} // namespace Review
} // namespace Mivell
