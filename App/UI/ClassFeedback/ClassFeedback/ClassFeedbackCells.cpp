/*
 * Implements the chat cells in which the user rates a class: a row of three emojis, then a row of
 * three option cards. Each picker gives its children their models, places them around the middle
 * of its width and reports the choice through a callback, which leaves storing the answer to the
 * receiver. The emojis take their own taps, while the cards leave theirs to one recogniser on the
 * picker. For the move into the chat, the chosen child is marked with an identifier made from an
 * index, and clearTransition removes such marks again.
 */
#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackCells.hpp"

#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

using UIKit::CGFloat;
using OnboardingCells::addTapAction;
using OnboardingCells::clearMarks;
using OnboardingCells::containerTransitionId;
using OnboardingCells::markWithFade;

// --- Emoji ---------------------------------------------------------------------------

std::shared_ptr<ClassFeedbackEmojiCell> ClassFeedbackEmojiCell::make() {
    auto cell = std::make_shared<ClassFeedbackEmojiCell>();
    cell->image_ = std::make_shared<UIKit::UIImageView>();
    cell->contentView()->addSubview(cell->image_);
    std::weak_ptr<ClassFeedbackEmojiCell> weak = cell;
    // The action is kept with the cell, so it holds the cell weakly to avoid a cycle. The callback
    // is read at the tap and can therefore be set after make returns.
    addTapAction(*cell, [weak] {
        if (auto self = weak.lock(); self && self->userDidTapCell) self->userDidTapCell();
    });
    return cell;
}

std::string ClassFeedbackEmojiCell::imageName(ClassFeedbackEmoji emoji) {
    switch (emoji) {
    case ClassFeedbackEmoji::first: return Assets::classFeedbackPositive.name;
    case ClassFeedbackEmoji::second: return Assets::classFeedbackNeutral.name;
    case ClassFeedbackEmoji::third: return Assets::classFeedbackNegative.name;
    }
    // Reached just for a value outside the enumeration, as the switch covers its three pictures.
    return {};
}

// Without a model the picture stays as it was.
void ClassFeedbackEmojiCell::update(const std::optional<ClassFeedbackEmojiCellVM>&) {
    if (const auto& vm = model()) image_->setImage(imageForAsset(ImageAsset{imageName(vm->emoji)}));
}

void ClassFeedbackEmojiCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    image_->setFrame(bounds());
}

void ClassFeedbackEmojiCell::setupTransitionIdentifier(int index) { markWithFade(*this, containerTransitionId(index)); }

// --- Emoji picker ------------------------------------------------------------------

ClassFeedbackSelectEmojiCell::ClassFeedbackSelectEmojiCell()
    : emojiCell1_(ClassFeedbackEmojiCell::make()), emojiCell2_(ClassFeedbackEmojiCell::make()),
      emojiCell3_(ClassFeedbackEmojiCell::make()) {}

// Wiring waits for setup because a weak reference to this cell needs a shared owner, which does
// not exist yet while the constructor runs.
void ClassFeedbackSelectEmojiCell::setup() {
    std::weak_ptr<ClassFeedbackSelectEmojiCell> weak = shared<ClassFeedbackSelectEmojiCell>();
    const std::pair<std::shared_ptr<ClassFeedbackEmojiCell>, ClassFeedbackEmoji> cells[] = {
        {emojiCell1_, ClassFeedbackEmoji::first}, {emojiCell2_, ClassFeedbackEmoji::second}, {emojiCell3_, ClassFeedbackEmoji::third}};
    for (const auto& [cell, emoji] : cells) {
        contentView()->addSubview(cell);
        cell->setAccessibilityIdentifier("classFeedback.emoji." + std::to_string(static_cast<int>(emoji) + 1));
        // The emoji is copied into the closure, since the loop's own variable is gone by the time
        // of a tap.
        cell->userDidTapCell = [weak, emoji = emoji] {
            if (auto self = weak.lock(); self && self->didSelectEmoji) self->didSelectEmoji(emoji);
        };
    }
}

