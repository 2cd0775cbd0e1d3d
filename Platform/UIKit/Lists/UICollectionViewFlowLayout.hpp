#pragma once

#include "Platform/UIKit/Lists/UICollectionViewLayout.hpp"

#include <map>
#include <optional>

namespace UIKit {

class UICollectionView;

enum class UICollectionViewScrollDirection { vertical, horizontal };

// Sizes and spacings a flow layout asks of the collection view's delegate
// (when it is one of these) before its own properties; nullopt means "use the
// layout's".
class UICollectionViewDelegateFlowLayout {
public:
    virtual ~UICollectionViewDelegateFlowLayout() = default;
    virtual std::optional<CGSize> sizeForItemAt(UICollectionView&, UICollectionViewLayout&, const IndexPath&) {
        return std::nullopt;
    }
    virtual std::optional<UIEdgeInsets> insetForSectionAt(UICollectionView&, UICollectionViewLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> minimumLineSpacingForSectionAt(UICollectionView&, UICollectionViewLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<CGFloat> minimumInteritemSpacingForSectionAt(UICollectionView&, UICollectionViewLayout&,
                                                                        long) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> referenceSizeForHeaderInSection(UICollectionView&, UICollectionViewLayout&, long) {
        return std::nullopt;
    }
    virtual std::optional<CGSize> referenceSizeForFooterInSection(UICollectionView&, UICollectionViewLayout&, long) {
        return std::nullopt;
    }
};

// Items in lines across the scroll direction: each line is filled from the
// leading edge with the minimum inter-item spacing and wraps when the next
// item does not fit; items are centred across their line, and an item alone
// on its line is centred along it too. Sections stack with
// their header, insets and footer. With an estimated item size the layout
// sizes each item by the size its cell prefers once it has been shown
// (estimates stand for items not shown yet).
class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    // As estimatedItemSize: measure every item, starting from itemSize.
    static constexpr CGSize automaticSize{-1, -1};

    UICollectionViewScrollDirection scrollDirection = UICollectionViewScrollDirection::vertical;
    CGSize itemSize{50, 50};
    CGSize estimatedItemSize;  // zero: no self-sizing
    CGFloat minimumLineSpacing = 10;
    CGFloat minimumInteritemSpacing = 10;
    UIEdgeInsets sectionInset;
    CGSize headerReferenceSize;
    CGSize footerReferenceSize;

    void prepare() override;
    CGSize collectionViewContentSize() const override { return contentSize_; }
    std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> layoutAttributesForElements(
        CGRect rect) const override;
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItem(const IndexPath&) const override;
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath&) const override;

    bool usesPreferredAttributes() const override { return estimatedItemSize != CGSize(); }
    void preferredAttributesChanged(const UICollectionViewLayoutAttributes& preferred) override;
    void invalidateEverything() override;

private:
    struct Section {
        std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> items;
        std::shared_ptr<UICollectionViewLayoutAttributes> header, footer;
        // Along the scroll direction: the furthest end of items 0...i, and
        // the nearest start of items i...last. Both only grow with i, so a
        // query finds the items that may meet a rectangle by two searches.
        std::vector<CGFloat> reachedEnd, laterStart;
    };
    CGSize sizeOfItem(const IndexPath& path, UICollectionViewDelegateFlowLayout* delegate);

    std::vector<Section> sections_;
    bool horizontal_ = false;  // the direction sections_ were laid out in
    CGSize contentSize_;
    std::map<IndexPath, CGSize> measured_;
};

} // namespace UIKit
