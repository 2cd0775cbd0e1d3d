/*
 * Shows one pose as a collection view: a header pinned to the top, a title cell, then one cell per
 * instruction. The view is data source and delegate of its collection view, so counts, cells,
 * header and sizes are answered from the current model. Each layout pass hands the view's width
 * and top safe area to the custom flow layout, which derives the header's heights from them. While
 * scrolling, that layout rewrites the header's frame from the content offset, and the cells keep
 * their places.
 */
#include "App/UI/Poses/PoseDetail/PoseDetailView.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailHeader.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <algorithm>
#include <cmath>

using UIKit::CGFloat;

PoseDetailCollectionLayout::PoseDetailCollectionLayout() {
    scrollDirection = UIKit::UICollectionViewScrollDirection::vertical;
    sectionInset = {};
    minimumLineSpacing = 0;
    headerReferenceSize = {screenWidth, restingHeaderHeight()};
}

CGFloat PoseDetailCollectionLayout::restingHeaderHeight() const {
    return topSafeAreaInset + screenWidth * (screenWidth < 500 ? 0.704 : 0.55);
}

// With the default width and inset the header rests at 20 + 375 * 0.704 = 284 and shrinks to 20 +
// 375 * 0.37 = 158.75. From a width of 500 up the two factors lie closer together.
CGFloat PoseDetailCollectionLayout::minimumHeaderHeight() const {
    return topSafeAreaInset + screenWidth * (screenWidth < 500 ? 0.37 : 0.45);
}

void PoseDetailCollectionLayout::update(CGFloat width, CGFloat topInset) {
    if (screenWidth != width) {
        screenWidth = width;
        headerReferenceSize = {width, restingHeaderHeight()};
        invalidateLayout();
    }
    if (topSafeAreaInset != topInset) {
        topSafeAreaInset = topInset;
        // When both values changed, the block above still used the old inset; this second pass
        // puts the right height in place.
        headerReferenceSize = {width, restingHeaderHeight()};
        invalidateLayout();
    }
}

std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>>
PoseDetailCollectionLayout::layoutAttributesForElements(UIKit::CGRect rect) const {
    auto attributes = UICollectionViewFlowLayout::layoutAttributesForElements(rect);
    auto* collection = collectionView();
    if (attributes.empty() || !collection) return {};
    const std::string kind = UIKit::UICollectionElementKindSectionHeader;
    auto isHeader = [&](const auto& a) { return a->representedElementKind == kind; };
    // Once the header's own place has scrolled out of rect, the flow layout need not return it. It
    // is added here, or the pinned header would vanish.
    if (std::none_of(attributes.begin(), attributes.end(), isHeader))
        if (auto header = layoutAttributesForSupplementaryView(kind, {0, 0})) attributes.push_back(header);
    const CGFloat y = collection->contentOffset().y;
    const CGFloat a = std::fabs(y);
    const CGFloat h = headerReferenceSize.height;
    for (auto& element : attributes) {
        if (!isHeader(element)) continue;
        // The shift goes into a copy, so the attributes from the flow layout stay as they were and
        // shifts cannot add up.
        auto copy = element->copy();
        UIKit::CGRect frame = copy->frame;
        // Both branches hold the header's bottom edge still while its top follows the visible
        // edge. With h = 284, y = -50 gives height 334 from -50 and y = 100 gives height 184 from
        // 100, both ending at 284. Past y = 125.25 the height stays at 158.75 and the header
        // slides over the cells, hence the high zIndex.
        if (y < 0) {
            frame.size.height = std::max<CGFloat>(0, a + h);
            frame.origin.y -= a;
        } else {
            frame.size.height = std::max(minimumHeaderHeight(), h - a);
            frame.origin.y += a;
        }
        copy->frame = frame;
        copy->zIndex = 1024;
        element = copy;
    }
    return attributes;
}

void PoseDetailView::setup() {
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), std::make_shared<PoseDetailCollectionLayout>());
    auto self = shared<PoseDetailView>();
    collectionView_->dataSource = self;
    collectionView_->setDelegate(self);
    collectionView_->registerCell(PoseDetailTitleCell::reuseIdentifier, [] { return PoseDetailTitleCell::make(); });
    collectionView_->registerCell(PoseDetailStepCell::reuseIdentifier, [] { return PoseDetailStepCell::make(); });
    collectionView_->registerSupplementaryView(UIKit::UICollectionElementKindSectionHeader, PoseDetailHeader::reuseIdentifier,
                                               [] { return PoseDetailHeader::make(); });
    collectionView_->setAccessibilityIdentifier("poseDetail.list");
    addSubview(collectionView_);
}

void PoseDetailView::style() {
    collectionView_->showsVerticalScrollIndicator = false;
    collectionView_->showsHorizontalScrollIndicator = false;
    collectionView_->alwaysBounceVertical = true;
    collectionView_->setBackgroundColor(Components::styleColor("FDFDFD"));
    collectionView_->setContentInset({});
    // The top safe area is already part of the header's height and updateLayoutSizes() adds the
    // bottom one; automatic adjustment would count them twice.
    collectionView_->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
}

