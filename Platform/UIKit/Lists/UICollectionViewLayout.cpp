/*
 * Supplies the base layout's empty answers and its invalidation, which marks the layout unprepared
 * and asks the view showing it for a layout pass.
 */
#include "Platform/UIKit/Lists/UICollectionViewLayout.hpp"

#include "Platform/UIKit/Lists/UICollectionView.hpp"

namespace UIKit {

std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> UICollectionViewLayout::layoutAttributesForElements(
    CGRect) const {
    return {};
}

std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForItem(
    const IndexPath&) const {
    return nullptr;
}

std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionViewLayout::layoutAttributesForSupplementaryView(
    const std::string&, const IndexPath&) const {
    return nullptr;
}

bool UICollectionViewLayout::shouldInvalidateLayout(CGRect newBounds) const {
    // Only the sizes are compared, so scrolling, which moves the bounds' origin, keeps the
    // prepared layout.
    return preparedBounds_.size != newBounds.size;
}

void UICollectionViewLayout::invalidateLayout() {
    setNeedsPrepare();
    if (collectionView_) collectionView_->layoutInvalidated();
}

void UICollectionViewLayout::setNeedsPrepare() {
    prepared_ = false;
    // Before installation there is no view to ask, and only the flag is cleared.
    if (collectionView_) collectionView_->setNeedsLayout();
}

} // namespace UIKit
