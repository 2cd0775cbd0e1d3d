/*
 * Shows one filter as a chip that is as wide as its title and of fixed height. update() colours it
 * for on or off, and the collection view asks preferredLayoutAttributesFitting() for the size,
 * which comes from the label's text through sizeThatFits(). layoutSubviews() insets the label by
 * the same margins.
 */
#include "App/UI/Poses/PosesList/PosesListFilterCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

PosesListFilterCell::PosesListFilterCell(UIKit::CGRect frame)
    : label_(std::make_shared<UIKit::UILabel>()) {
    setFrame(frame);
}

std::shared_ptr<PosesListFilterCell> PosesListFilterCell::make() {
    auto cell = std::make_shared<PosesListFilterCell>();
    cell->contentView()->addSubview(cell->label_);
    return cell;
}

void PosesListFilterCell::update(const std::optional<PosesListFilterCellVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    // A new text can change the width; on and off use the same font, so switching leaves the size
    // alone.
    if (!oldModel || oldModel->text != current->text) {
        invalidateIntrinsicContentSize();
        setNeedsLayout();
    }
    auto& chip = layer();
    if (current->isSelected) {
        setBackgroundColor(Components::styleColor("FFA74C"));
        // Both branches set the fill and the border width, since the chip may have been in the
        // other state before.
        chip.borderWidth = 0;
    } else {
        setBackgroundColor(UIKit::UIColor::clear());
        chip.borderWidth = 1.5;
    }
    chip.cornerRadius = 7;
    chip.borderColor = Components::styleColor("BFBCCF").withAlphaComponent(0.75);
    label_->setAttributedText(
        ScreenStyles::textStyle(Components::muliBold(14),
                                current->isSelected ? UIKit::UIColor::white() : Components::styleColor("BFBCCF"),
                                UIKit::NSTextAlignment::left, 0, 23.0 / 14.0)
            .apply(current->text));
}

void PosesListFilterCell::layoutSubviews() {
    UICollectionViewCell::layoutSubviews();
    const auto area = contentView()->bounds();
    label_->setFrame({horizontalInset, verticalInset, area.width() - 2 * horizontalInset,
                      area.height() - 2 * verticalInset});
}

UIKit::CGSize PosesListFilterCell::sizeThatFits(UIKit::CGSize) const {
    // A title 60 wide gives a chip of 80 by 29; the width is measured without a practical limit.
    const auto fitted = label_->sizeThatFits({UIKit::CGFloat(1e6), height - 2 * verticalInset});
    return {fitted.width + 2 * horizontalInset, height};
}

std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> PosesListFilterCell::preferredLayoutAttributesFitting(
    const UIKit::UICollectionViewLayoutAttributes& attributes) {
    auto preferred = attributes.copy();
    preferred->setSize(sizeThatFits(attributes.size()));
    return preferred;
}
