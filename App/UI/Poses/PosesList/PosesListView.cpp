/*
 * Shows the poses tab as one collection view, with the search cell alone in section 0 under a wave
 * header and the poses in section 1. A new model is compared with the old one, and only the parts
 * that differ are animated or refreshed; the first model reloads everything. The collection view
 * asks this class for counts, cells and sizes, and the answers come from the current model. Taps
 * and search input travel the other way, through callbacks that the owner sets on the view and
 * that are handed on to the search cell.
 */
#include "App/UI/Poses/PosesList/PosesListView.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Shared/WaveHeader/WaveCollectionViewLayout.hpp"
#include "App/UI/Shared/WaveHeader/WaveHeader.hpp"
#include "App/UI/Poses/PosesList/PosesListCell.hpp"
#include "App/UI/Poses/PosesList/PosesListSearchCell.hpp"
#include "Platform/Diffing/EditScript.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <algorithm>
#include <set>

namespace {
constexpr const char* sourceFile = "App/UI/Poses/PosesList/PosesListView";
} // namespace

void PosesListView::setup() {
    auto layout = std::make_shared<WaveCollectionViewLayout>();
    layout->minimumLineSpacing = 0;
    layout->minimumInteritemSpacing = 0;
    layout->sectionInset = {};
    collectionView_ = std::make_shared<UIKit::UICollectionView>(UIKit::CGRect(), layout);
    // The view acts as data source and delegate through a shared pointer to itself, so it must
    // already be owned by one when this runs.
    auto self = shared<PosesListView>();
    collectionView_->dataSource = self;
    collectionView_->setDelegate(self);
    collectionView_->setContentInset({0, 0, 20, 0});
    collectionView_->registerCell(PosesListCell::reuseIdentifier, [] { return PosesListCell::make(); });
    collectionView_->registerCell(PosesListSearchCell::reuseIdentifier, [] { return PosesListSearchCell::make(); });
    collectionView_->registerSupplementaryView(UIKit::UICollectionElementKindSectionHeader, WaveHeader::reuseIdentifier,
                                               [] { return WaveHeader::make(); });
    collectionView_->setAccessibilityIdentifier("poses.list");
    addSubview(collectionView_);
}

void PosesListView::style() {
    setBackgroundColor(Components::styleColor("FDFDFD"));
    collectionView_->showsHorizontalScrollIndicator = false;
    collectionView_->showsVerticalScrollIndicator = false;
    collectionView_->alwaysBounceVertical = true;
    collectionView_->setBackgroundColor(Components::styleColor("FDFDFD"));
    // The system adds no safe area inset of its own; the top inset reaches the layout through
    // layoutSubviews instead.
    collectionView_->contentInsetAdjustmentBehavior = UIKit::UIScrollViewContentInsetAdjustmentBehavior::never;
}

void PosesListView::layoutSubviews() {
    collectionView_->setFrame(bounds());
    // The top inset can change between layout passes, so the wave layout is given the current
    // value each time.
    if (auto wave = std::dynamic_pointer_cast<WaveCollectionViewLayout>(collectionView_->collectionViewLayout()))
        wave->updateStatusBarHeight(safeAreaInsets().top);
}

void PosesListView::scrollToTop(bool animated) { collectionView_->setContentOffset({0, 0}, animated); }

void PosesListView::update(const std::optional<PosesListVM>& oldModel) {
    const auto& current = model();
    if (!current) return;
    // Without an old model there is nothing to compare, so no row can be animated from a known
    // position.
    if (!oldModel) {
        collectionView_->reloadData();
        return;
    }
    const bool menuChanged = oldModel->isMoreFiltersMenuOpened != current->isMoreFiltersMenuOpened;
    // Selections count even when the same poses pass, because each row's model carries them along
    // with the search text.
    const bool selectionsChanged = oldModel->selectedLevels != current->selectedLevels ||
                                   oldModel->selectedTypes != current->selectedTypes ||
                                   oldModel->selectedPositions != current->selectedPositions;
    // The rows first: a batch must find the item counts it started from, so
    // the menu's layout batch comes after the rows have caught up.
    if (oldModel->filteredPoses != current->filteredPoses || oldModel->textFilter != current->textFilter ||
        selectionsChanged)
        updateRows(*oldModel, *current);
    if (menuChanged) runMenuAnimation();
    // The search cell sits in section 0, which updateRows never touches, so it is refreshed here.
    // A change of text alone does not need this, as the cell's model holds no text.
    if (menuChanged || selectionsChanged) refreshSearchCell();
}

