/*
 * Shows short answers in a collection view that reads from the right and passes on the position of
 * a tapped one. The list cell is the data source and delegate of its own collection view: its
 * model supplies the item count and texts, the boxes measure themselves from their labels, and the
 * layout flips the frames that the ordinary flow layout computed. The collection view is built on
 * first use, which has to happen after the list cell is owned by a shared pointer. For screen
 * transitions, the box of the selected option is marked and later cleared.
 */
#include "App/UI/Shared/ChatCells/OnboardingSelectionCell.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>

namespace OnboardingCells {

AttributedText::Style optionTextStyle() {
    AttributedText::Style style;
    style.font = Components::muliSemibold(14);
    style.color = UIKit::UIColor::displayP3(0.3686, 0.3451, 0.4627, 1);
    style.alignment = UIKit::NSTextAlignment::right;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    style.lineSpacing = 1.5;
    return style;
}

// --- Right-to-left flow -------------------------------------------------------

std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> RightToLeftFlowLayout::mirrored(
    const std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>& attributes) const {
    // A null entry passes through as null, and without a collection view there is no width to flip
    // against, so the attributes come back unflipped.
    if (!attributes || !collectionView()) return attributes;
    // The flip is done on a copy. Changing the base layout's own object would flip it back again
    // if the same object were handed out a second time.
    auto copy = attributes->copy();
    // The wider of viewport and content is the mirror width, so the flip still works when a
    // horizontal row is longer than the screen. For example, with width 375, rightInset 26 and an
    // item at x 0 that is 120 wide, the new x is 375 - 26 - 0 - 120 = 229, and its right edge
    // stands at 349, 26 from the border.
    const CGFloat width = std::max(collectionView()->bounds().size.width, collectionViewContentSize().width);
    copy->frame.origin.x = width - rightInset - attributes->frame.origin.x - attributes->frame.size.width;
    return copy;
}

std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>> RightToLeftFlowLayout::layoutAttributesForElements(
    UIKit::CGRect rect) const {
    // Items anywhere on the rows the rectangle meets, then mirrored.
    UIKit::CGRect all = rect;
    // The search spans x from -1e6 to 1e6 because an item that lands inside the rectangle after
    // the flip may lie outside it before. The intersection test below then drops the items whose
    // flipped frame misses the rectangle.
    all.origin.x = -1e6;
    all.size.width = 2e6;
    std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>> out;
    for (const auto& attributes : UICollectionViewFlowLayout::layoutAttributesForElements(all)) {
        auto flipped = mirrored(attributes);
        if (flipped->frame.intersects(rect)) out.push_back(flipped);
    }
    return out;
}

std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> RightToLeftFlowLayout::layoutAttributesForItem(
    const UIKit::IndexPath& path) const {
    return mirrored(UICollectionViewFlowLayout::layoutAttributesForItem(path));
}

// --- Option box ----------------------------------------------------------------

OnboardingSelectionSmallCell::OnboardingSelectionSmallCell(UIKit::CGRect frame)
    : UICollectionViewCell(frame), container_(std::make_shared<UIKit::UIView>()), title_(std::make_shared<UIKit::UILabel>()) {}

std::shared_ptr<OnboardingSelectionSmallCell> OnboardingSelectionSmallCell::make() {
    auto cell = std::make_shared<OnboardingSelectionSmallCell>();
    cell->install();
    return cell;
}

void OnboardingSelectionSmallCell::install() {
    addSubview(container_);
    container_->addSubview(title_);
    container_->setBackgroundColor(answerContainerColor());
    // With interaction off, hit testing skips the container and the label inside it, so touches
    // reach the cell, whose touch handlers change the colour.
    container_->setUserInteractionEnabled(false);
}

// Without a model the previous text stays in place.
void OnboardingSelectionSmallCell::update(const std::optional<OnboardingSelectionSmallCellVM>&) {
    const auto& vm = model();
    if (!vm) return;
    title_->setAttributedText(optionTextStyle().apply(vm->text));
    title_->setNumberOfLines(2);
    // Text too long for two lines shrinks first, down to a tenth of its size, before the tail is
    // cut.
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumScaleFactor(0.1);
    setNeedsLayout();
}

void OnboardingSelectionSmallCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto size = bounds().size;
    container_->setFrame({0, 0, size.width, size.height});
    // The label keeps 18 points free on both sides, and the width stops at zero for boxes narrower
    // than 36.
    const CGFloat width = std::max<CGFloat>(0, size.width - 36);
    const auto fitting = title_->sizeThatFits({width, size.height});
    // The label is never taller than the box, and is then centred: a 21 point label in a 44 point
    // box starts at y 11.5.
    const CGFloat height = std::min(fitting.height, size.height);
    title_->setFrame({18, (size.height - height) / 2, width, height});
    // The current colour is passed on, not the resting one, so a layout pass during a touch does
    // not ask for the light colour again. The dereference needs the colour that install() sets,
    // which is why boxes come from make().
    applyAnswerContainerLook(*container_, *container_->backgroundColor());
}

