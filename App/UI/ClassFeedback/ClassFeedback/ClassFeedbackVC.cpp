/*
 * Runs one step of the class feedback chat: taps reported by the view become store actions, and
 * the chat's parts are prepared for moving between steps. The view's callbacks are wired in
 * setupInteraction and end in selectFeedback, selectEmoji or close, where a flag lets one dispatch
 * through per screen. The transition side reads the view's current model to decide which parts are
 * matched across two screens and which slide in.
 */
#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/ClassFeedback/ClassFeedbackRoutes.hpp"

using Step = ClassFeedbackVM::Step;

ClassFeedbackVC::ClassFeedbackVC(std::shared_ptr<Vornic::AnyStore> store, ClassFeedbackLocalState localState, bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, ClassFeedbackView, ClassFeedbackLocalState>(std::move(store),
                                                                                                 std::move(localState), connected) {}

Sardel::RouteTable ClassFeedbackVC::routeTable() {
    return RouteTableHook::tableFor(Screen::classFeedback, *this, anyStore());
}

void ClassFeedbackVC::viewWillAppear(bool animated) {
    ViewControllerWithLocalState::viewWillAppear(animated);
    setConnected(true);
}

void ClassFeedbackVC::setupInteraction() {
    auto view = modellableView();
    // The view keeps these closures and belongs to this controller, so a strong capture would form
    // a cycle and neither would be freed.
    std::weak_ptr<ClassFeedbackVC> weak = std::dynamic_pointer_cast<ClassFeedbackVC>(shared_from_this());
    view->didSelectFeedbackLevel = [weak](Models::ClassFeedback feedback) {
        if (auto self = weak.lock()) self->selectFeedback(feedback);
    };
    view->didSelectEmoji = [weak](ClassFeedbackEmoji emoji) {
        if (auto self = weak.lock()) self->selectEmoji(emoji);
    };
    view->didTapCloseButton = [weak] {
        if (auto self = weak.lock()) self->close();
    };
}

void ClassFeedbackVC::selectFeedback(Models::ClassFeedback feedback) {
    if (answered_) return;
    // Shared with selectEmoji and set before the dispatch, so a tap that arrives while the action
    // is being handled is already refused.
    answered_ = true;
    (void)anyStore()->dispatch(ClassFeedbackLogic::SelectClassFeedback(feedback, localState().context));
}

void ClassFeedbackVC::selectEmoji(ClassFeedbackEmoji emoji) {
    if (answered_) return;
    answered_ = true;
    (void)anyStore()->dispatch(ClassFeedbackLogic::ConfirmEmoji(emoji, localState().context));
}

// Uses its own flag, so having answered does not block closing. The class is completed before the
// dismissal is dispatched.
void ClassFeedbackVC::close() {
    if (closed_) return;
    closed_ = true;
    (void)anyStore()->dispatch(ClassFeedbackLogic::CompleteClassFeedback(localState().context));
    (void)anyStore()->dispatch(ClassFeedbackLogic::DismissView());
}

void ClassFeedbackVC::prepareTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                                        const std::shared_ptr<UIKit::UIViewController>& to) {
    auto view = modellableView();
    const auto& vm = view->model();
    if (!vm) return;
    const auto slideIn = [](UIKit::UIView& v, UIKit::CGFloat x, UIKit::CGFloat y) {
        Prestal::setModifiers(v, {Prestal::Translate{x, y}, Prestal::Fade{}});
    };
    const auto markVisibleRows = [&] {
        for (int i = 0; i < vm->visibleMessageCount(); ++i) view->messageCells()[std::size_t(i)]->setupTransitionIdentifiers(i);
    };
    if (to.get() == this) {
        // Coming from something other than a chat step there is nothing to match, so the first row
        // enters from the left and the cards from the right, without identifiers.
        if (!dynamic_cast<ClassFeedbackVC*>(from.get())) {
            slideIn(*view->messageCells()[0], -200, 0);
            slideIn(*view->selectFeedback(), 200, 0);
            return;
        }
        markVisibleRows();
        // The first question is excluded because newestCoachRow has no meaningful row for it.
        if (vm->step != Step::firstQuestion) slideIn(*view->messageCells()[std::size_t(vm->newestCoachRow())], -200, 0);
        if (vm->step == Step::complete) {
            if (!vm->isUnfinished()) view->selectedEmoji()->setupTransitionIdentifier(3);
            slideIn(*view->closeButton(), 0, 200);
        }
        if (vm->step == Step::secondQuestion) slideIn(*view->selectEmoji(), 200, 0);
    } else if (from.get() == this) {
        markVisibleRows();
        // The identifiers are the answer's row number: the cards carry 1, the user's answer row,
        // and the picker carries 3, which the next step gives to its answer emoji.
        if (vm->step == Step::firstQuestion) view->selectFeedback()->setupTransitionIdentifier(1);
        if (vm->step == Step::secondQuestion) view->selectEmoji()->setupTransitionIdentifier(3);
    }
}

void ClassFeedbackVC::clearTransitions() {
    auto view = modellableView();
    // Covers all rows, not just the visible ones, so no mark is left for a later transition.
    for (const auto& cell : view->messageCells()) cell->clearTransitionIdentifiers();
    view->selectFeedback()->clearTransition();
    view->selectEmoji()->clearTransition();
    OnboardingCells::clearMarks(*view->closeButton());
}
