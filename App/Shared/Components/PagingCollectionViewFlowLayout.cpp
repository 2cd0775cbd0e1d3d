/*
 * Chooses the page where a horizontal scroll comes to rest, maps it to an index path, and hands
 * that to setCurrentPage, which stores it before telling the listener.
 */
#include "App/Shared/Components/PagingCollectionViewFlowLayout.hpp"

#include "Platform/UIKit/Lists/UICollectionView.hpp"

#include <algorithm>
#include <cmath>

namespace Components {

void PagingCollectionViewFlowLayout::setCurrentPage(std::optional<UIKit::IndexPath> page) const {
    currentPage_ = std::move(page);
    if (onPageChange) onPageChange(currentPage_);
}

UIKit::CGPoint PagingCollectionViewFlowLayout::targetContentOffset(UIKit::CGPoint proposed,
                                                                   UIKit::CGPoint velocity) const {
    auto* collection = collectionView();
    if (!collection) return {0, 0};
    // Measured from the current offset, not the proposed one. With 300-point pages, offset 390 is
    // page 1.3: a fast fling forward lands on 2, a fast one back or a slow release on 1.
    const double page = collection->contentOffset().x / pageWidth;
    double target;
    if (velocity.x > 0.3) target = std::ceil(page);
    else if (velocity.x < -0.3) target = std::floor(page);
    else target = std::round(page);
    const double contentWidth = collection->contentSize().width;
    const double x = std::max(0.0, std::min(target * pageWidth, contentWidth));

    // Each item counts as one page, running on across sections: with sections of 2 and 3 items,
    // page 3 is item 1 of section 1.
    const long index = static_cast<long>(x / pageWidth);
    long before = 0;
    const long sections = collection->numberOfSections();
    for (long section = 0; section < sections; ++section) {
        const long count = collection->numberOfItems(section);
        if (index >= before && index < before + count) {
            setCurrentPage(UIKit::IndexPath::forItem(index - before, section));
            break;
        }
        before += count;
    }
    return {x, proposed.y};
}

} // namespace Components
