/*
 * Draws a row of five round dots, at most one of them filled, and reports taps on them. The view
 * is data source and delegate of its own collection view: a changed model reloads the dots, and
 * each dequeued cell is told only whether its difficulty equals the selected one. A tap goes out
 * through didSelectDifficulty and changes nothing here; the filled dot moves when a new model
 * arrives. The labels over the dots are placed by hand from the same constants that size the row.
 */
#include "App/UI/ClassSettings/CustomizeSettings/DifficultyPickerView.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <string>

namespace ClassSettings {

namespace {
using UIKit::CGFloat;
constexpr CGFloat kDot = 30;
// Five dots and the four gaps between them, each gap as wide as a dot: 5 * 30 + 4 * 30 = 270. In a
// narrower frame the flow layout would wrap the last dots onto a second line.
constexpr CGFloat kDotsWidth = 5 * kDot + 4 * kDot;
constexpr CGFloat kMargin = 30;
} // namespace

DifficultyPickerCell::DifficultyPickerCell(UIKit::CGRect frame) : UIKit::UICollectionViewCell(frame) { applyLook(false); }

// A cell reused with an equal model is not restyled. An empty model is stored but keeps the last
// look until the next layoutSubviews(), which draws it as not selected.
void DifficultyPickerCell::setModel(std::optional<DifficultyPickerCellVM> model) {
    std::optional<DifficultyPickerCellVM> old = std::move(model_);
    model_ = std::move(model);
    if (!model_ || old == model_) return;
    applyLook(model_->isSelected);
}

// Sets the same properties for both looks, since a reused cell still carries the look of the dot
// it showed before.
void DifficultyPickerCell::applyLook(bool selected) {
    const auto accent = Components::styleColor("7659ff");
    setBackgroundColor(selected ? accent : UIKit::UIColor::clear());
    layer().borderWidth = selected ? 0 : 1;
    layer().borderColor = accent;
    // Half of kDot, which turns the square cell into a circle; the two have to change together.
    layer().cornerRadius = 15;
    Components::applyShadow(layer(), accent, selected ? 0.2 : 0, 0, 10, 16, -20);
}

void DifficultyPickerCell::layoutSubviews() {
    UIKit::UICollectionViewCell::layoutSubviews();
    applyLook(model_ && model_->isSelected);
}

DifficultyPickerView::DifficultyPickerView(UIKit::CGRect frame) { setFrame(frame); }

// Built on first use and not in the constructor, because shared() needs the view to be owned by a
// shared pointer already.
const std::shared_ptr<UIKit::UICollectionView>& DifficultyPickerView::difficultyPicker() {
    if (!difficultyPicker_) {
        auto layout = std::make_shared<UIKit::UICollectionViewFlowLayout>();
        layout->itemSize = {kDot, kDot};
        layout->minimumInteritemSpacing = kDot;
        layout->minimumLineSpacing = kDot;
        difficultyPicker_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
        auto self = shared<DifficultyPickerView>();
        difficultyPicker_->dataSource = std::static_pointer_cast<UIKit::UICollectionViewDataSource>(self);
        difficultyPicker_->setDelegate(std::static_pointer_cast<UIKit::UICollectionViewDelegate>(self));
        difficultyPicker_->registerClass<DifficultyPickerCell>(DifficultyPickerCell::reuseIdentifier);
        difficultyPicker_->setBackgroundColor(UIKit::UIColor::clear());
        // The row is exactly as high as a dot, so clipping would cut off the shadow of the filled
        // one.
        difficultyPicker_->setClipsToBounds(false);
        difficultyPicker_->showsHorizontalScrollIndicator = false;
        difficultyPicker_->showsVerticalScrollIndicator = false;
    }
    return difficultyPicker_;
}

void DifficultyPickerView::setup() {
    for (const auto& label : {title, easierLabel, normalLabel, harderLabel}) addSubview(label);
    addSubview(difficultyPicker());

    AttributedText::Style heading;
    heading.font = Components::muliBold(14);
    heading.tracking = 1.87;
    heading.color = Components::styleColor("#9089ad");
    heading.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    title->setAttributedText(heading.apply(Localizable::FreeClass::difficulty()));
    AttributedText::Style marker;
    marker.font = Components::muliBold(14);
    marker.alignment = UIKit::NSTextAlignment::center;
    marker.lineSpacing = 1.642857;
    marker.color = Components::styleColor("aeabbf");
    marker.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    easierLabel->setAttributedText(marker.apply(Localizable::FreeClass::easier()));
    normalLabel->setAttributedText(marker.apply(Localizable::FreeClass::yourLevel()));
    harderLabel->setAttributedText(marker.apply(Localizable::FreeClass::harder()));
    // A text wider than its label shrinks to at most 70 % of its font size before it is truncated.
    for (const auto& label : {title, easierLabel, normalLabel, harderLabel}) {
        label->setNumberOfLines(1);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.7);
    }
}

