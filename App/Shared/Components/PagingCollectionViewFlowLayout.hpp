#pragma once

#include "Platform/UIKit/Lists/IndexPath.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <optional>

namespace Components {

// A flow layout that snaps horizontal scrolling to whole pages of `pageWidth`
// points and tells which page became current.
class PagingCollectionViewFlowLayout : public UIKit::UICollectionViewFlowLayout {
public:
    // `pageWidth` must be positive.
    explicit PagingCollectionViewFlowLayout(UIKit::CGFloat pageWidth) : pageWidth(pageWidth) {}

    const UIKit::CGFloat pageWidth;
    // Told every new current page, also one equal to the one before.
    std::function<void(const std::optional<UIKit::IndexPath>&)> onPageChange;

    // The page last snapped to; none until the first snap.
    const std::optional<UIKit::IndexPath>& currentPage() const { return currentPage_; }
    void setCurrentPage(std::optional<UIKit::IndexPath> page) const;

    // Snaps the horizontal offset: a fling faster than 0.3 points per
    // millisecond goes on to the next page in its direction, a slower release
    // settles on the nearest page; the vertical offset is kept.
    UIKit::CGPoint targetContentOffset(UIKit::CGPoint proposedContentOffset, UIKit::CGPoint velocity) const override;

private:
    mutable std::optional<UIKit::IndexPath> currentPage_;
};

} // namespace Components
