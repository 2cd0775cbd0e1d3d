/*
 * Answers a self-sizing layout with the size a view fits, and keeps a cell's content view, made on
 * first use, filling the cell.
 */
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"

namespace UIKit {

std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionReusableView::preferredLayoutAttributesFitting(
    const UICollectionViewLayoutAttributes& attributes) {
    // The layout's own attributes stay as they are; the changed size goes into a copy.
    auto preferred = attributes.copy();
    preferred->setSize(sizeThatFits(attributes.size()));
    return preferred;
}

UICollectionViewCell::UICollectionViewCell(CGRect frame) : UICollectionReusableView(frame) {}

std::shared_ptr<UIView> UICollectionViewCell::contentView() {
    if (!contentView_) {
        contentView_ = std::make_shared<UIView>(CGRect(0, 0, bounds().width(), bounds().height()));
        addSubview(contentView_);
    }
    return contentView_;
}

void UICollectionViewCell::layoutSubviews() {
    contentView()->setFrame({0, 0, bounds().width(), bounds().height()});
}

// Writes the fields directly, so an overridden setSelected or setHighlighted is not called here.
void UICollectionViewCell::prepareForReuse() {
    // Selection and highlight belong to the item shown, not to the cell.
    selected_ = false;
    highlighted_ = false;
}

} // namespace UIKit