// The proposed width is ignored: text may take up to 0.3 of the screen width, 117 points on a 390
// point screen, before it wraps. An 80 by 21 label gives a box of 118 by 43. The 38 added to the
// width is two more than layoutSubviews() takes away, so the label gets slightly more room than it
// measured.
UIKit::CGSize OnboardingSelectionSmallCell::sizeThatFits(UIKit::CGSize size) const {
    const CGFloat width = 0.3 * UIKit::UIScreen::main().bounds().size.width;
    const auto fitting = title_->sizeThatFits({width, size.height});
    return {fitting.width + 38, fitting.height + 22};
}

void OnboardingSelectionSmallCell::touchesBegan(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UICollectionViewCell::touchesBegan(touches, event);
    container_->setBackgroundColor(Components::styleColor("000000").withAlphaComponent(0.3));
}

void OnboardingSelectionSmallCell::touchesEnded(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UICollectionViewCell::touchesEnded(touches, event);
    container_->setBackgroundColor(answerContainerColor());
}

// A touch can end in cancellation, for instance when scrolling takes it over. Without this reset
// the box would stay dark.
void OnboardingSelectionSmallCell::touchesCancelled(const UIKit::UITouches& touches, const UIKit::UIEvent* event) {
    UICollectionViewCell::touchesCancelled(touches, event);
    container_->setBackgroundColor(answerContainerColor());
}

void OnboardingSelectionSmallCell::setupTransitionIdentifiers(int index) {
    markWithFade(*container_, containerTransitionId(index));
}

// --- Option list ----------------------------------------------------------------

OnboardingSelectionCell::OnboardingSelectionCell(UIKit::CGRect frame, UIKit::UICollectionViewScrollDirection layoutDirection)
    : OnboardingChatCell(frame), layoutDirection_(layoutDirection) {}

// The height does not depend on the number of options. Horizontal gives 44 + 2 * 10 = 64, one row
// with a gap on both sides; vertical gives 2 * 44 + 3 * 15 = 133, room for two rows with gaps
// around and between them.
CGFloat OnboardingSelectionCell::height(UIKit::UICollectionViewScrollDirection layoutDirection) {
    return layoutDirection == UIKit::UICollectionViewScrollDirection::horizontal ? itemHeight + 2 * itemSpacing
                                                                                 : 2 * itemHeight + 3 * lineSpacing;
}