// The third cell also serves as the answer for an unexpected value, because a reference has to be
// returned.
const std::shared_ptr<ClassFeedbackEmojiCell>& ClassFeedbackSelectEmojiCell::emojiCell(ClassFeedbackEmoji emoji) const {
    switch (emoji) {
    case ClassFeedbackEmoji::first: return emojiCell1_;
    case ClassFeedbackEmoji::second: return emojiCell2_;
    case ClassFeedbackEmoji::third: break;
    }
    return emojiCell3_;
}

// The three pictures are fixed. The selected emoji in the model does not change how they look; it
// decides which one setupTransitionIdentifier marks.
void ClassFeedbackSelectEmojiCell::update(const std::optional<ClassFeedbackSelectEmojiCellVM>&) {
    if (!model()) return;
    emojiCell1_->setModel(ClassFeedbackEmojiCellVM{ClassFeedbackEmoji::first});
    emojiCell2_->setModel(ClassFeedbackEmojiCellVM{ClassFeedbackEmoji::second});
    emojiCell3_->setModel(ClassFeedbackEmojiCellVM{ClassFeedbackEmoji::third});
}

// Centres the middle emoji and sets the others 20 points to either side. At a width of 375 they
// start at 17.5, 137.5 and 257.5. The row takes 340 points, so a narrower cell would let the outer
// two stick out.
void ClassFeedbackSelectEmojiCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const CGFloat middle = (bounds().width() - emojiSide) / 2;
    emojiCell2_->setFrame({middle, topInset, emojiSide, emojiSide});
    emojiCell1_->setFrame({middle - emojiGap - emojiSide, topInset, emojiSide, emojiSide});
    emojiCell3_->setFrame({middle + emojiSide + emojiGap, topInset, emojiSide, emojiSide});
}

// Marks the chosen emoji rather than the whole row, and nothing while no choice is in the model.
void ClassFeedbackSelectEmojiCell::setupTransitionIdentifier(int index) {
    if (model() && model()->selectedEmoji) emojiCell(*model()->selectedEmoji)->setupTransitionIdentifier(index);
}

// Clears all three emojis, not just the chosen one, as the selection may have changed since the
// mark was set.
void ClassFeedbackSelectEmojiCell::clearTransition() {
    clearMarks(*this);
    for (const auto& cell : {emojiCell1_, emojiCell2_, emojiCell3_}) clearMarks(*cell);
}

// --- Option card ---------------------------------------------------------------------

std::shared_ptr<ClassFeedbackSelectionCell> ClassFeedbackSelectionCell::make() {
    auto cell = std::make_shared<ClassFeedbackSelectionCell>();
    cell->container_ = std::make_shared<UIKit::UIView>();
    cell->title_ = std::make_shared<UIKit::UILabel>();
    cell->subtitle_ = std::make_shared<UIKit::UILabel>();
    cell->contentView()->addSubview(cell->container_);
    cell->contentView()->addSubview(cell->title_);
    cell->contentView()->addSubview(cell->subtitle_);
    // Touches pass through to the picker, whose single recogniser works out which card was hit.
    cell->setUserInteractionEnabled(false);
    return cell;
}

