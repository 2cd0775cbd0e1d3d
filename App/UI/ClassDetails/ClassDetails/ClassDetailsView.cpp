/*
 * Shows the class details as one collection view and passes the user's actions out through
 * callbacks. The view is its own data source and delegate: a changed model leads to a reload, and
 * the reload asks for counts, cells and the header, which are filled from the current model.
 * Layout waits for a top safe area inset, since the header's height depends on it. Taps in cells
 * and the header go through weak references to the view and then to whichever callback is set at
 * that moment.
 */
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsView.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsCells.hpp"
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsHeader.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

using UIKit::CGFloat;
using ClassType = UIState::ClassDetailState::ClassType;

// The cell and header kinds are registered here under the identifiers used later for dequeuing; a
// new kind of cell needs its own registration before the list can ask for it.
void ClassDetailsView::setup() {
    auto layout = std::make_shared<ClassDetailsCollectionLayout>();
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {};
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    auto self = shared<ClassDetailsView>();
    collectionView_->dataSource = self;
    collectionView_->setDelegate(self);
    collectionView_->registerCell(ClassDetailsInfoCell::reuseIdentifier, [] { return ClassDetailsInfoCell::make(); });
    collectionView_->registerCell(ClassDetailsPoseCell::reuseIdentifier, [] { return ClassDetailsPoseCell::make(); });
    collectionView_->registerSupplementaryView(UIKit::UICollectionElementKindSectionHeader, ClassDetailsHeader::reuseIdentifier,
                                               [] { return ClassDetailsHeader::make(); });
    collectionView_->setAccessibilityIdentifier("classDetails.list");
    addSubview(collectionView_);
}

void ClassDetailsView::style() {
    // Leaves room under the last row, so it can be scrolled clear of the bottom edge.
    collectionView_->setContentInset({0, 0, bottomInset, 0});
    // The header's height already includes the status bar, so an automatic inset would count the
    // safe area a second time.
    collectionView_->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
    collectionView_->showsHorizontalScrollIndicator = false;
    collectionView_->showsVerticalScrollIndicator = false;
    collectionView_->setBackgroundColor(Components::styleColor("FDFDFD"));
    setBackgroundColor(Components::styleColor("FDFDFD"));
}

// Does nothing without a model or when the model is unchanged. The first model reloads the list;
// later ones reload it when the type, poses, class or course name differ, since cells copy their
// values from the model as they are made.
void ClassDetailsView::update(const std::optional<ClassDetailsVM>& oldModel) {
    const auto& vm = model();
    if (!vm || (oldModel && *oldModel == *vm)) return;
    if (!oldModel || !(oldModel->type == vm->type) || oldModel->poses != vm->poses || !(oldModel->zaveClass == vm->zaveClass) ||
        oldModel->courseUiName != vm->courseUiName)
        collectionView_->reloadData();
}

void ClassDetailsView::layoutSubviews() {
    UIView::layoutSubviews();
    const CGFloat top = safeAreaInsets().top;
    // Until the top inset is known the list keeps its empty frame, so it is not laid out with a
    // header of the wrong height.
    if (top <= 0) return;
    collectionView_->setFrame(bounds());
    auto layout = std::dynamic_pointer_cast<ClassDetailsCollectionLayout>(collectionView_->collectionViewLayout());
    // Invalidating on a changed inset alone keeps ordinary layout passes from rebuilding the
    // list's layout.
    if (layout && layout->statusBarHeight != top) {
        layout->statusBarHeight = top;
        // Just the height matters here: referenceSizeForHeaderInSection reads it back and supplies
        // the real width, so the 1 is never used as the header's width by this view.
        layout->headerReferenceSize = {1, top + ClassDetailsCollectionLayout::restHeightOffset};
        layout->invalidateLayout();
    }
}

// Lays out at once instead of waiting for the next pass, so that the list gets its frame and
// header height as soon as the inset arrives.
void ClassDetailsView::safeAreaInsetsDidChange() {
    UIView::safeAreaInsetsDidChange();
    setNeedsLayout();
    layoutIfNeeded();
}

// Works on a header that already exists, so call it after the list has been laid out; before that
// it does nothing. Daily and course classes each get their own identifier, and a free class gets
// none.
void ClassDetailsView::setupTransitions(const ClassType& classType) {
    auto header = std::dynamic_pointer_cast<ClassDetailsHeader>(
        collectionView_->supplementaryView(UIKit::UICollectionElementKindSectionHeader, {0, 0}));
    if (!header) return;
    if (std::holds_alternative<ClassType::Daily>(classType.value)) header->setupTransitions("prestal.more_classes");
    else if (std::holds_alternative<ClassType::Course>(classType.value)) header->setupTransitions("prestal.your_course");
}

// The information row is there even without a model, and its cell is then given an empty one. A
// section other than 0 or 1 stops the program, so this must stay in step with numberOfSections.
long ClassDetailsView::numberOfItemsInSection(UIKit::UICollectionView&, long section) {
    if (section == 0) return 1;
    if (section == 1) return model() ? static_cast<long>(model()->poses.size()) : 0;
    Runtime::fatalErrorWithLocation("Can't have more than 2 sections");
}

