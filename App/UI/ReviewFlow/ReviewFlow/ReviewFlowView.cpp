/*
 * Draws one step of the review chat as a scrolling column: the messages so far, then the choices,
 * the survey or the dismiss button. setup creates the cells and routes taps to the closures,
 * update fills them from the model and shows or hides them by alpha, and layoutSubviews places
 * them all, hidden ones included. Around a transition the prepare methods mark subviews, and
 * clearTransitions takes the marks off. setup has to come first, since the message cells and the
 * survey are null until then.
 */
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowView.hpp"

#include "App/Shared/Components/ImageAssets.hpp"
#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"
#include "App/UI/Shared/ChatCells/ChatStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace ReviewFlow {

namespace {

using UIKit::CGFloat;

CGFloat messageHeight(const std::optional<std::string>& text, CGFloat width) {
    // A missing or empty text takes practically no room, so a bubble without text leaves no gap in
    // the column.
    if (!text || text->empty()) return 0.01;
    return OnboardingCells::OnboardingMessageCell::height(text, width);
}

// The survey's own content ends at 242 + 31 + 44 = 317, which leaves 50 points free below its send
// button.
const CGFloat surveyHeight = 367;
const CGFloat closeSize = 26;

// These steps show the close button and the other two show the dismiss button, so each step has
// exactly one of the two ways out.
bool asksSomething(Step step) { return step == Step::questionShown || step == Step::disliked; }

} // namespace

ReviewFlowView::ReviewFlowView()
    : preferenceCell(std::make_shared<OnboardingCells::OnboardingSelectionCell>(
          UIKit::CGRect(), UIKit::UICollectionViewScrollDirection::vertical)) {}

void ReviewFlowView::setup() {
    // Later subviews lie on top: the header hides messages that scroll under the top inset, and
    // the close button stays above both.
    addSubview(scrollView);
    addSubview(header);
    addSubview(closeButton);
    for (auto& cell : messageCells) {
        cell = OnboardingCells::makeChatCell<OnboardingCells::OnboardingMessageCell>();
        scrollView->addSubview(cell);
    }
    // This cell comes from a plain make_shared in the constructor, so its setup and style are
    // called by hand here.
    preferenceCell->setup();
    preferenceCell->style();
    surveyCell = Sardel::makeView<ReviewSurveyCell>();
    scrollView->addSubview(preferenceCell);
    scrollView->addSubview(surveyCell);
    scrollView->addSubview(dismissButton);

    // The closures are stored in subviews that this view owns, so a strong capture would be a
    // cycle. shared() needs an owned view, which is why this wiring isn't in the constructor.
    std::weak_ptr<ReviewFlowView> weak = shared<ReviewFlowView>();
    preferenceCell->userDidSelectCell = [weak](const UIKit::IndexPath& path) {
        auto self = weak.lock();
        if (!self || !self->model() || !self->didExpressPreference) return;
        // Items 0 and 1 follow the order in ReviewFlowVM::choices; other items are ignored.
        if (path.item == 0) self->didExpressPreference(Preference::like);
        else if (path.item == 1) self->didExpressPreference(Preference::dislike);
    };
    surveyCell->didSelectReason = [weak](int row) {
        if (auto self = weak.lock(); self && self->didSelectReason) self->didSelectReason(row);
    };
    surveyCell->didSendFeedback = [weak](const std::vector<NegativeFeedbackReason>& reasons) {
        if (auto self = weak.lock(); self && self->didSendFeedback) self->didSendFeedback(reasons);
    };
    Mornel::on<UIKit::UIButton>(dismissButton, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock(); self && self->didTapToDismiss) self->didTapToDismiss();
    });
    Mornel::on<SardelElements::ImageButton>(closeButton, UIKit::UIControl::Event::touchUpInside(), [weak](auto) {
        if (auto self = weak.lock(); self && self->model() && self->didTapToDismiss) self->didTapToDismiss();
    });
}

void ReviewFlowView::style() {
    setBackgroundColor(UIKit::UIColor::white());
    header->setBackgroundColor(UIKit::UIColor::white());
    scrollView->setBackgroundColor(UIKit::UIColor::white());
    scrollView->showsVerticalScrollIndicator = false;
    Onboarding::styleCloseChatButton(*dismissButton);
    closeButton->setImage(imageForAsset(Assets::closeAccent), UIKit::UIControlState::normal());
    closeButton->setAccessibilityIdentifier("reviewFlow.close");
    // Hidden until update knows a step that needs it.
    closeButton->setAlpha(0);
}

