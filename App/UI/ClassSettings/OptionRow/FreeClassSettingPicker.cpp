/*
 * Shows one setting as a title over a row of chips that scrolls sideways, with at most one chip
 * filled. The row is data source and delegate of its collection view: it reloads when the options
 * change and restyles just the chips concerned when only the selection moves. A tap is reported
 * through didSelectOption as a position, and the chip is filled once a new model names it. While
 * pressed, a chip shrinks by means of a gesture recogniser that calls back by selector name.
 */
#include "App/UI/ClassSettings/OptionRow/FreeClassSettingPicker.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"


namespace ClassSettings {

namespace {
using UIKit::CGFloat;
// The recogniser is created with this name, and respondsTo() and perform() compare with it; if
// they differed, presses would have no effect.
constexpr std::string_view kPressAction = "handleLongPressGesture:";
} // namespace

// Option chip

FreeClassOptionCell::FreeClassOptionCell(UIKit::CGRect frame)
    : UIKit::UICollectionViewCell(frame), label_(std::make_shared<UIKit::UILabel>()) {}

// The content view and the recogniser need the cell to be shared already.
void FreeClassOptionCell::ensureSubviews() {
    // Both update() and layoutSubviews() call this, whichever comes first. The flag keeps a second
    // recogniser from being added.
    if (built_) return;
    built_ = true;
    contentView()->addSubview(label_);
    auto press = std::make_shared<UIKit::UILongPressGestureRecognizer>(shared_from_this(), std::string(kPressAction));
    // With no waiting time the recogniser begins at touch down, so it follows the press itself and
    // not a long hold.
    press->minimumPressDuration = 0;
    // Otherwise the recognised press would cancel the touch in the cell, and the tap that selects
    // the chip could be lost.
    press->cancelsTouchesInView = false;
    press->delegate = std::dynamic_pointer_cast<FreeClassOptionCell>(shared_from_this());
    addGestureRecognizer(press);
}

void FreeClassOptionCell::setModel(std::optional<FreeClassOptionCellVM> model) {
    // The former model is moved out before the new one is stored, because update() needs both to
    // see whether anything changed.
    std::optional<FreeClassOptionCellVM> old = std::move(model_);
    model_ = std::move(model);
    update(old);
}

void FreeClassOptionCell::update(const std::optional<FreeClassOptionCellVM>& oldModel) {
    ensureSubviews();
    // With an empty model the chip keeps its last look.
    if (!model_ || oldModel == model_) return;
    // The new text may have another width, so a size measured for the old one must not be used
    // again.
    label_->invalidateIntrinsicContentSize();
    const bool selected = model_->isSelected;
    setBackgroundColor(selected ? Components::styleColor("7659ff") : UIKit::UIColor::clear());
    layer().cornerRadius = 13;
    layer().borderWidth = selected ? 0 : 1.5;
    layer().borderColor = Components::styleColor("bfbccf");
    // Has to come before applyShadow(), which reads the opacity back from the layer.
    layer().shadowOpacity = selected ? 0.51f : 0.f;
    applyShadow();
    AttributedText::Style style;
    style.font = Components::muliBold(14);
    style.color = selected ? UIKit::UIColor::white() : Components::styleColor("aeabbf");
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    style.lineSpacing = 1.642857;
    label_->setAttributedText(style.apply(model_->text));
    setNeedsLayout();
}

// Takes the opacity from the layer and not from the model, so layoutSubviews() can renew the
// shadow without changing whether it is seen.
void FreeClassOptionCell::applyShadow() {
    const float opacity = layer().shadowOpacity;
    Components::applyShadow(layer(), Components::styleColor("7659ff"), opacity, 0, 14, 16, -11);
}

// The width follows the text and the height is returned as offered: a text 50 wide gives 50 plus
// twice horizontalInset. The text is measured without a width limit, so a long option makes a wide
// chip.
UIKit::CGSize FreeClassOptionCell::sizeThatFits(UIKit::CGSize size) const {
    const auto fitted = label_->sizeThatFits({Components::unboundedLength, std::max<CGFloat>(0, size.height - 2 * verticalInset)});
    return {fitted.width + 2 * horizontalInset, size.height};
}

void FreeClassOptionCell::layoutSubviews() {
    UIKit::UICollectionViewCell::layoutSubviews();
    ensureSubviews();
    const auto size = bounds().size;
    label_->setFrame({horizontalInset, verticalInset, std::max<CGFloat>(0, size.width - 2 * horizontalInset),
                      std::max<CGFloat>(0, size.height - 2 * verticalInset)});
    applyShadow();
}

void FreeClassOptionCell::handleLongPressGesture(UIKit::UIGestureRecognizer& gesture) {
    using State = UIKit::UIGestureRecognizer::State;
    UIKit::CGAffineTransform target;
    switch (gesture.state()) {
    case State::began: target = UIKit::CGAffineTransform::scale(0.9, 0.9); break;
    // A cancelled or failed press restores the size as well; otherwise a chip would stay at 90 %
    // when scrolling takes over the touch.
    case State::ended:
    case State::cancelled:
    case State::failed: target = UIKit::CGAffineTransform::identity(); break;
    // Other states, such as a moving finger, leave the chip as it is.
    default: return;
    }
    if (transform() == target) return;
    // The animation block holds the cell weakly, so it does not keep alive a cell that has been
    // dropped.
    std::weak_ptr<UIKit::UIView> weak = shared();
    UIKit::UIView::animate(0.2, [weak, target] {
        if (auto self = weak.lock()) self->setTransform(target);
    });
}

// Has to claim the selector that perform() handles, so that a caller who asks first gets the right
// answer.
bool FreeClassOptionCell::respondsTo(std::string_view selector) const {
    return selector == kPressAction || UIKit::UICollectionViewCell::respondsTo(selector);
}

bool FreeClassOptionCell::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector != kPressAction) return UIKit::UICollectionViewCell::perform(selector, argument);
    // An argument that is not a gesture recogniser is ignored, but the selector still counts as
    // handled.
    if (auto gesture = std::dynamic_pointer_cast<UIKit::UIGestureRecognizer>(argument)) handleLongPressGesture(*gesture);
    return true;
}