void PosesListView::refreshSearchCell() {
    // There is no cell to find while the search cell is scrolled out of view; it then gets the
    // current model from cellForItemAt when it is next dequeued.
    auto cell = std::dynamic_pointer_cast<PosesListSearchCell>(collectionView_->cellForItem({0, 0}));
    if (cell && model()) cell->setModel(model()->searchCellVM());
}

void PosesListView::runMenuAnimation() {
    // The frame grows by 600 points while the change of height runs, so that rows past the bottom
    // edge are laid out and can slide with the rest. A frame 700 high becomes 1300 and returns to
    // 700 in the completion.
    const UIKit::CGRect remembered = collectionView_->frame();
    UIKit::CGRect taller = remembered;
    taller.size.height += 600;
    collectionView_->setFrame(taller);
    std::weak_ptr<UIKit::UICollectionView> weak = collectionView_;
    // Invalidating makes the layout ask sizeForItemAt again, which now returns the search cell's
    // height for the new menu state. The completion holds the collection view weakly, as the view
    // may be gone by then.
    collectionView_->performBatchUpdates([this] { collectionView_->collectionViewLayout()->invalidateLayout(); },
                                         [weak, remembered](bool) {
                                             if (auto collection = weak.lock()) collection->setFrame(remembered);
                                         });
}

void PosesListView::updateRows(const PosesListVM& oldModel, const PosesListVM& newModel) {
    // Deletions and the start of a move are indexes into the old list; insertions and the end of a
    // move are indexes into the new one. The batch calls expect the same convention.
    const auto script = Diffing::diff(oldModel.filteredPoses, newModel.filteredPoses);
    collectionView_->performBatchUpdates([&] {
        std::vector<UIKit::IndexPath> deletions, insertions;
        for (auto at : script.deletions) deletions.push_back({1, static_cast<long>(at)});
        for (auto at : script.insertions) insertions.push_back({1, static_cast<long>(at)});
        if (!deletions.empty()) collectionView_->deleteItems(deletions);
        if (!insertions.empty()) collectionView_->insertItems(insertions);
        std::set<std::size_t> moved;
        for (auto [from, to] : script.moves) {
            collectionView_->moveItem({1, static_cast<long>(from)}, {1, static_cast<long>(to)});
            moved.insert(from);
        }
        // The rows that stay show the new search and filters; a moved row gets
        // its model in place once the batch is done.
        const std::set<std::size_t> deleted(script.deletions.begin(), script.deletions.end());
        std::vector<UIKit::IndexPath> reloads;
        // A collection view does not accept a reload of an item that the same batch deletes or
        // moves, so both kinds are left out. With four old rows, a deletion at 1 and a move from
        // 3, rows 0 and 2 are reloaded.
        for (std::size_t i = 0; i < oldModel.filteredPoses.size(); ++i)
            if (!deleted.count(i) && !moved.count(i)) reloads.push_back({1, static_cast<long>(i)});
        if (!reloads.empty()) collectionView_->reloadItems(reloads);
    });
    // By now the batch has put the cells at their new places, so the target index finds the right
    // one. A moved row that is off screen has no cell and takes its model when it is dequeued.
    for (auto [from, to] : script.moves) {
        const UIKit::IndexPath path{1, static_cast<long>(to)};
        if (auto cell = std::dynamic_pointer_cast<PosesListCell>(collectionView_->cellForItem(path)))
            cell->setModel(newModel.cellVM(path));
    }
}

long PosesListView::numberOfItemsInSection(UIKit::UICollectionView&, long section) {
    // The search cell is counted even without a model; sizeForItemAt then gives it no area.
    if (section == 0) return 1;
    if (section == 1) return model() ? static_cast<long>(model()->filteredPoses.size()) : 0;
    Runtime::fatalErrorWithLocation("Invalid section", sourceFile, 158);
}