void ReviewFlowView::update(const std::optional<ReviewFlowVM>& oldModel) {
    const auto& vm = model();
    if (!vm || vm == oldModel) return;
    const auto choices = vm->choices();
    // A ticked reason also brings a new model, but leaves the choices equal, and the list is then
    // not reloaded.
    if (preferenceCell->model() != choices) {
        preferenceCell->setModel(choices);
        preferenceCell->collectionView()->reloadData();
    }
    surveyCell->setModel(ReviewSurveyCellVM{vm->feedbackSelectedReasons, vm->negativeFeedbackReasons});
    // Ticking a reason changes the model but not the step, so the bubbles and alphas are left
    // alone.
    if (!oldModel || oldModel->step != vm->step) {
        const int count = ReviewFlowVM::messageCount(vm->step);
        for (int i = 0; i < 5; ++i) {
            messageCells[i]->setModel(vm->message(i));
            // With a count of 3, messages 0 to 2 are visible while 3 and 4 are filled but
            // transparent. UIKit sends no touches to a view with alpha 0, so the same switch also
            // disables the elements below.
            messageCells[i]->setAlpha(i < count ? 1 : 0);
        }
        preferenceCell->setAlpha(vm->step == Step::questionShown ? 1 : 0);
        surveyCell->setAlpha(vm->step == Step::disliked ? 1 : 0);
        dismissButton->setAlpha(vm->step == Step::liked || vm->step == Step::surveyAnswerSent ? 1 : 0);
        closeButton->setAlpha(asksSomething(vm->step) ? 1 : 0);
    }
    setNeedsLayout();
}

void ReviewFlowView::layoutSubviews() {
    ModellableView::layoutSubviews();
    const auto& vm = model();
    if (!vm) return;
    const CGFloat width = bounds().width(), height = bounds().height();
    const UIKit::UIEdgeInsets safe = safeAreaInsets();
    header->setFrame({0, 0, width, safe.top});
    scrollView->setFrame(bounds());
    // In the top corner, above the first message's bubble.
    closeButton->setFrame({width - 12 - closeSize, safe.top + 2, closeSize, closeSize});

    const int count = ReviewFlowVM::messageCount(vm->step);
    CGFloat y = safe.top + 20;
    for (int i = 0; i < 5; ++i) {
        const CGFloat h = messageHeight(vm->messageText(i), width);
        messageCells[i]->setFrame({0, y, width, h});
        // Only shown messages move y on. With a count of 3, the hidden cells 3 and 4 both sit
        // right below message 2 and add nothing to the column.
        if (i < count) y += h;
    }
    const CGFloat lastBottom = messageCells[count - 1]->frame().maxY();
    preferenceCell->setFrame({0, messageCells[0]->frame().maxY() + 10, width,
                              OnboardingCells::OnboardingSelectionCell::height(UIKit::UICollectionViewScrollDirection::vertical)});
    // Hangs below message 2, the last one shown in the disliked step, the only step where the
    // survey is visible.
    surveyCell->setFrame({0, messageCells[2]->frame().maxY() + 20, width, surveyHeight});
    const auto fitted = dismissButton->sizeThatFits({std::max<CGFloat>(0, width - 80), 60});
    // At least 271 wide: a fitted width of 200 gives 231 + 40, and one of 260 gives 300.
    const CGFloat buttonWidth = std::max<CGFloat>(231, fitted.width) + 40;
    dismissButton->setFrame({(width - buttonWidth) / 2, lastBottom + 30, buttonWidth, 50});
    ChatStyles::layoutCloseChatButton(*dismissButton);
    ChatStyles::styleCapsuleWithShadow(*dismissButton);

    // The content: the shown messages at the screen's width, the element, the
    // insets and 50 more; scrolled to its bottom.
    const CGFloat screenWidth = UIKit::UIScreen::main().bounds().width();
    // The sum repeats the layout above and must change with it. The column starts 20 below the top
    // inset; when view and screen are equally wide, 30 points plus the bottom inset remain below
    // the choices or the survey, and 20 plus the inset below the dismiss button.
    CGFloat content = 0;
    for (int i = 0; i < count; ++i) content += messageHeight(vm->messageText(i), screenWidth);
    switch (vm->step) {
    case Step::questionShown: content += preferenceCell->frame().height() + 10; break;
    case Step::disliked: content += surveyHeight + 20; break;
    default: content += 50 + 20; break;
    }
    content += safe.bottom + safe.top + 50;
    scrollView->setContentSize({screenWidth, content});
    // Content of 900 in a height of 800 scrolls to 100; content that fits stays at 0. Each layout
    // pass goes back to the newest element.
    scrollView->setContentOffset({0, std::max<CGFloat>(0, content - height)});
}

