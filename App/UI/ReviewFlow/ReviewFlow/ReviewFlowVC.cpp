/*
 * Connects the review chat's view to the store and to the transitions between steps. The view
 * reports taps through closures that setupInteraction fills in: an answer or a dismissal becomes a
 * dispatched action, while a tapped reason only changes the local state. Transition events come in
 * through a delegate that forwards them to the step, which marks its view before a forward move
 * and clears the marks when a transition ends.
 */
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"
#include "App/UI/Shared/ChatCells/ChatStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>
#include <utility>

namespace ReviewFlow {

namespace {

class StepTransitionDelegate final : public Prestal::TransitionDelegate {
public:
    explicit StepTransitionDelegate(std::weak_ptr<ReviewFlowVC> step) : step_(std::move(step)) {}
    std::optional<Prestal::HandlerWithTimings> handler(const Prestal::TransitionInfo& info) override {
        auto step = step_.lock();
        // lock() also keeps the step alive until the forwarded call returns. Once the step is gone
        // there is no handler, and the other calls do nothing.
        return step ? step->handler(info) : std::nullopt;
    }
    void transitionWillStart(const Prestal::TransitionInfo& info) override {
        if (auto step = step_.lock()) step->transitionWillStart(info);
    }
    void prepare(const std::shared_ptr<UIKit::UIViewController>& from, const std::shared_ptr<UIKit::UIViewController>& to,
                 Prestal::TransitionKind kind) override {
        if (auto step = step_.lock()) step->prepare(from, to, kind);
    }
    void complete(const Prestal::TransitionInfo& info) override {
        if (auto step = step_.lock()) step->complete(info);
    }
    void transitionDidEnd(const Prestal::TransitionInfo& info) override {
        if (auto step = step_.lock()) step->transitionDidEnd(info);
    }

private:
    std::weak_ptr<ReviewFlowVC> step_;
};

} // namespace

Sardel::RouteTable ReviewFlowVC::routeTable() {
    return RouteTableHook::tableFor(Screen::reviewFlow, *this, anyStore());
}

void ReviewFlowVC::setupInteraction() {
    // Needs a controller already owned by a shared pointer, so this can't run from a constructor.
    // The closures live in the controller's own view, and a strong capture would keep both alive
    // in a cycle.
    std::weak_ptr<ReviewFlowVC> weak = std::static_pointer_cast<ReviewFlowVC>(shared_from_this());
    auto view = modellableView();
    view->didExpressPreference = [weak](Preference preference) {
        auto self = weak.lock();
        // exchange returns the old value: the first tap reads false and goes on, the second reads
        // true and stops. didSendFeedback uses the same flag, so a step sends one answer of either
        // kind.
        if (!self || std::exchange(self->answered_, true)) return;
        (void)self->anyStore()->dispatch(std::make_shared<const ReviewFlowLogic::ExpressPreference>(preference));
    };
    view->didSelectReason = [weak](int row) {
        if (auto self = weak.lock())
            self->updateLocalState([row](ReviewFlowLocalState& local) {
                auto found = local.feedbackSelectedReasons.find(row);
                // A row without an entry counts as unticked, so taps take it from absent to true,
                // false, true. Unticked rows stay in the map as false; readers must test the
                // value, not the presence.
                if (found == local.feedbackSelectedReasons.end()) local.feedbackSelectedReasons[row] = true;
                else found->second = !found->second;
            });
    };
    view->didSendFeedback = [weak](const std::vector<NegativeFeedbackReason>& reasons) {
        auto self = weak.lock();
        if (!self || std::exchange(self->answered_, true)) return;
        (void)self->anyStore()->dispatch(std::make_shared<const ReviewFlowLogic::SendFeedback>(reasons));
    };
    // Dismissal neither reads nor sets answered_, so it still works after an answer was sent.
    view->didTapToDismiss = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(std::make_shared<const ReviewFlowLogic::HideView>());
    };
}

void ReviewFlowVC::prepare(const std::shared_ptr<UIKit::UIViewController>& from,
                           const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind) {
    if (kind != Prestal::TransitionKind::forward) return;
    if (to.get() == this) modellableView()->prepareAsPresented();
    else if (from.get() == this) modellableView()->prepareAsPresenting();
}

void ReviewFlowVC::transitionDidEnd(const Prestal::TransitionInfo&) {
    // Runs for every kind of transition, not just forward ones. The check avoids loading a view
    // only to clear marks it can't have.
    if (isViewLoaded()) modellableView()->clearTransitions();
}

std::shared_ptr<Prestal::TransitionDelegate> makeReviewFlowTransitionDelegate(const std::shared_ptr<ReviewFlowVC>& controller) {
    return std::make_shared<StepTransitionDelegate>(controller);
}

} // namespace ReviewFlow
