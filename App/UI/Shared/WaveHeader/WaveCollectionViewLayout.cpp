/*
 * Pins a section header to the top of a scrolling list and changes its height with the scroll
 * offset. A bounds change invalidates the layout; the flow layout's attributes are then fetched
 * and the header's entry is replaced by an altered copy. The offset and status bar height travel
 * in that copy, so the header view can restyle itself from them.
 */
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"

#include <algorithm>
#include <cmath>

std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> WaveLayoutAttributes::copy() const {
    return std::make_shared<WaveLayoutAttributes>(*this);
}

bool WaveLayoutAttributes::isEqual(const UIKit::UICollectionViewLayoutAttributes& other) const {
    auto wave = dynamic_cast<const WaveLayoutAttributes*>(&other);
    // A collection view may skip applying attributes that compare equal, so a change of offset or
    // status bar height alone must count as a difference.
    return wave && wave->deltaY == deltaY && wave->statusBarHeight == statusBarHeight &&
           UIKit::UICollectionViewLayoutAttributes::isEqual(other);
}

WaveCollectionViewLayout::WaveCollectionViewLayout() {
    scrollDirection = UIKit::UICollectionViewScrollDirection::vertical;
    headerReferenceSize = {1, statusBarHeight + headerHeight};
}

bool WaveCollectionViewLayout::updateStatusBarHeight(UIKit::CGFloat topInset) {
    // The host calls this on every layout pass, so an unchanged inset must not invalidate the
    // layout again.
    if (topInset == statusBarHeight) return false;
    statusBarHeight = topInset;
    headerReferenceSize = {1, topInset + headerHeight};
    invalidateLayout();
    return true;
}

std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> WaveCollectionViewLayout::makeAttributes() const {
    return std::make_shared<WaveLayoutAttributes>();
}

bool WaveCollectionViewLayout::shouldInvalidateLayout(UIKit::CGRect) const { return true; }

std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>>
WaveCollectionViewLayout::layoutAttributesForElements(UIKit::CGRect rect) const {
    auto attributes = UICollectionViewFlowLayout::layoutAttributesForElements(rect);
    auto* collection = collectionView();
    if (attributes.empty() || !collection) return {};
    const std::string header = UIKit::UICollectionElementKindSectionHeader;
    auto isHeader = [&](const auto& a) {
        return a->representedElementCategory == UIKit::UICollectionElementCategory::supplementaryView &&
               a->representedElementKind == header;
    };
    // The base layout can leave the header out once its resting place is outside `rect`, so it is
    // fetched by index path to stay pinned.
    if (std::none_of(attributes.begin(), attributes.end(), isHeader))
        if (auto kept = layoutAttributesForSupplementaryView(header, UIKit::IndexPath{0, 0}))
            attributes.push_back(kept);

    const UIKit::CGFloat o = collection->contentOffset().y;
    const UIKit::CGFloat s = statusBarHeight;
    const UIKit::CGFloat fullHeight = s + headerHeight;
    const UIKit::CGFloat a = std::fabs(o);
    for (auto& element : attributes) {
        if (!isHeader(element)) continue;
        // The base layout's attributes are its own: change a copy.
        auto copy = element->copy();
        auto wave = std::dynamic_pointer_cast<WaveLayoutAttributes>(copy);
        if (!wave) Runtime::fatalError("Invalid copy: header attributes of another class", "Zave/WaveCollectionViewLayout", 115);
        wave->deltaY = o;
        wave->statusBarHeight = s;
        UIKit::CGRect frame = wave->frame;
        // For a header resting at y 0 under a status bar of 44, the full height is 126: offset -40
        // gives y -40 and height 136, offset 50 gives y 50 and height 76, and from 82 on the
        // height stays 44.
        if (o < 0) {
            frame.origin.y -= a;
            frame.size.height = std::max<UIKit::CGFloat>(0, fullHeight + a / 4);
        } else {
            frame.origin.y += a;
            frame.size.height = std::max(s, fullHeight - o);
        }
        wave->frame = frame;
        // Above the rows that scroll under it.
        wave->zIndex = 1024;
        element = wave;
    }
    return attributes;
}