// Restyles the card when its model really changes. The selected card is opaque violet with white
// text, an unselected one fades to 0.4, and the normal state has the same colours as the
// unselected one at full opacity.
void ClassFeedbackSelectionCell::update(const std::optional<ClassFeedbackSelectionCellVM>& oldModel) {
    const auto& vm = model();
    if (!vm || (oldModel && *oldModel == *vm)) return;
    using CellState = ClassFeedbackSelectionCellVM::CellState;
    const bool selected = vm->cellState == CellState::selected;
    setAlpha(vm->cellState == CellState::notSelected ? 0.4 : 1);
    container_->setBackgroundColor(selected ? Components::styleColor("7159ff")
                                            : Components::styleColor("bfbccf").withAlphaComponent(0.2));
    const auto muted = UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1);
    AttributedText::Style title;
    title.font = Components::muliBold(23);
    title.color = selected ? UIKit::UIColor::white() : muted;
    title.alignment = UIKit::NSTextAlignment::right;
    title.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    title.tracking = 0;
    title.lineSpacing = 2;
    // Starts from the title's style, so alignment, truncation and tracking stay the same for both
    // labels unless overridden here.
    AttributedText::Style subtitle = title;
    subtitle.font = Components::muliSemibold(12);
    subtitle.color = selected ? UIKit::UIColor::white() : muted.withAlphaComponent(0.7);
    subtitle.lineSpacing = 19.0 / 12;
    for (const auto& [label, style, text] :
         {std::tuple{title_, title, Models::title(vm->feedback)}, std::tuple{subtitle_, subtitle, Models::description(vm->feedback)}}) {
        label->setNumberOfLines(2);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.7);
        label->setAttributedText(style.apply(text));
    }
    // New text can change the title's height and so move the subtitle, and the container's look is
    // applied again from its new colour during layout.
    setNeedsLayout();
}

// Both labels end 7% of the width from the right edge. On a card 100 wide that edge is at 93 and
// the title starts at 6. The subtitle fills the height from 5 points below the title to 12 above
// the bottom.
void ClassFeedbackSelectionCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto size = bounds().size;
    container_->setFrame(bounds());
    const CGFloat right = size.width - 0.07 * size.width;
    const CGFloat titleWidth = 0.87 * size.width;
    const CGFloat titleHeight = title_->sizeThatFits({titleWidth, 1e6}).height;
    title_->setFrame({right - titleWidth, 14, titleWidth, titleHeight});
    const CGFloat subtitleTop = title_->frame().maxY() + 5;
    // A tall title can use up the space, so the height is kept from going negative.
    const CGFloat subtitleHeight = std::max<CGFloat>(0, size.height - 12 - subtitleTop);
    // Takes the width the text needs at this height, up to 80% of the card; past that the label
    // has to wrap, shrink or truncate.
    const CGFloat subtitleWidth = std::min(subtitle_->sizeThatFits({1e6, subtitleHeight}).width, 0.8 * size.width);
    subtitle_->setFrame({right - subtitleWidth, subtitleTop, subtitleWidth, subtitleHeight});
    // The look is built from the current background colour, so it waits until update has set one.
    if (container_->backgroundColor())
        OnboardingCells::applyAnswerContainerLook(*container_, *container_->backgroundColor(), 21);
}

// The mark goes on the tinted container, not on the cell, which is why the picker's
// clearTransition has to reach into the containers.
void ClassFeedbackSelectionCell::setupTransitionIdentifier(int index) { markWithFade(*container_, containerTransitionId(index)); }

// --- Option picker ---------------------------------------------------------------------

ClassFeedbackSelectFeedbackCell::ClassFeedbackSelectFeedbackCell()
    : firstFeedbackCell_(ClassFeedbackSelectionCell::make()), secondFeedbackCell_(ClassFeedbackSelectionCell::make()),
      thirdFeedbackCell_(ClassFeedbackSelectionCell::make()) {}

void ClassFeedbackSelectFeedbackCell::setup() {
    for (const auto& card : {firstFeedbackCell_, secondFeedbackCell_, thirdFeedbackCell_}) contentView()->addSubview(card);
    for (std::size_t i = 0; i < 3; ++i) card(i)->setAccessibilityIdentifier("classFeedback.option." + std::to_string(i + 1));
    std::weak_ptr<ClassFeedbackSelectFeedbackCell> weak = shared<ClassFeedbackSelectFeedbackCell>();
    // The recogniser is kept because didTap needs its state and the touch's location.
    tapGestureRecognizer_ = addTapAction(*this, [weak] {
        if (auto self = weak.lock()) self->didTap();
    });
}