void DifficultyPickerView::update(const std::optional<DifficultyPickerVM>& oldModel) {
    // A change from a model to none passes this test too, and the reload then clears the cells.
    if (model() == oldModel) return;
    difficultyPicker()->reloadData();
    setNeedsLayout();
}

// The title sits at the top, the dots at the lower edge, and the labels are centred in the band
// between. With a height of 100 and a title 20 high, the dots start at 70 and the labels are
// centred on y = 45.
void DifficultyPickerView::layoutSubviews() {
    const auto size = bounds().size;
    const CGFloat titleWidth = std::max<CGFloat>(0, size.width - 2 * kMargin);
    const CGFloat titleHeight = title->sizeThatFits({titleWidth, Components::unboundedLength}).height;
    title->setFrame({kMargin, 0, titleWidth, titleHeight});
    const CGFloat dotsTop = size.height - kDot;
    difficultyPicker()->setFrame({kMargin, dotsTop, kDotsWidth, kDot});
    const CGFloat bandMid = (titleHeight + dotsTop) / 2;
    // The anchor says which part of the label lies at x: negative the left edge, zero the middle,
    // positive the right edge.
    auto place = [&](UIKit::UILabel& label, CGFloat x, int anchor) {
        const auto fitted = label.sizeThatFits({Components::unboundedLength, Components::unboundedLength});
        const CGFloat left = anchor < 0 ? x : anchor == 0 ? x - fitted.width / 2 : x - fitted.width;
        label.setFrame({left, bandMid - fitted.height / 2, fitted.width, fitted.height});
    };
    // The three x values are 30, 165 and 300: the left edge of the first dot, the middle of the
    // third and the right edge of the last.
    place(*easierLabel, kMargin, -1);
    place(*normalLabel, kMargin + kDotsWidth / 2, 0);
    place(*harderLabel, kMargin + kDotsWidth, 1);
}

long DifficultyPickerView::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return static_cast<long>(difficultyDots.size());
}

std::shared_ptr<UIKit::UICollectionViewCell> DifficultyPickerView::cellForItemAt(UIKit::UICollectionView& view,
                                                                                 const UIKit::IndexPath& path) {
    auto cell = view.dequeue<DifficultyPickerCell>(DifficultyPickerCell::reuseIdentifier, path);
    if (!cell)
        Runtime::fatalErrorWithLocation("Invalid reuse identifier");
    // A reused cell may still hold an old model, so it is emptied explicitly.
    if (!model()) cell->setModel(std::nullopt);
    else cell->setModel(DifficultyPickerCellVM{model()->selectedDifficultyType ==
                                               difficultyDots[static_cast<std::size_t>(path.item)]});
    return cell;
}

void DifficultyPickerView::didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath& path) {
    // An index outside the five dots is ignored, as it would read past the array.
    if (path.item < 0 || path.item >= static_cast<long>(difficultyDots.size())) return;
    if (didSelectDifficulty) didSelectDifficulty(difficultyDots[static_cast<std::size_t>(path.item)]);
}

} // namespace ClassSettings