// Built here and not in the constructor because shared() needs a cell that a shared pointer
// already owns. Later calls return the same view.
const std::shared_ptr<UIKit::UICollectionView>& OnboardingSelectionCell::collectionView() {
    if (collectionView_) return collectionView_;
    auto layout = std::make_shared<RightToLeftFlowLayout>();
    layout->scrollDirection = layoutDirection_;
    layout->minimumLineSpacing = lineSpacing;
    layout->minimumInteritemSpacing = itemSpacing;
    // A non-zero estimate turns on self-sizing in the flow layout, so the final sizes come from
    // the boxes and 120 by 44 is just a starting guess.
    layout->estimatedItemSize = {120, 44};
    // The gap at the right edge is 26 for the vertical list and 26 + 10 = 36 for the horizontal
    // row.
    layout->rightInset =
        layoutDirection_ == UIKit::UICollectionViewScrollDirection::vertical ? contentRightInset : contentRightInset + itemSpacing;
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    // The factory is make() because the plain constructor does not add the container and the label
    // to the box.
    collectionView_->registerCell(OnboardingSelectionSmallCell::reuseIdentifier, [] { return OnboardingSelectionSmallCell::make(); });
    auto self = shared<OnboardingSelectionCell>();
    collectionView_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
    collectionView_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
    collectionView_->setSemanticContentAttribute(UIKit::UISemanticContentAttribute::forceRightToLeft);
    return collectionView_;
}

void OnboardingSelectionCell::setup() { contentView()->addSubview(collectionView()); }

void OnboardingSelectionCell::style() {
    collectionView()->setBackgroundColor(UIKit::UIColor::white());
    collectionView()->showsHorizontalScrollIndicator = false;
    collectionView()->showsVerticalScrollIndicator = false;
}

void OnboardingSelectionCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    pinToEdges(*collectionView(), *contentView(), 0, 0, 0, 0);
}

long OnboardingSelectionCell::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? static_cast<long>(model()->options.size()) : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> OnboardingSelectionCell::cellForItemAt(UIKit::UICollectionView& collection,
                                                                                  const UIKit::IndexPath& path) {
    auto cell = collection.dequeue<OnboardingSelectionSmallCell>(OnboardingSelectionSmallCell::reuseIdentifier, path);
    // A path outside the current options still yields a box, as the collection view expects one,
    // but that box is given no model here.
    if (model() && path.item >= 0 && path.item < static_cast<long>(model()->options.size()))
        cell->setModel(OnboardingSelectionSmallCellVM{model()->options[static_cast<std::size_t>(path.item)]});
    return cell;
}

std::optional<UIKit::UIEdgeInsets> OnboardingSelectionCell::insetForSectionAt(UIKit::UICollectionView& collection,
                                                                              UIKit::UICollectionViewLayout&, long) {
    // The horizontal row takes no section insets, so its gap on the right comes from the layout's
    // rightInset.
    if (layoutDirection_ == UIKit::UICollectionViewScrollDirection::horizontal) return UIKit::UIEdgeInsets{};
    // As wide as the collection on the trailing side: one option per line.
    return UIKit::UIEdgeInsets{0, 0, 0, collection.bounds().size.width};
}

void OnboardingSelectionCell::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Deselecting at once leaves the collection view with no selection of its own; which option
    // counts as chosen is kept in the model's selectedOption.
    collection.deselectItem(path, false);
    if (userDidSelectCell) userDidSelectCell(path);
}

// The selected option is looked up by its text, so with duplicate texts the first one is marked.
// Nothing is marked when there is no selection, when the text is not among the options, or when
// the collection view has no box on screen for that position.
void OnboardingSelectionCell::setupTransitionIdentifiers(int index) {
    const auto& vm = model();
    if (!vm || !vm->selectedOption) return;
    auto found = std::find(vm->options.begin(), vm->options.end(), *vm->selectedOption);
    if (found == vm->options.end()) return;
    const long position = found - vm->options.begin();
    auto box = std::dynamic_pointer_cast<OnboardingSelectionSmallCell>(collectionView()->cellForItem({0, position}));
    if (box) box->setupTransitionIdentifiers(index);
}

void OnboardingSelectionCell::clearTransitionIdentifiers() {
    clearMarksAndParameters(*this);
    // The visible boxes are cleared whichever option is selected now, so a mark on one of them
    // goes away even if the selection has changed since it was set.
    for (const auto& cell : collectionView()->visibleCells())
        if (auto box = std::dynamic_pointer_cast<OnboardingSelectionSmallCell>(cell)) clearMarks(*box->container());
}

} // namespace OnboardingCells
