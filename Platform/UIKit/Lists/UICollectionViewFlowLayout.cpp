/*
 * Places items in wrapped lines, section after section, and answers which elements meet a
 * rectangle. prepare() reads the collection view and its delegate, does its arithmetic as if
 * scrolling were vertical, and stores real frames in sections_. The queries read that result and
 * hand out copies, so a caller cannot alter the stored frames. Sizes reported for displayed cells
 * collect in measured_, which the next prepare() uses in place of the estimates. Answers therefore
 * reflect the last prepare(), not later changes to the properties.
 */
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include "Platform/UIKit/Lists/UICollectionView.hpp"

#include <algorithm>

namespace UIKit {

namespace {

// The horizontal layout is the vertical one with the axes swapped.
CGSize swapped(CGSize s) { return {s.height, s.width}; }
UIEdgeInsets swapped(UIEdgeInsets i) { return {i.left, i.top, i.right, i.bottom}; }
// Swapping twice gives back the original, so one function converts both to and from the vertical
// form.
CGRect swapped(CGRect r) { return {r.origin.y, r.origin.x, r.size.height, r.size.width}; }

// Rectangles that only touch do not meet: one ending at y 100 and one starting there give false.
bool intersects(const CGRect& a, const CGRect& b) {
    return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

} // namespace

// Under self-sizing a measured size wins, then a concrete estimate, which hides the delegate's
// size. With automaticSize, or without self-sizing, the delegate is asked and itemSize is the last
// resort.
CGSize UICollectionViewFlowLayout::sizeOfItem(const IndexPath& path, UICollectionViewDelegateFlowLayout* delegate) {
    if (usesPreferredAttributes()) {
        if (auto found = measured_.find(path); found != measured_.end()) return found->second;
        if (estimatedItemSize != automaticSize) return estimatedItemSize;
    }
    if (delegate)
        if (auto size = delegate->sizeForItemAt(*collectionView(), *this, path)) return *size;
    return itemSize;
}

void UICollectionViewFlowLayout::prepare() {
    sections_.clear();
    contentSize_ = {};
    auto* view = collectionView();
    if (!view) return;
    auto* delegate = dynamic_cast<UICollectionViewDelegateFlowLayout*>(view->delegate().get());
    bool horizontal = scrollDirection == UICollectionViewScrollDirection::horizontal;
    horizontal_ = horizontal;
    auto axis = [horizontal](auto value) { return horizontal ? swapped(value) : value; };
    auto insets = view->adjustedContentInset();
    CGSize bounds = axis(view->bounds().size);
    UIEdgeInsets viewInsets = axis(insets);
    // Across the scroll direction: the room between the view's insets.
    CGFloat across = bounds.width - viewInsets.left - viewInsets.right;
    CGFloat y = 0;
    long sectionCount = view->numberOfSections();
    for (long s = 0; s < sectionCount; ++s) {
        Section section;
        auto inset = axis(delegate ? delegate->insetForSectionAt(*view, *this, s).value_or(sectionInset) : sectionInset);
        CGFloat lineSpacing =
            delegate ? delegate->minimumLineSpacingForSectionAt(*view, *this, s).value_or(minimumLineSpacing)
                     : minimumLineSpacing;
        CGFloat itemSpacing =
            delegate ? delegate->minimumInteritemSpacingForSectionAt(*view, *this, s).value_or(minimumInteritemSpacing)
                     : minimumInteritemSpacing;
        // Only the extent along the scroll direction counts: a 200 by 40 header takes 40 points in
        // a vertical layout and 200 in a horizontal one. The other extent is replaced by the full
        // room across, and a zero extent makes no header.
        auto header = axis(delegate ? delegate->referenceSizeForHeaderInSection(*view, *this, s).value_or(headerReferenceSize)
                                    : headerReferenceSize);
        auto footer = axis(delegate ? delegate->referenceSizeForFooterInSection(*view, *this, s).value_or(footerReferenceSize)
                                    : footerReferenceSize);
        auto supplementary = [&](const char* kind, CGFloat height) {
            auto attributes = makeAttributes();
            attributes->indexPath = IndexPath::forItem(0, s);
            attributes->representedElementCategory = UICollectionElementCategory::supplementaryView;
            attributes->representedElementKind = kind;
            attributes->frame = axis(CGRect(0, y, across, height));
            y += height;
            return attributes;
        };
        if (header.height > 0) section.header = supplementary(UICollectionElementKindSectionHeader, header.height);
        y += inset.top;
        CGFloat lineStart = inset.left;
        CGFloat lineEnd = across - inset.right;
        CGFloat x = lineStart, lineHeight = 0;
        std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> line;
        auto finishLine = [&] {
            for (auto& a : line) {
                auto r = axis(a->frame);
                // An item alone on its line stands in the middle of the room
                // between the insets (at the start when it is wider).
                if (line.size() == 1)
                    r.origin.x = lineStart + std::max<CGFloat>(0, (lineEnd - lineStart - r.width()) / 2);
                r.origin.y = y + (lineHeight - r.height()) / 2;
                a->frame = axis(r);
            }
            y += lineHeight;
            line.clear();
        };
        long count = view->numberOfItems(s);
        for (long i = 0; i < count; ++i) {
            auto path = IndexPath::forItem(i, s);
            auto size = axis(sizeOfItem(path, delegate));
            // With 320 across, no insets, 50-wide items and spacing 10, the fifth item ends at 290
            // and the sixth would end at 350, so it wraps. An item wider than the line still goes
            // on an empty one, and the tiny margin absorbs rounding errors.
            if (!line.empty() && x + size.width > lineEnd + 1e-9) {
                finishLine();
                y += lineSpacing;
                x = lineStart;
                lineHeight = 0;
            }
            auto attributes = makeAttributes();
            attributes->indexPath = path;
            attributes->frame = axis(CGRect(x, y, size.width, size.height));
            line.push_back(attributes);
            section.items.push_back(attributes);
            x += size.width + itemSpacing;
            lineHeight = std::max(lineHeight, size.height);
        }
        // The last line gets no line spacing after it; an empty section still takes its insets,
        // header and footer.
        if (!line.empty()) finishLine();
        section.reachedEnd.resize(section.items.size());
        section.laterStart.resize(section.items.size());
        // Centring can leave ends out of order: a 100-high item followed by a 50-high one ends at
        // 100 and then 75. The running maximum makes that 100, 100, which a binary search can use.
        for (std::size_t i = 0; i < section.items.size(); ++i) {
            CGFloat end = axis(section.items[i]->frame).maxY();
            section.reachedEnd[i] = i == 0 ? end : std::max(section.reachedEnd[i - 1], end);
        }
        // Runs backwards for the same reason: a 50-high item before a 100-high one starts at 25
        // and then 0, which becomes 0, 0.
        for (std::size_t i = section.items.size(); i-- > 0;) {
            CGFloat start = axis(section.items[i]->frame).minY();
            section.laterStart[i] = i + 1 == section.items.size() ? start : std::min(section.laterStart[i + 1], start);
        }
        y += inset.bottom;
        if (footer.height > 0) section.footer = supplementary(UICollectionElementKindSectionFooter, footer.height);
        sections_.push_back(std::move(section));
    }
    contentSize_ = axis(CGSize{across, y});
}

std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> UICollectionViewFlowLayout::layoutAttributesForElements(
    CGRect rect) const {
    std::vector<std::shared_ptr<UICollectionViewLayoutAttributes>> out;
    auto add = [&](const std::shared_ptr<UICollectionViewLayoutAttributes>& a) {
        if (a && intersects(a->frame, rect)) out.push_back(a->copy());
    };
    // Uses the direction saved by prepare(), since scrollDirection may have been set anew in the
    // meantime.
    CGFloat from = horizontal_ ? rect.minX() : rect.minY(), to = horizontal_ ? rect.maxX() : rect.maxY();
    for (const auto& section : sections_) {
        add(section.header);
        // Items before `first` end at or before the rectangle; those from `last` on start at or after it.
        auto first = std::upper_bound(section.reachedEnd.begin(), section.reachedEnd.end(), from) - section.reachedEnd.begin();
        auto last = std::lower_bound(section.laterStart.begin(), section.laterStart.end(), to) - section.laterStart.begin();
        // The searches only narrow the range; add() still tests each frame, also across the scroll
        // direction. When first is not below last, no item is added.
        for (auto i = first; i < last; ++i) add(section.items[static_cast<std::size_t>(i)]);
        add(section.footer);
    }
    return out;
}

std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForItem(
    const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<long>(sections_.size())) return nullptr;
    const auto& items = sections_[static_cast<std::size_t>(path.section)].items;
    if (path.item < 0 || path.item >= static_cast<long>(items.size())) return nullptr;
    return items[static_cast<std::size_t>(path.item)]->copy();
}

std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionViewFlowLayout::layoutAttributesForSupplementaryView(
    const std::string& kind, const IndexPath& path) const {
    if (path.section < 0 || path.section >= static_cast<long>(sections_.size())) return nullptr;
    const auto& section = sections_[static_cast<std::size_t>(path.section)];
    const auto& found = kind == UICollectionElementKindSectionHeader ? section.header
                        : kind == UICollectionElementKindSectionFooter ? section.footer
                                                                        : nullptr;
    return found ? found->copy() : nullptr;
}

void UICollectionViewFlowLayout::preferredAttributesChanged(const UICollectionViewLayoutAttributes& preferred) {
    // Keyed by index path, so a size stays with the position until it is replaced or
    // invalidateEverything() runs.
    measured_[preferred.indexPath] = preferred.size();
    setNeedsPrepare();
}

// After a data change an index path may name another item, so sizes measured under it no longer
// hold.
void UICollectionViewFlowLayout::invalidateEverything() {
    measured_.clear();
    setNeedsPrepare();
}

} // namespace UIKit
