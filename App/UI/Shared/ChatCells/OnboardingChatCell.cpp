/*
 * Holds the helpers the chat cells share for transition marks, taps, insets and the answer box,
 * and the cell that shows one message. The message cell takes everything from its model: update()
 * fills the views, layoutSubviews() places them, and a static height function lets a list size the
 * cell before one exists. That function and the layout use the same insets, so they have to be
 * changed together.
 */
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"

#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace OnboardingCells {

std::string containerTransitionId(int index) { return "prestal:onboarding_cell_cell_container_" + std::to_string(index); }
std::string avatarTransitionId(int index) { return "prestal:onboarding_cell_avatar_" + std::to_string(index); }

void markWithFade(UIKit::UIView& view, const std::string& id) {
    Prestal::setId(view, id);
    Prestal::setModifiers(view, {Prestal::Fade{}});
}

void clearMarks(UIKit::UIView& view) {
    Prestal::setId(view, "");
    Prestal::setModifiers(view, {});
}

void clearMarksAndParameters(UIKit::UIView& view) {
    clearMarks(view);
    Prestal::setAnimationParameters(view, {});
}

std::shared_ptr<UIKit::UIGestureRecognizer> addTapAction(UIKit::UIView& view, std::function<void()> action) {
    // The recogniser holds its target weakly: the view keeps it.
    auto target = std::make_shared<Mornel::ActionTrampoline<UIKit::UIGestureRecognizer>>(
        [action = std::move(action)](std::shared_ptr<UIKit::UIGestureRecognizer>) { action(); });
    // Only the address of the key matters. It is the same for every call, so a view can hold one
    // tap target: a second call on that view replaces the first target, which its recogniser
    // doesn't keep alive.
    static const char key = 0;
    view.setAssociatedObject(&key, target);
    auto tap = std::make_shared<UIKit::UITapGestureRecognizer>(target, std::string(Mornel::Trampoline::actionSelector));
    view.addGestureRecognizer(tap);
    return tap;
}

void pinToEdges(UIKit::UIView& view, const UIKit::UIView& parent, CGFloat left, CGFloat right, CGFloat top,
                CGFloat bottom) {
    // Uses the parent's bounds because the frame is in the parent's coordinates. In a parent of
    // 300 by 100, insets 10, 20, 5, 5 give a view of 270 by 90 at (10, 5); insets larger than the
    // parent give a size of 0, not a negative one.
    const auto size = parent.bounds().size;
    view.setFrame({left, top, std::max<CGFloat>(0, size.width - left - right), std::max<CGFloat>(0, size.height - top - bottom)});
}

UIKit::UIColor answerContainerColor() { return Components::styleColor("bfbccf").withAlphaComponent(0.2); }

void applyAnswerContainerLook(UIKit::UIView& container, const UIKit::UIColor& background,
                              std::optional<CGFloat> maskRadius) {
    container.setBackgroundColor(background);
    // Shows at the top-right corner, which the mask below leaves square.
    container.layer().cornerRadius = 4;
    const auto bounds = container.bounds();
    // A box 16 high gets a radius of 16, one 202 high gets 21.
    const CGFloat radius = maskRadius.value_or(std::min<CGFloat>(bounds.size.height, 21));
    // A mask layer doesn't follow the container's size, so a new one is made from the bounds on
    // each call.
    auto mask = std::make_shared<UIKit::CAShapeLayer>();
    mask->frame = bounds;
    mask->path = UIKit::UIBezierPath::roundedRect(
        bounds, UIKit::UIRectCorner::topLeft() | UIKit::UIRectCorner::bottomLeft() | UIKit::UIRectCorner::bottomRight(),
        {radius, radius});
    container.layer().mask = mask;
}

std::string avatarAssetName(Models::Coach coach) { return Models::avatarPictureName(coach); }

void setTransition(Components::MessageBubble& bubble, const std::string& id) { markWithFade(*bubble.container(), id); }

// --- Message cell ------------------------------------------------------------

OnboardingMessageCell::OnboardingMessageCell(UIKit::CGRect frame)
    : OnboardingChatCell(frame),
      coachImage_(std::make_shared<UIKit::UIImageView>()),
      textBubble_(Sardel::makeView<Components::MessageBubble>()) {}

void OnboardingMessageCell::setup() {
    contentView()->addSubview(coachImage_);
    contentView()->addSubview(textBubble_);
    // The cell keeps the tap target and the target keeps this closure, so a strong capture would
    // be a cycle that never frees the cell.
    std::weak_ptr<OnboardingMessageCell> weak = shared<OnboardingMessageCell>();
    addTapAction(*this, [weak] {
        if (auto cell = weak.lock()) cell->didTapCell();
    });
}

void OnboardingMessageCell::didTapCell() {
    // Calling an empty std::function throws, hence the test.
    if (userDidTapCell) userDidTapCell();
}

void OnboardingMessageCell::update(const std::optional<OnboardingMessageCellVM>&) {
    const auto& vm = model();
    if (!vm) return;
    Components::applyBorderedStyle(*coachImage_, imageForAsset(ImageAsset{avatarAssetName(vm->coach)}));
    textBubble_->setModel(Components::MessageBubbleVM{vm->message, std::nullopt, vm->isCoachMessage, false});
    coachImage_->setAlpha(vm->isCoachMessage ? 1 : 0);
    // The bubble's left edge depends on who wrote the message, so a reused cell has to be laid out
    // again.
    setNeedsLayout();
}

void OnboardingMessageCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const auto& vm = model();
    if (!vm) return;
    const auto size = bounds().size;
    coachImage_->setFrame({avatarLeft, topInset, avatarSize, avatarSize});
    coachImage_->layer().cornerRadius = avatarSize / 2;
    // A coach's bubble starts at 26 + 44 + 9 = 79, a user's at 9, over the invisible avatar. In a
    // cell 375 wide that makes them 270 and 340 wide.
    const CGFloat left = vm->isCoachMessage ? avatarLeft + avatarSize + avatarGap : avatarGap;
    textBubble_->setFrame({left, topInset, std::max<CGFloat>(0, size.width - rightInset - left),
                           std::max<CGFloat>(0, size.height - topInset)});
}

CGFloat OnboardingMessageCell::height(const std::optional<std::string>& text, CGFloat width) {
    if (!text || text->empty()) return 0.01;
    // Measures with the width of a coach's bubble whoever wrote the message: 375 gives 270, as in
    // layoutSubviews().
    const CGFloat bubble = Components::MessageBubble::height(
        text, std::nullopt, width - avatarSize - avatarLeft - avatarGap - rightInset);
    // A bubble of 30 is lower than the avatar, so the cell gets 10 + 20 + 44 = 74; a bubble of 60
    // gives 90.
    return topInset + bottomInset + std::max(bubble, avatarSize);
}

void OnboardingMessageCell::setupTransitionIdentifiers(int index) {
    // Avatar and bubble get separate ids, so each is matched on its own.
    markWithFade(*coachImage_, avatarTransitionId(index));
    setTransition(*textBubble_, containerTransitionId(index));
}

void OnboardingMessageCell::clearTransitionIdentifiers() {
    clearMarks(*this);
    clearMarks(*coachImage_);
    clearMarks(*textBubble_->container());
}

} // namespace OnboardingCells