// The first model loads everything. After that, only a flip of isFullScreen is passed on here,
// straight to the header and without a reload. If no header is found,
// viewForSupplementaryElementOfKind() gives it the current state when it is next requested.
void PoseDetailView::update(const std::optional<PoseDetailVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    if (!oldModel) {
        collectionView_->reloadData();
        collectionView_->collectionViewLayout()->invalidateLayout();
        return;
    }
    if (oldModel->isFullScreen != current->isFullScreen)
        if (auto header = std::dynamic_pointer_cast<PoseDetailHeader>(
                collectionView_->supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0})))
            header->setModel(PoseDetailHeaderVM{current->currentPose.playlist, current->isFullScreen});
}

void PoseDetailView::layoutSubviews() {
    collectionView_->setFrame(bounds());
    updateLayoutSizes();
}

// Runs on each layout pass; the layout invalidates itself only if width or inset differ. A bottom
// safe area of 34 gives an inset of 54.
void PoseDetailView::updateLayoutSizes() {
    if (auto layout = std::dynamic_pointer_cast<PoseDetailCollectionLayout>(collectionView_->collectionViewLayout()))
        layout->update(bounds().width(), safeAreaInsets().top);
    collectionView_->setContentInset({0, 0, safeAreaInsets().bottom + 20, 0});
}

// The extra item is the title: 4 instructions make 5 items, and a pose without instructions still
// has one.
long PoseDetailView::numberOfItemsInSection(UIKit::UICollectionView&, long) {
    return model() ? static_cast<long>(model()->currentPose.instructions.size()) + 1 : 0;
}

std::shared_ptr<UIKit::UICollectionViewCell> PoseDetailView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                           const UIKit::IndexPath& path) {
    const auto& current = model();
    if (path.item == 0) {
        auto cell = collection.dequeue<PoseDetailTitleCell>(PoseDetailTitleCell::reuseIdentifier, path);
        cell->setModel(current ? std::optional<PoseDetailTitleCellVM>(current->titleCellVM()) : std::nullopt);
        return cell;
    }
    auto cell = collection.dequeue<PoseDetailStepCell>(PoseDetailStepCell::reuseIdentifier, path);
    // Item 1 is instruction 0 but carries the number 1. The check for path.item >= 1 matters
    // because a negative index would wrap to a huge value in the unsigned cast.
    const auto step = static_cast<std::size_t>(path.item - 1);
    if (current && path.item >= 1 && step < current->currentPose.instructions.size())
        cell->setModel(PoseDetailStepCellVM{current->currentPose.instructions[step], static_cast<int>(path.item)});
    else
        cell->setModel(std::nullopt);
    return cell;
}

std::shared_ptr<UIKit::UICollectionReusableView> PoseDetailView::viewForSupplementaryElementOfKind(
    UIKit::UICollectionView& collection, const std::string& kind, const UIKit::IndexPath& path) {
    // setup() registers a view for the section header alone, so there is nothing to dequeue for
    // another kind.
    if (kind != UIKit::UICollectionElementKindSectionHeader)
        Runtime::fatalErrorWithLocation("Cannot manage this kind", "App/UI/Poses/PoseDetail/PoseDetailView", 184);
    auto header = std::dynamic_pointer_cast<PoseDetailHeader>(
        collection.dequeueReusableSupplementaryView(kind, PoseDetailHeader::reuseIdentifier, path));
    const auto& current = model();
    if (current) header->setModel(PoseDetailHeaderVM{current->currentPose.playlist, current->isFullScreen});
    else header->setModel(std::nullopt);
    header->userDidTapCloseButton = userDidTapCloseButton;
    header->userDidTapFullScreenButton = userDidTapFullScreenButton;
    return header;
}

// Must keep the same item mapping as cellForItemAt() and build the same models, since sizes are
// computed from the model and not from a cell. No model or an item out of range gives a zero size.
std::optional<UIKit::CGSize> PoseDetailView::sizeForItemAt(UIKit::UICollectionView& collection,
                                                           UIKit::UICollectionViewLayout&, const UIKit::IndexPath& path) {
    const auto& current = model();
    if (!current) return UIKit::CGSize{0, 0};
    const auto bounds = collection.bounds();
    if (path.item == 0) return PoseDetailTitleCell::size(current->titleCellVM(), bounds.width(), bounds.height());
    const auto step = static_cast<std::size_t>(path.item - 1);
    if (path.item < 1 || step >= current->currentPose.instructions.size()) return UIKit::CGSize{0, 0};
    return PoseDetailStepCell::size({current->currentPose.instructions[step], static_cast<int>(path.item)}, bounds.width(),
                                    bounds.height());
}