std::shared_ptr<UIKit::UICollectionViewCell> ClassDetailsView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                             const UIKit::IndexPath& path) {
    const auto& vm = model();
    // The cell keeps the closure and the list keeps the cell, so a strong reference to the view
    // here would form a cycle.
    std::weak_ptr<ClassDetailsView> weak = shared<ClassDetailsView>();
    if (path.section == 0) {
        auto cell = collection.dequeue<ClassDetailsInfoCell>(ClassDetailsInfoCell::reuseIdentifier, path);
        cell->setModel(vm ? std::optional<ClassDetailsInfoCellVM>({vm->type, vm->lengthText(), vm->focusName}) : std::nullopt);
        cell->didTapSettings = [weak] {
            if (auto self = weak.lock(); self && self->didTapOnSettings) self->didTapOnSettings();
        };
        return cell;
    }
    if (path.section == 1) {
        auto cell = collection.dequeue<ClassDetailsPoseCell>(ClassDetailsPoseCell::reuseIdentifier, path);
        const auto index = static_cast<std::size_t>(path.item);
        // The sign is checked as well because a negative item turns into a huge index when cast.
        if (vm && path.item >= 0 && index < vm->poses.size()) {
            const auto& pose = vm->poses[index].appDefined;
            // The last value is true for the final row alone: with 5 poses, index 4 gives 4 + 1 ==
            // 5.
            cell->setModel(ClassDetailsPoseCellVM{pose.name, pose.level, pose.smallPreview, index + 1 == vm->poses.size()});
        } else {
            cell->setModel(std::nullopt);
        }
        return cell;
    }
    Runtime::fatalErrorWithLocation("Cannot manage cell at indexPath [" + std::to_string(path.section) + ", " +
                                    std::to_string(path.item) + "]");
}

// Sets the callbacks and the model on each dequeue, because a reused header may carry those of an
// earlier use. Kinds other than a section header stop the program.
std::shared_ptr<UIKit::UICollectionReusableView> ClassDetailsView::viewForSupplementaryElementOfKind(
    UIKit::UICollectionView& collection, const std::string& kind, const UIKit::IndexPath& path) {
    if (kind != UIKit::UICollectionElementKindSectionHeader) Runtime::fatalErrorWithLocation("Cannot manage this kind");
    auto header = std::dynamic_pointer_cast<ClassDetailsHeader>(
        collection.dequeueReusableSupplementaryView(kind, ClassDetailsHeader::reuseIdentifier, path));
    std::weak_ptr<ClassDetailsView> weak = shared<ClassDetailsView>();
    header->topBanner()->didDismiss = [weak] {
        if (auto self = weak.lock(); self && self->didDismiss) self->didDismiss();
    };
    header->didTapStartClass = [weak] {
        if (auto self = weak.lock(); self && self->didTapStartClass) self->didTapStartClass();
    };
    const auto& vm = model();
    header->setModel(vm ? std::optional<ClassDetailsHeaderVM>({vm->type, vm->zaveClass, vm->focusName, vm->currentClassIndex,
                                                              vm->totalNumberOfClasses, vm->courseUiName})
                        : std::nullopt);
    return header;
}

// Clears the list's selection first, so the row does not stay selected. The information row is
// ignored; a pose row without a matching pose still reports, with an empty value, so the receiver
// has to handle that case.
void ClassDetailsView::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    collection.deselectItem(path, false);
    if (path.section != 1) return;
    const auto& vm = model();
    const auto index = static_cast<std::size_t>(path.item);
    // A copy, so the receiver's pose does not depend on the model staying as it is.
    std::optional<ClassDetailsVM::PoseResource> pose;
    if (vm && path.item >= 0 && index < vm->poses.size()) pose = vm->poses[index];
    if (didTapOnPose) didTapOnPose(std::move(pose));
}

// Pose rows have a fixed height. The information row is measured by its own cell once the list has
// one, and takes the default height until then, so its height can change on a later layout.
std::optional<UIKit::CGSize> ClassDetailsView::sizeForItemAt(UIKit::UICollectionView& collection, UIKit::UICollectionViewLayout&,
                                                             const UIKit::IndexPath& path) {
    const CGFloat width = collection.bounds().width();
    if (path.section == 1) return UIKit::CGSize{width, poseRowHeight};
    if (auto cell = std::dynamic_pointer_cast<ClassDetailsInfoCell>(collection.cellForItem(path)))
        return cell->sizeThatFits({width, defaultInfoHeight});
    return UIKit::CGSize{width, defaultInfoHeight};
}

// Section 1 has no header, which a zero size tells the flow layout. Section 0 takes the height
// that layoutSubviews stored, or 0 with a layout of another class.
std::optional<UIKit::CGSize> ClassDetailsView::referenceSizeForHeaderInSection(UIKit::UICollectionView& collection,
                                                                               UIKit::UICollectionViewLayout& layout,
                                                                               long section) {
    if (section != 0) return UIKit::CGSize{0, 0};
    auto* ours = dynamic_cast<ClassDetailsCollectionLayout*>(&layout);
    return UIKit::CGSize{collection.bounds().width(), ours ? ours->headerReferenceSize.height : 0};
}