void ReviewFlowView::prepareAsPresented() {
    const auto& vm = model();
    if (!vm) return;
    Prestal::setId(*header, "prestal:review_flow_header");
    Prestal::setModifiers(*header, {Prestal::Fade{}});
    // These numbers match the ones prepareAsPresenting gives on the step being left, so messages
    // present on both screens are paired. Message 3 gets a number too, though the disliked step,
    // which shows three messages, has none to match it.
    if (vm->step != Step::questionShown) {
        messageCells[0]->setupTransitionIdentifiers(0);
        messageCells[1]->setupTransitionIdentifiers(1);
        if (vm->step == Step::surveyAnswerSent) {
            messageCells[2]->setupTransitionIdentifiers(2);
            messageCells[3]->setupTransitionIdentifiers(3);
        }
    }
    // The last shown message: 0 for the question, 2 for liked and disliked, 4 after the survey. It
    // is the coach's, so it moves on the left side, while the user's elements below move on the
    // right.
    const int newest = ReviewFlowVM::messageCount(vm->step) - 1;
    Prestal::setModifiers(*messageCells[newest], {Prestal::Translate{-200, 0}, Prestal::Fade{}});
    switch (vm->step) {
    case Step::questionShown: Prestal::setModifiers(*preferenceCell, {Prestal::Translate{200, 0}, Prestal::Fade{}}); break;
    case Step::liked: Prestal::setModifiers(*dismissButton, {Prestal::Translate{0, 200}, Prestal::Fade{}}); break;
    case Step::disliked: Prestal::setModifiers(*surveyCell, {Prestal::Translate{200, 0}, Prestal::Fade{}}); break;
    case Step::surveyAnswerSent:
        Prestal::setModifiers(*messageCells[3], {Prestal::Translate{200, 0}, Prestal::Fade{}});
        Prestal::setModifiers(*dismissButton, {Prestal::Translate{0, 200}, Prestal::Fade{}});
        break;
    }
}

void ReviewFlowView::prepareAsPresenting() {
    const auto& vm = model();
    if (!vm) return;
    Prestal::setId(*header, "prestal:review_flow_header");
    Prestal::setModifiers(*header, {Prestal::Fade{}});
    const int count = ReviewFlowVM::messageCount(vm->step);
    for (int i = 0; i < count; ++i) messageCells[i]->setupTransitionIdentifiers(i);
    if (vm->step == Step::questionShown) {
        // The choices take number 1, which the next step gives to its answer bubble, so the
        // choices are paired with the answer.
        preferenceCell->setupTransitionIdentifiers(1);
        Prestal::setModifiers(*preferenceCell, {Prestal::Fade{}});
    } else if (vm->step == Step::disliked) {
        Prestal::setModifiers(*surveyCell, {Prestal::Fade{}, Prestal::Translate{-50, 0}});
    }
}

// Covers whatever either prepare method may have set, whichever step is shown, and needs no model.
// A step can first be presented and later present the next one, and marks from the first role must
// not last into the second.
void ReviewFlowView::clearTransitions() {
    Prestal::clear(*header);
    for (auto& cell : messageCells) {
        cell->clearTransitionIdentifiers();
        Prestal::clear(*cell);
    }
    preferenceCell->clearTransitionIdentifiers();
    Prestal::clear(*preferenceCell);
    Prestal::clear(*surveyCell);
    Prestal::clear(*dismissButton);
    Prestal::clear(*closeButton);
}

} // namespace ReviewFlow
