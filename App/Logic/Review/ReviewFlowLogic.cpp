/*
 * Leads the user from a prompt about the app to a survey answer or a store review. The three
 * prompt actions first go through postponed, which holds them back at a bad moment and later
 * dispatches a new action of the same type. The survey advances through GoToReviewStep, which
 * shows the review route with a new Context, so the current step travels in the navigation context
 * and not in the app state. Outside operations come from Dependencies, and a missing one that an
 * action cannot do without is reported as notSetUp.
 */
#include "App/Logic/Review/ReviewFlowLogic.hpp"

#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "App/Resources/Localizable.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchTime.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <algorithm>
#include <random>
#include <typeinfo>

namespace ReviewFlowLogic {

namespace {

using Preference = Mivell::Models::Review::UserReviewPreference;

// Indexed by the enumerator's value, so the order must match NegativeFeedbackReason: bugs has the
// value 1 and reads the second text.
constexpr std::array<std::string_view, 5> reasonTexts{"expensive", "bugs", "features", "complicated", "ugly"};

using LogicSupport::waitFor;

Foundation::Error notSetUpError(const char* what) {
    return Foundation::Error(errorDomain, notSetUp, std::string(what) + " is not set up");
}

// A function set in the dependencies wins over the navigator. With neither, the list is empty,
// which postponed takes as nothing in the way, so the prompt goes ahead.
std::vector<std::string> screensOnDisplay(const Vornic::AnySideEffectContext& context) {
    const auto& deps = dependencies(context);
    if (deps.currentRoutableIdentifiers) return deps.currentRoutableIdentifiers();
    if (auto provider = std::dynamic_pointer_cast<Sardel::NavigationProvider>(context.anyDependencies()))
        if (auto navigator = provider->navigator()) return navigator->currentRoutableIdentifiers();
    return {};
}

// True when the action must wait: a class or its details are on screen. A new
// check of the same action is then planned 10 seconds later on the main
// queue, unless one is planned already.
template <class Action>
tl::expected<bool, Foundation::Error> postponed(const Vornic::AnySideEffectContext& context) {
    const auto screens = screensOnDisplay(context);
    const bool busy = std::any_of(screens.begin(), screens.end(), [](const std::string& id) {
        return id == toString(Screen::live) || id == toString(Screen::classDetails);
    });
    if (!busy) return false;
    const auto& deps = dependencies(context);
    // The scheduler is needed only when the action has to wait, so its absence goes unreported
    // while the screen is free.
    if (!deps.runOnMainAfter) return tl::unexpected(notSetUpError("The main-queue scheduler"));
    // The delayed work holds its own shared pointer, so the set of waiting checks lives until that
    // work has run.
    auto pending = deps.pendingChecks;
    // Keyed by type: the three prompts wait independently, while two requests for the same prompt
    // share one entry.
    const std::string key = typeid(Action).name();
    // A check is already waiting and stands for this request too, so the caller is told to wait
    // and nothing more is planned.
    if (!pending->reserve(key)) return true;
    deps.runOnMainAfter(postponement, [context, pending, key] {
        // Released before the dispatch because the new action comes through postponed again. If
        // the screen is still busy it must be able to reserve the key; finding it taken, it would
        // plan nothing and the prompt would be lost.
        pending->release(key);
        context.dispatch(Action());
    });
    return true;
}

} // namespace

std::string_view rawValue(NegativeFeedbackReason reason) { return reasonTexts[static_cast<std::size_t>(reason)]; }

std::optional<NegativeFeedbackReason> negativeFeedbackReasonFromRawValue(std::string_view text) {
    // Compares through rawValue, so both directions use the one table. The match is exact and
    // case-sensitive: "bugs" is found, "Bugs" gives none.
    for (auto reason : allNegativeFeedbackReasons)
        if (rawValue(reason) == text) return reason;
    return std::nullopt;
}

std::string localizedText(NegativeFeedbackReason reason) {
    switch (reason) {
    case NegativeFeedbackReason::expensive: return Localizable::ReviewFlow::tooExpensive();
    case NegativeFeedbackReason::bugs: return Localizable::ReviewFlow::bugs();
    case NegativeFeedbackReason::features: return Localizable::ReviewFlow::features();
    case NegativeFeedbackReason::complicated: return Localizable::ReviewFlow::complicated();
    case NegativeFeedbackReason::ugly: return Localizable::ReviewFlow::ugly();
    }
    return {};
}

std::optional<Step> stepFromRawValue(long long rawValue) {
    // The upper bound is the value of the last step, surveyAnswerSent, and has to grow with the
    // enum.
    if (rawValue < 0 || rawValue > 3) return std::nullopt;
    return static_cast<Step>(rawValue);
}

bool PendingChecks::reserve(const std::string& action) {
    std::lock_guard lock(mutex_);
    // insert reports false when the name is already present, so testing and marking happen as one
    // step under the lock.
    return waiting_.insert(action).second;
}

void PendingChecks::release(const std::string& action) {
    std::lock_guard lock(mutex_);
    waiting_.erase(action);
}

Dependencies Dependencies::live() {
    Dependencies dependencies;
    // The generator is shared by all callers and is not thread-safe, hence the mutex. The count
    // must be at least 1, since count - 1 wraps around at 0; shuffledReasons asks for 5 down to 2.
    dependencies.randomIndex = [](std::size_t count) {
        static std::mutex mutex;
        static std::mt19937_64 generator{std::random_device{}()};
        std::lock_guard lock(mutex);
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
    };
    // The delay is measured on the main queue's own clock.
    dependencies.runOnMainAfter = [](double seconds, std::function<void()> work) {
        // The delay starts when the main queue reaches this block, so a busy queue adds to the
        // time since the call.
        Dispatch::DispatchQueue::main().async([seconds, work = std::move(work)] {
            Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + seconds, work);
        });
    };
    return dependencies;
}

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context) {
    // The provider's object is returned by reference and must outlive its use. The fallback is
    // built once and shared, so contexts without a provider also share one set of pending checks.
    if (auto provider = std::dynamic_pointer_cast<DependenciesProvider>(context.anyDependencies()))
        return provider->reviewFlowDependencies();
    static const Dependencies live = Dependencies::live();
    return live;
}

