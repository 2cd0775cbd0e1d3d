#pragma once

#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Lists/UICollectionViewLayoutAttributes.hpp"

#include <memory>
#include <string>
#include <vector>

// The attributes of the stretchy header: where the list was scrolled when the
// header was placed, and the status bar's height.
class WaveLayoutAttributes : public UIKit::UICollectionViewLayoutAttributes {
public:
    UIKit::CGFloat deltaY = 0;
    UIKit::CGFloat statusBarHeight = 0;

    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> copy() const override;
    bool isEqual(const UIKit::UICollectionViewLayoutAttributes& other) const override;
};

// A vertical flow layout whose section-0 header sticks to the top of the
// visible area: it shrinks to the status bar as the list scrolls up and grows
// by a quarter of the pull when the list is pulled down.
class WaveCollectionViewLayout : public UIKit::UICollectionViewFlowLayout {
public:
    // The header's own height below the status bar.
    static constexpr UIKit::CGFloat headerHeight = 82;

    WaveCollectionViewLayout();

    // The host's top safe-area inset.
    UIKit::CGFloat statusBarHeight = 0;

    // The host's duty on every layout pass: takes `topInset` as the status bar
    // height; when it changed, sets the header reference height to it plus 82
    // and invalidates the layout. Answers whether it changed.
    bool updateStatusBarHeight(UIKit::CGFloat topInset);

    std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>> layoutAttributesForElements(
        UIKit::CGRect rect) const override;
    bool shouldInvalidateLayout(UIKit::CGRect newBounds) const override;
    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> makeAttributes() const override;
};