std::shared_ptr<UIKit::UICollectionViewCell> PosesListView::cellForItemAt(UIKit::UICollectionView& collection,
                                                                          const UIKit::IndexPath& path) {
    if (path.section == 0) {
        auto cell = collection.dequeue<PosesListSearchCell>(PosesListSearchCell::reuseIdentifier, path);
        cell->setModel(model() ? std::optional<PosesListSearchCellVM>(model()->searchCellVM()) : std::nullopt);
        // The callbacks are copied as they are at this moment, so they must be set on the view
        // before the cell is made. One replaced later does not reach a cell already handed out
        // until it is dequeued again. Setting them on every dequeue also covers a reused cell.
        cell->moreFiltersButtonTapped = moreFiltersButtonTapped;
        cell->textFilterDidChange = textFilterDidChange;
        cell->didStartSearch = didStartSearch;
        cell->didToggleLevelFilter = didToggleLevelFilter;
        cell->didToggleTypeFilter = didToggleTypeFilter;
        cell->didTogglePositionFilter = didTogglePositionFilter;
        cell->didClearAllFilters = didClearAllFilters;
        return cell;
    }
    auto cell = collection.dequeue<PosesListCell>(PosesListCell::reuseIdentifier, path);
    cell->setModel(model() ? model()->cellVM(path) : std::nullopt);
    return cell;
}

std::shared_ptr<UIKit::UICollectionReusableView> PosesListView::viewForSupplementaryElementOfKind(
    UIKit::UICollectionView& collection, const std::string& kind, const UIKit::IndexPath& path) {
    // A section header is the only kind registered in setup, so any other kind stops the program
    // before the dequeue.
    if (kind != UIKit::UICollectionElementKindSectionHeader)
        Runtime::fatalErrorWithLocation("Cannot manage this kind", sourceFile, 196);
    auto header = std::dynamic_pointer_cast<WaveHeader>(
        collection.dequeueReusableSupplementaryView(kind, WaveHeader::reuseIdentifier, path));
    header->setModel(WaveHeaderModel::poses());
    return header;
}

void PosesListView::didSelectItemAt(UIKit::UICollectionView& collection, const UIKit::IndexPath& path) {
    // Deselecting at once keeps the row from staying selected after its pose has been opened.
    collection.deselectItem(path, false);
    // A tap on the search cell itself is ignored, and so is a tap made while no callback is set,
    // since calling an empty std::function throws.
    if (path.section == 1 && didPressPose) didPressPose(static_cast<int>(path.item));
}

void PosesListView::scrollViewDidScroll(UIKit::UIScrollView&) {
    // With no target the action goes to the first responder, so any scroll ends editing in the
    // search field and hides the keyboard.
    UIKit::UIApplication::shared().sendAction("resignFirstResponder", nullptr, nullptr);
}

std::optional<UIKit::CGSize> PosesListView::sizeForItemAt(UIKit::UICollectionView& collection,
                                                          UIKit::UICollectionViewLayout&, const UIKit::IndexPath& path) {
    if (!model()) return UIKit::CGSize{0, 0};
    const UIKit::CGFloat width = collection.frame().width();
    // Only the search cell's height depends on the menu, which is why opening or closing it needs
    // a layout pass and no reload.
    if (path.section == 0) return UIKit::CGSize{width, model()->isMoreFiltersMenuOpened ? openSearchHeight : closedSearchHeight};
    return UIKit::CGSize{width, rowHeight};
}

std::optional<UIKit::CGSize> PosesListView::referenceSizeForHeaderInSection(UIKit::UICollectionView&,
                                                                            UIKit::UICollectionViewLayout& layout,
                                                                            long section) {
    auto wave = dynamic_cast<WaveCollectionViewLayout*>(&layout);
    // The header belongs to section 0 alone, and its height is taken from the wave layout. A zero
    // size gives the pose section, or any other kind of layout, no header.
    if (section != 0 || !wave) return UIKit::CGSize{0, 0};
    return UIKit::CGSize{bounds().width(), wave->headerReferenceSize.height};
}