std::vector<NegativeFeedbackReason> shuffledReasons(const std::function<std::size_t(std::size_t)>& randomIndex) {
    std::vector<NegativeFeedbackReason> reasons(allNegativeFeedbackReasons.begin(), allNegativeFeedbackReasons.end());
    // Works from the last place down, swapping each with a place at or before it, itself included;
    // leaving itself out would make some orders impossible. With the draws 1, 3, 0, 0 the result
    // is ugly, features, expensive, complicated, bugs.
    for (std::size_t i = reasons.size() - 1; i > 0; --i) std::swap(reasons[i], reasons[randomIndex(i + 1)]);
    return reasons;
}

tl::expected<void, Foundation::Error> ShowReviewQuestionIfPossible::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    auto wait = postponed<ShowReviewQuestionIfPossible>(context);
    if (!wait) return tl::unexpected(wait.error());
    // Waiting counts as success: the caller gets no error and no sign that the prompt was put off.
    if (*wait) return {};
    if (auto r = waitFor(context.dispatch(GoToReviewStep(Context{Step::questionShown, {}}))); !r) return r;
    const auto& deps = dependencies(context);
    // Checked after the question is shown, so this error can come back with the question already
    // on screen.
    if (!deps.trackSurveyDisplayed) return tl::unexpected(notSetUpError("The review tracking"));
    context.dispatch(deps.trackSurveyDisplayed());
    return {};
}

tl::expected<void, Foundation::Error> ShowDirectPrompt::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto wait = postponed<ShowDirectPrompt>(context);
    if (!wait) return tl::unexpected(wait.error());
    if (*wait) return {};
    return waitFor(context.dispatch(ShowLeaveReview()));
}

tl::expected<void, Foundation::Error> ShowNativeDirectPrompt::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto wait = postponed<ShowNativeDirectPrompt>(context);
    if (!wait) return tl::unexpected(wait.error());
    if (*wait) return {};
    const auto& deps = dependencies(context);
    // Both operations are checked before either is used, and the tracking is awaited, so a failure
    // there keeps the native prompt from opening.
    if (!deps.trackAppleRatingPromptDisplayed || !deps.openStoreKitReview)
        return tl::unexpected(notSetUpError("The native review prompt"));
    if (auto r = waitFor(context.dispatch(deps.trackAppleRatingPromptDisplayed())); !r) return r;
    deps.openStoreKitReview();
    return {};
}

tl::expected<void, Foundation::Error> ShowLeaveReview::sideEffect(const Vornic::AnySideEffectContext& context) const {
    CoachPopupLogic::Context popup;
    popup.message = Localizable::coachPopupLeaveReviewMessage();
    popup.confirmText = Localizable::coachPopupLeaveReview();
    popup.cancelText = Localizable::coachPopupMaybeLater();
    popup.isDismissibleOnOutsideTap = false;
    // The closures run after this call has returned, so each holds its own copy of the context.
    // Neither waits for what it dispatches.
    popup.didConfirmClosure = [context] {
        context.dispatch(CoachPopupLogic::HidePopup());
        context.dispatch(ProfileLogic::LeaveReview(true));
    };
    popup.didCancelClosure = [context] { context.dispatch(CoachPopupLogic::HidePopup()); };
    return waitFor(context.dispatch(CoachPopupLogic::GoToPopup(std::move(popup))));
}

tl::expected<void, Foundation::Error> ExpressPreference::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // No answer records nothing and leaves the survey on its current step.
    if (preference == Preference::noPreference) return {};
    const auto& deps = dependencies(context);
    if (deps.answerSurvey) deps.answerSurvey(preference);
    // The answer always leads on to its step, so the person can leave the
    // survey whatever became of the recording; the reasons keep their order
    // without a random source.
    Context next{Step::liked, {}};
    // Any answer other than like that gets this far takes the disliked step; only that step is
    // given reasons to offer.
    if (preference != Preference::like)
        next = Context{Step::disliked, deps.randomIndex ? shuffledReasons(deps.randomIndex)
                                                        : std::vector<NegativeFeedbackReason>(allNegativeFeedbackReasons.begin(),
                                                                                              allNegativeFeedbackReasons.end())};
    // A failed move is reported ahead of a missing recorder.
    if (auto moved = waitFor(context.dispatch(GoToReviewStep(std::move(next)))); !moved) return moved;
    if (!deps.answerSurvey) return tl::unexpected(notSetUpError("The review state"));
    return {};
}

tl::expected<void, Foundation::Error> SendFeedback::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The chosen reasons are handed to the final step in its context; nothing is stored here.
    return waitFor(context.dispatch(GoToReviewStep(Context{Step::surveyAnswerSent, reasons})));
}

tl::expected<void, Foundation::Error> HideView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Hide(routeId(Screen::reviewFlow), true)));
}

tl::expected<void, Foundation::Error> GoToReviewStep::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Show(routeId(Screen::reviewFlow), true, navigationContext)));
}

} // namespace ReviewFlowLogic