// Option row

FreeClassSettingPicker::FreeClassSettingPicker(UIKit::CGRect frame) : title_(std::make_shared<UIKit::UILabel>()) {
    setFrame(frame);
}

// Waits for the first call because shared() needs the row to be owned already. The cell class is
// registered here, before any cell can be dequeued.
const std::shared_ptr<UIKit::UICollectionView>& FreeClassSettingPicker::options() {
    if (!options_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->scrollDirection = UIKit::UICollectionViewScrollDirection::horizontal;
        // In a horizontal flow each column is a line, so this is the gap between neighbouring
        // chips.
        layout->minimumLineSpacing = 14;
        layout->sectionInset = {0, 26, 0, 52};
        // An estimate other than zero together with the automatic size lets each chip take its
        // width from its text; 100 is only a first guess.
        layout->estimatedItemSize = {100, 43};
        layout->itemSize = UIKit::UICollectionViewFlowLayout::automaticSize;
        options_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<FreeClassSettingPicker>();
        options_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
        options_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
        options_->registerClass<FreeClassOptionCell>(FreeClassOptionCell::reuseIdentifier);
    }
    return options_;
}

void FreeClassSettingPicker::setup() {
    addSubview(title_);
    addSubview(options());
}

void FreeClassSettingPicker::style() {
    options()->showsHorizontalScrollIndicator = false;
    options()->setBackgroundColor(UIKit::UIColor::clear());
    // The shadow of the chosen chip reaches beyond the row and would be cut off.
    options()->setClipsToBounds(false);
    title_->setNumberOfLines(1);
    title_->setAdjustsFontSizeToFitWidth(true);
    title_->setMinimumScaleFactor(0.7);
    title_->setLineBreakMode(UIKit::NSLineBreakMode::byTruncatingTail);
}

void FreeClassSettingPicker::update(const std::optional<FreeClassSettingPickerVM>& oldModel) {
    if (!model() || oldModel == model()) return;
    AttributedText::Style base;
    base.font = Components::muliBold(14);
    base.color = Components::styleColor("#9089ad");
    base.tracking = 1.87;
    AttributedText::Style sub;
    sub.font = Components::muliSemibold(14);
    sub.color = Components::styleColor("aeabbf");
    sub.tracking = 0;
    title_->setAttributedText(AttributedText::styled(model()->title, base, {{"sub", sub, nullptr}}));

    const auto& now = *model();
    // A first model without options needs no reload, as the row had no items before it either. If
    // the selection moves from 0 to 2 with the same options, only chips 2 and 0 are restyled.
    if (!oldModel ? !now.options.empty() : oldModel->options != now.options) {
        options()->reloadData();
    } else if (oldModel && oldModel->selectedIndex != now.selectedIndex) {
        // Only the chips whose selection changed are restyled.
        reconfigure(now.selectedIndex);
        // The model is already the new one here, so the formerly chosen chip no longer matches and
        // is drawn as not selected.
        reconfigure(oldModel->selectedIndex);
    }
}

void FreeClassSettingPicker::reconfigure(std::optional<int> index) {
    if (!index || !model()) return;
    // A chip that is off screen has no cell and is skipped; cellForItemAt() gives it the current
    // model when it scrolls in.
    auto cell = std::dynamic_pointer_cast<FreeClassOptionCell>(options()->cellForItem(UIKit::IndexPath{0, *index}));
    if (!cell || *index < 0 || *index >= static_cast<int>(model()->options.size())) return;
    cell->setModel(FreeClassOptionCellVM{model()->options[static_cast<std::size_t>(*index)],
                                         model()->selectedIndex == index});
}

void FreeClassSettingPicker::layoutSubviews() {
    const auto size = bounds().size;
    // The title takes 23 points and a gap of 8 follows, which is why the chips start at 31.
    title_->setFrame({27, 0, 0.8 * size.width, 23});
    options()->setFrame({0, 31, size.width, std::max<CGFloat>(0, size.height - 31)});
}

long FreeClassSettingPicker::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? static_cast<long>(model()->options.size()) : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> FreeClassSettingPicker::cellForItemAt(UIKit::UICollectionView& view,
                                                                                   const UIKit::IndexPath& path) {
    auto cell = view.dequeue<FreeClassOptionCell>(FreeClassOptionCell::reuseIdentifier, path);
    if (!cell)
        Runtime::fatalErrorWithLocation("Invalid reuse identifier");
    if (!model()) {
        cell->setModel(std::nullopt);
        return cell;
    }
    const int index = static_cast<int>(path.item);
    // An empty selectedIndex equals no position, so without a choice all chips are outlined.
    cell->setModel(FreeClassOptionCellVM{model()->options[static_cast<std::size_t>(index)], model()->selectedIndex == index});
    return cell;
}

void FreeClassSettingPicker::didSelectItemAt(UIKit::UICollectionView& view, const UIKit::IndexPath& path) {
    // Drops the collection view's own selection, since the filled chip follows the model's
    // selectedIndex instead.
    view.deselectItem(path, false);
    if (didSelectOption) didSelectOption(static_cast<int>(path.item));
}

} // namespace ClassSettings
