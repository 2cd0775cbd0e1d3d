/*
 * Describes where and how a layout shows one element, as a value that can be copied and compared.
 * The frame is the single store of geometry: size and centre are worked out from it and written
 * back into it. Code holding only a base pointer duplicates and compares through the virtual
 * copy() and isEqual(), so a subclass's extra fields count once it overrides both.
 */
#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Lists/IndexPath.hpp"

#include <memory>
#include <string>

namespace UIKit {

enum class UICollectionElementCategory { cell, supplementaryView };

// The kinds of supplementary views a flow layout places.
inline constexpr const char* UICollectionElementKindSectionHeader = "UICollectionElementKindSectionHeader";
inline constexpr const char* UICollectionElementKindSectionFooter = "UICollectionElementKindSectionFooter";

// Where a layout puts one element. Layouts that carry more subclass this and
// override copy() and isEqual() (the layout's makeAttributes() names the class).
class UICollectionViewLayoutAttributes {
public:
    UICollectionViewLayoutAttributes() = default;
    UICollectionViewLayoutAttributes(const UICollectionViewLayoutAttributes&) = default;
    UICollectionViewLayoutAttributes& operator=(const UICollectionViewLayoutAttributes&) = default;
    virtual ~UICollectionViewLayoutAttributes() = default;

    IndexPath indexPath;
    UICollectionElementCategory representedElementCategory = UICollectionElementCategory::cell;
    std::string representedElementKind;  // empty for cells
    CGRect frame;
    CGFloat alpha = 1;
    long zIndex = 0;
    bool isHidden = false;

    CGSize size() const { return frame.size; }
    // Keeps the origin, so the centre moves with the size.
    void setSize(CGSize size) { frame.size = size; }
    CGPoint center() const { return {frame.midX(), frame.midY()}; }
    // Uses the current size, so set the size first: for a 100 by 40 frame, centre (100, 100) gives
    // origin (50, 80).
    void setCenter(CGPoint center) {
        frame.origin = {center.x - frame.width() / 2, center.y - frame.height() / 2};
    }

    // Without an override, a subclass would be copied as this base class and lose its extra
    // fields.
    virtual std::shared_ptr<UICollectionViewLayoutAttributes> copy() const {
        return std::make_shared<UICollectionViewLayoutAttributes>(*this);
    }
    virtual bool isEqual(const UICollectionViewLayoutAttributes& other) const {
        return indexPath == other.indexPath && representedElementCategory == other.representedElementCategory &&
               representedElementKind == other.representedElementKind && frame == other.frame &&
               alpha == other.alpha && zIndex == other.zIndex && isHidden == other.isHidden;
    }
};

} // namespace UIKit
