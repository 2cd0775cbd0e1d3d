#pragma once

#include "Platform/UIKit/Lists/UICollectionViewLayoutAttributes.hpp"

#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UICollectionView;

// Decides where a collection view's elements go. Subclasses override the
// queries; the collection view calls prepare() before it asks anything after
// an invalidation.
class UICollectionViewLayout {
public:
    virtual ~UICollectionViewLayout() = default;

    // The collection view showing this layout (null before it is installed).
    UICollectionView* collectionView() const { return collectionView_; }

    virtual void prepare() {}
    virtual CGSize collectionViewContentSize() const { return {}; }
    virtual std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> layoutAttributesForElements(
        CGRect rect) const;
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItem(const IndexPath&) const;
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForSupplementaryView(
        const std::string& kind, const IndexPath&) const;
    // Where a scroll released with `velocity` (points per millisecond) stops,
    // given where it would stop by itself.
    virtual CGPoint targetContentOffset(CGPoint proposedContentOffset, CGPoint /*velocity*/) const {
        return proposedContentOffset;
    }
    // Whether a change of the collection view's bounds (a scroll, a resize)
    // makes the layout prepare again; by default only a change of size since
    // the last prepare does.
    virtual bool shouldInvalidateLayout(CGRect newBounds) const;
    // The attributes class of this layout: an empty instance of it.
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> makeAttributes() const {
        return std::make_shared<UICollectionViewLayoutAttributes>();
    }

    // Self-sizing: whether the layout asks displayed views for their
    // preferred attributes, and what it does with an answer that differs.
    virtual bool usesPreferredAttributes() const { return false; }
    virtual void preferredAttributesChanged(const UICollectionViewLayoutAttributes&) {}

    // The next layout pass prepares again (the collection view records the call).
    virtual void invalidateLayout();
    // As invalidateLayout, for the collection view's own reasons (data
    // reloaded or updated), without recording: also drops what the layout
    // learnt about the data (measured sizes).
    virtual void invalidateEverything() { setNeedsPrepare(); }
    bool isPrepared() const { return prepared_; }

protected:
    // Prepare again in the next layout pass (not recorded).
    void setNeedsPrepare();

private:
    friend class UICollectionView;
    UICollectionView* collectionView_ = nullptr;
    bool prepared_ = false;
    CGRect preparedBounds_;
};

} // namespace UIKit
