#pragma once

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Asking the user about the app: the coach's question with its survey of
// reasons, the coach's review popup and the system's rating prompt.
namespace ReviewFlowLogic {

inline constexpr const char* errorDomain = "ReviewFlowLogic";
enum ErrorCode { notSetUp = 1 };

// Seconds between two checks while a class or its details are on screen.
inline constexpr double postponement = 10.0;

enum class NegativeFeedbackReason { expensive, bugs, features, complicated, ugly };
inline constexpr std::array<NegativeFeedbackReason, 5> allNegativeFeedbackReasons{
    NegativeFeedbackReason::expensive, NegativeFeedbackReason::bugs, NegativeFeedbackReason::features,
    NegativeFeedbackReason::complicated, NegativeFeedbackReason::ugly};
// "expensive", "bugs", "features", "complicated", "ugly".
std::string_view rawValue(NegativeFeedbackReason reason);
std::optional<NegativeFeedbackReason> negativeFeedbackReasonFromRawValue(std::string_view text);
// What the survey shows for the reason.
std::string localizedText(NegativeFeedbackReason reason);

enum class Step { questionShown = 0, liked = 1, disliked = 2, surveyAnswerSent = 3 };
std::optional<Step> stepFromRawValue(long long rawValue);

// The review screen's navigation context.
struct Context {
    Step step = Step::questionShown;
    std::vector<NegativeFeedbackReason> negativeFeedbackReasons;
    friend bool operator==(const Context&, const Context&) = default;
};

// The checks waiting on the main queue, at most one per action.
class PendingChecks {
public:
    // True when no check of `action` was waiting; it is then marked as waiting.
    bool reserve(const std::string& action);
    void release(const std::string& action);

private:
    std::mutex mutex_;
    std::set<std::string> waiting_;
};

// What the review actions need besides the store.
struct Dependencies {
    // The route ids on screen; none: the navigator of the store's dependencies.
    std::function<std::vector<std::string>()> currentRoutableIdentifiers;
    // The framework's review operations.
    std::function<void(Mivell::Models::Review::UserReviewPreference)> answerSurvey;
    std::function<void()> openStoreKitReview;
    // The analytics actions of the survey and of the native prompt.
    std::function<Vornic::DispatchablePtr()> trackSurveyDisplayed;
    std::function<Vornic::DispatchablePtr()> trackAppleRatingPromptDisplayed;
    // A uniformly drawn index in 0 ..< count.
    std::function<std::size_t(std::size_t count)> randomIndex;
    // Runs `work` on the main queue `seconds` from now.
    std::function<void(double seconds, std::function<void()> work)> runOnMainAfter;
    std::shared_ptr<PendingChecks> pendingChecks = std::make_shared<PendingChecks>();

    // The system's random source and the main queue; the review operations
    // and the tracking are the app's to set.
    static Dependencies live();
};

struct DependenciesProvider {
    virtual ~DependenciesProvider() = default;
    virtual const Dependencies& reviewFlowDependencies() const = 0;
};

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context);

// The five reasons in an order drawn uniformly with `randomIndex`.
std::vector<NegativeFeedbackReason> shuffledReasons(const std::function<std::size_t(std::size_t)>& randomIndex);

// The three ways the framework asks (it makes them fresh from their types);
// while a class or its details are on screen each checks again 10 seconds
// later instead, with one check waiting at a time.
struct ShowReviewQuestionIfPossible final : Vornic::ReturningSideEffect<void>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ShowDirectPrompt final : Vornic::ReturningSideEffect<void>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ShowNativeDirectPrompt final : Vornic::ReturningSideEffect<void>, Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The coach's popup asking for a store review.
struct ShowLeaveReview final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct ExpressPreference final : Vornic::ReturningSideEffect<void> {
    explicit ExpressPreference(Mivell::Models::Review::UserReviewPreference preference) : preference(preference) {}
    Mivell::Models::Review::UserReviewPreference preference;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct SendFeedback final : Vornic::ReturningSideEffect<void> {
    explicit SendFeedback(std::vector<NegativeFeedbackReason> reasons) : reasons(std::move(reasons)) {}
    std::vector<NegativeFeedbackReason> reasons;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct HideView final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct GoToReviewStep final : Vornic::ReturningSideEffect<void> {
    explicit GoToReviewStep(Context navigationContext) : navigationContext(std::move(navigationContext)) {}
    Context navigationContext;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace ReviewFlowLogic