// Positions from 2 upwards all give the third card, so callers must check the range themselves
// when a larger one could occur.
const std::shared_ptr<ClassFeedbackSelectionCell>& ClassFeedbackSelectFeedbackCell::card(std::size_t position) const {
    if (position == 0) return firstFeedbackCell_;
    if (position == 1) return secondFeedbackCell_;
    return thirdFeedbackCell_;
}

// Acts on a finished tap, and not before three options are present. The touch is converted to each
// card's own coordinates and tested against its bounds, so a tap in a gap or above the cards
// reports nothing.
void ClassFeedbackSelectFeedbackCell::didTap() {
    const auto& vm = model();
    if (!tapGestureRecognizer_ || tapGestureRecognizer_->state() != UIKit::UIGestureRecognizer::State::ended) return;
    if (!vm || vm->selectableFeedbacks.size() < 3) return;
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& target = card(i);
        if (target->bounds().contains(tapGestureRecognizer_->location(target.get()))) {
            if (didSelectFeedbackLevel) didSelectFeedbackLevel(vm->selectableFeedbacks[i]);
            return;
        }
    }
}

// Gives the cards the first three options in order; a position without an option gets an empty
// model. With no selection all are normal. Once the second of three is chosen, the states are
// notSelected, selected, notSelected.
void ClassFeedbackSelectFeedbackCell::update(const std::optional<ClassFeedbackSelectFeedbackCellVM>&) {
    const auto& vm = model();
    if (!vm) return;
    using CellState = ClassFeedbackSelectionCellVM::CellState;
    for (std::size_t k = 0; k < 3; ++k) {
        if (k >= vm->selectableFeedbacks.size()) {
            card(k)->setModel(std::nullopt);
            continue;
        }
        const auto option = vm->selectableFeedbacks[k];
        const auto state = !vm->selectedFeedback           ? CellState::normal
                           : *vm->selectedFeedback == option ? CellState::selected
                                                             : CellState::notSelected;
        card(k)->setModel(ClassFeedbackSelectionCellVM{option, state});
    }
}

// Sizes are shares of the width, so the row takes 3 * 0.28 + 2 * 0.027 = 0.894 of it at any width.
// At 375 a card is 105 wide, the gap is 10.125, and the cards start at 19.875, 135 and 250.125.
void ClassFeedbackSelectFeedbackCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const CGFloat W = bounds().width();
    const CGFloat width = 0.28 * W, gap = 0.027 * W;
    const CGFloat middle = (W - width) / 2;
    secondFeedbackCell_->setFrame({middle, cardTop, width, cardHeight});
    firstFeedbackCell_->setFrame({middle - gap - width, cardTop, width, cardHeight});
    thirdFeedbackCell_->setFrame({middle + width + gap, cardTop, width, cardHeight});
}

// The height is fixed at 118 + 20 = 138, whatever size is offered; just the width comes from the
// base cell.
UIKit::CGSize ClassFeedbackSelectFeedbackCell::sizeThatFits(UIKit::CGSize size) const {
    return {OnboardingChatCell::sizeThatFits(size).width, cardHeight + cardTop};
}

void ClassFeedbackSelectFeedbackCell::setupTransitionIdentifier(int index) {
    const auto& vm = model();
    if (!vm || !vm->selectedFeedback) return;
    const auto found = std::find(vm->selectableFeedbacks.begin(), vm->selectableFeedbacks.end(), *vm->selectedFeedback);
    const auto position = static_cast<std::size_t>(found - vm->selectableFeedbacks.begin());
    // Without the range check, a selected fourth option would mark the third card, because card()
    // maps larger positions to it.
    if (position < 3 && found != vm->selectableFeedbacks.end()) card(position)->setupTransitionIdentifier(index);
}

// Clears the containers too, since that is where a card puts its mark.
void ClassFeedbackSelectFeedbackCell::clearTransition() {
    clearMarks(*this);
    for (std::size_t i = 0; i < 3; ++i) {
        clearMarks(*card(i));
        clearMarks(*card(i)->container());
    }
}
