/*
 * Shows a data source's items as views placed by a layout, keeping views for the elements that
 * meet the visible bounds. A layout pass prepares the layout, compares its attributes with the
 * views on display, puts those that dropped out into reuse pools and asks the data source for the
 * missing ones, which it takes from the same pools by dequeuing. Item updates are checked against
 * the counts before and after, then carry displayed cells and the selection to their new index
 * paths. A touch highlights an item first and selects it when it ends.
 */
#include "Platform/UIKit/Lists/UICollectionView.hpp"

#include "Platform/Diffing/EditScript.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Lists/Internals/ReusePool.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <algorithm>
#include <string>

namespace UIKit {

namespace {
// Stands for the element kind in the pool names of cells, so a cell and a supplementary view with
// the same reuse identifier never share a pool.
constexpr const char* cellKind = "UICollectionElementKindCell";
} // namespace

// A data source must override this once its layout gives attributes for supplementary views; the
// default stops the program when showVisibleElements() asks for one.
std::shared_ptr<UICollectionReusableView> UICollectionViewDataSource::viewForSupplementaryElementOfKind(
    UICollectionView&, const std::string& kind, const IndexPath&) {
    Runtime::fatalError("The data source gives no supplementary view of kind " + kind);
}

UICollectionView::UICollectionView(CGRect frame, std::shared_ptr<UICollectionViewLayout> layout) : UIScrollView(frame) {
    setCollectionViewLayout(std::move(layout));
}

// The layout is shared and may outlive the view, so its raw pointer back must be cleared here.
UICollectionView::~UICollectionView() {
    if (layout_) layout_->collectionView_ = nullptr;
}

// The old layout is let go before the new one is attached, so setting the same layout again also
// works. Views on display stay until the next pass, which prepares the new layout and recycles
// what it no longer wants.
void UICollectionView::setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout) {
    Runtime::precondition(layout != nullptr, "UICollectionView must be initialized with a non-nil layout parameter");
    if (layout_) layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    layout_->collectionView_ = this;
    layout_->prepared_ = false;
    setNeedsLayout();
}

// The same object is held twice: here with its full type, and in the base class as the scroll
// view's delegate. The layout is invalidated because element sizes may come from the delegate.
void UICollectionView::setDelegate(const std::shared_ptr<UICollectionViewDelegate>& delegate) {
    collectionDelegate_ = delegate;
    UIScrollView::delegate = delegate;
    layout_->invalidateEverything();
}

// Registering an identifier again replaces the factory, but views already pooled under that
// identifier are still handed out before the new factory is used.
void UICollectionView::registerCell(const std::string& reuseIdentifier, CellFactory make) {
    cellFactories_[reuseIdentifier] = std::move(make);
}

void UICollectionView::registerSupplementaryView(const std::string& kind, const std::string& reuseIdentifier,
                                                 SupplementaryFactory make) {
    supplementaryFactories_[{kind, reuseIdentifier}] = std::move(make);
}

namespace {
// Being noreturn, it lets the dequeue calls use the iterator they looked up without a further
// branch.
[[noreturn]] void notRegistered(const std::string& kind, const std::string& identifier) {
    Runtime::fatalError("could not dequeue a view of kind: " + kind + " with identifier " + identifier +
                        " - must register a class for the identifier");
}
} // namespace

std::shared_ptr<UICollectionViewCell> UICollectionView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                            const IndexPath&) {
    auto factory = cellFactories_.find(reuseIdentifier);
    if (factory == cellFactories_.end()) notRegistered(cellKind, reuseIdentifier);
    // The pool name must be built as recycle() builds it: identifier "photo" gives
    // "UICollectionElementKindCell/photo". The identifier stamped on a new cell is what later
    // leads it back to this pool, and what showVisibleElements() checks to tell that the cell was
    // dequeued.
    return detail::dequeueFromPool<UICollectionViewCell>(
        pools_[std::string(cellKind) + "/" + reuseIdentifier], factory->second,
        [&](UICollectionViewCell& cell) { cell.reuseIdentifier_ = reuseIdentifier; }, "A registered cell class made no cell");
}

std::shared_ptr<UICollectionReusableView> UICollectionView::dequeueReusableSupplementaryView(
    const std::string& kind, const std::string& reuseIdentifier, const IndexPath&) {
    auto factory = supplementaryFactories_.find({kind, reuseIdentifier});
    if (factory == supplementaryFactories_.end()) notRegistered(kind, reuseIdentifier);
    return detail::dequeueFromPool<UICollectionReusableView>(
        pools_[kind + "/" + reuseIdentifier], factory->second,
        [&](UICollectionReusableView& view) { view.reuseIdentifier_ = reuseIdentifier; },
        "A registered supplementary view class made no view");
}

std::size_t UICollectionView::pooledViewCount() const {
    std::size_t count = 0;
    for (const auto& [identifier, pool] : pools_) count += pool.size();
    return count;
}

// Counts are asked for once and kept until reloadData() or commit() drops them. Without a data
// source an empty list is kept just the same, so a source set after that is not consulted until
// one of those two runs.
void UICollectionView::ensureCounts() {
    if (counts_) return;
    std::vector<long> counts;
    if (auto source = dataSource.lock()) {
        long sections = source->numberOfSections(*this);
        for (long s = 0; s < sections; ++s) counts.push_back(source->numberOfItemsInSection(*this, s));
    }
    counts_ = std::move(counts);
}

long UICollectionView::numberOfSections() {
    ensureCounts();
    return static_cast<long>(counts_->size());
}

long UICollectionView::numberOfItems(long section) {
    ensureCounts();
    // A section out of range counts as empty, which lets showVisibleElements() drop cell
    // attributes for sections that do not exist.
    if (section < 0 || section >= static_cast<long>(counts_->size())) return 0;
    return (*counts_)[static_cast<std::size_t>(section)];
}

void UICollectionView::layoutInvalidated() {
    updates_.push_back({UICollectionViewUpdate::Kind::invalidateLayout, {}, batch_.has_value()});
}

// Takes an element off display and into its pool; a key not on display is ignored. The key must be
// a copy and not a reference into displayed_, since the erase destroys the map's own key while
// this one is still needed below.
void UICollectionView::recycle(const Key& key) {
    auto found = displayed_.find(key);
    if (found == displayed_.end()) return;
    // This copy keeps the view alive between leaving displayed_ and entering the pool. The
    // delegate is told after the erase, so cellForItem() no longer finds the cell by then.
    auto view = found->second;
    displayed_.erase(found);
    if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(view))
        if (auto d = delegate()) d->didEndDisplaying(*this, *cell, std::get<2>(key));
    view->removeFromSuperview();
    const auto& kind = std::get<0>(key) == UICollectionElementCategory::cell ? std::string(cellKind) : std::get<1>(key);
    pools_[kind + "/" + view->reuseIdentifier()].push_back(view);
}

void UICollectionView::layoutSubviews() {
    UIScrollView::layoutSubviews();
    // Bounds that moved since the layout was prepared may want it prepared
    // again, in this pass: asking for another pass from inside this one would
    // lay the list out on every pass from then on.
    if (layout_->prepared_ && bounds() != layout_->preparedBounds_ && layout_->shouldInvalidateLayout(bounds()))
        layout_->prepared_ = false;
    // Self-sizing views may change the layout; a few rounds settle it. A
    // delegate may size an element from its view once that view is on screen,
    // so the preparation that first puts views on screen is done once more,
    // in this pass.
    bool preparedAgain = false;
    for (int round = 0; round < 4; ++round) {
        bool firstViews = false;
        if (!layout_->prepared_) {
            ensureCounts();
            // The bounds are noted before preparing, so the check at the top of the next pass
            // compares against the bounds this preparation used.
            layout_->preparedBounds_ = bounds();
            layout_->prepare();
            layout_->prepared_ = true;
            setContentSize(layout_->collectionViewContentSize());
            // Read before views are shown, as it asks whether this preparation is the one that
            // puts the first views up. On a fresh list round 0 prepares and shows, round 1
            // prepares again with views on screen, and the loop ends there if no cell asks for
            // another size.
            firstViews = displayed_.empty();
        }
        const bool changed = showVisibleElements();
        if (firstViews && !preparedAgain && !displayed_.empty()) {
            preparedAgain = true;
            layout_->prepared_ = false;
            continue;
        }
        if (!changed) break;
    }
}

// Brings displayed_ in line with what the layout wants in the bounds. Returns true when a cell's
// preferred size left the layout unprepared, so that layoutSubviews() goes another round.
bool UICollectionView::showVisibleElements() {
    auto source = dataSource.lock();
    auto visible = layout_->layoutAttributesForElements(bounds());
    std::map<Key, std::shared_ptr<UICollectionViewLayoutAttributes>> wanted;
    for (auto& attributes : visible) {
        // Skips attributes for items beyond the current counts, so the data source is not asked
        // for a cell it does not have.
        if (attributes->representedElementCategory == UICollectionElementCategory::cell &&
            attributes->indexPath.item >= numberOfItems(attributes->indexPath.section))
            continue;
        // The map gives each element one entry, the last attributes winning if the layout repeats
        // it. Lookups of cells elsewhere use an empty kind, so cell attributes must carry an empty
        // one too.
        wanted[{attributes->representedElementCategory, attributes->representedElementKind, attributes->indexPath}] =
            attributes;
    }
    // The keys are gathered first because recycle() erases from displayed_, which would break the
    // loop over it.
    std::vector<Key> gone;
    for (const auto& [key, view] : displayed_)
        if (!wanted.count(key)) gone.push_back(key);
    // Recycling comes before new views are asked for, so a cell that just scrolled out at one end
    // can be dequeued for the item coming in at the other.
    for (const auto& key : gone) recycle(key);

    bool layoutChanged = false;
    for (const auto& [key, attributes] : wanted) {
        // Makes an empty entry for an element not yet shown. The reference stays good if other
        // entries are added, as std::map does not move its elements.
        auto& view = displayed_[key];
        const auto& path = attributes->indexPath;
        bool isCell = attributes->representedElementCategory == UICollectionElementCategory::cell;
        if (!view) {
            Runtime::precondition(source != nullptr, "A collection view with items has no data source");
            if (isCell) {
                auto cell = source->cellForItemAt(*this, path);
                Runtime::precondition(cell && !cell->reuseIdentifier().empty(),
                                      "The cell returned from cellForItemAt was not retrieved by calling "
                                      "dequeueReusableCell");
                // A pooled cell may still look as it did for its former item, so its selected
                // state is set from selected_, which also remembers items that are off screen.
                cell->setSelected(selected_.count(path) > 0);
                view = cell;
            } else {
                view = source->viewForSupplementaryElementOfKind(*this, attributes->representedElementKind, path);
                Runtime::precondition(view && !view->reuseIdentifier().empty(),
                                      "The view returned from viewForSupplementaryElementOfKind was not retrieved "
                                      "by calling dequeueReusableSupplementaryView");
            }
            addSubview(view);
            if (auto cell = std::dynamic_pointer_cast<UICollectionViewCell>(view))
                if (auto d = delegate()) d->willDisplay(*this, *cell, path);
        }
        // Runs for views already on display as well as new ones, so a changed layout moves them
        // without asking the data source again.
        view->setFrame(attributes->frame);
        view->setHidden(attributes->isHidden);
        view->setAlpha(attributes->alpha);
        view->apply(*attributes);
        if (isCell && layout_->usesPreferredAttributes()) {
            auto preferred = view->preferredLayoutAttributesFitting(*attributes);
            // A preferred size equal to the one given changes nothing, which is what lets the
            // rounds come to an end.
            if (preferred && preferred->size() != attributes->size()) {
                layout_->preferredAttributesChanged(*preferred);
                layoutChanged = true;
            }
        }
    }
    return layoutChanged && !layout_->prepared_;
}

// Marks the layout for preparation when scrolling matters to it. One already waiting to be
// prepared is left alone, as it will see the new bounds anyway.
void UICollectionView::contentOffsetDidChange() {
    if (layout_->prepared_ && layout_->shouldInvalidateLayout(bounds())) layout_->setNeedsPrepare();
}

// The scroll view's own resting place is worked out first and the layout then has the last word.
// The layout gets the velocity divided by 1000, so 500 reaches it as 0.5.
CGPoint UICollectionView::restingOffset(CGPoint proposed, CGPoint velocity) const {
    return layout_->targetContentOffset(UIScrollView::restingOffset(proposed, velocity),
                                        {velocity.x / 1000, velocity.y / 1000});
}

// Recycles every displayed view, supplementary ones included, and drops the counts. The source is
// asked again when the counts are next needed; the layout pass is only requested here, whereas
// commit() runs it before returning.
void UICollectionView::reloadData() {
    updates_.push_back({UICollectionViewUpdate::Kind::reloadData, {}, false});
    std::vector<Key> all;
    for (const auto& [key, view] : displayed_) all.push_back(key);
    for (const auto& key : all) recycle(key);
    counts_.reset();
    layout_->invalidateEverything();
    setNeedsLayout();
}

void UICollectionView::reloadItems(const std::vector<IndexPath>& paths) {
    updates_.push_back({UICollectionViewUpdate::Kind::reloadItems, paths, batch_.has_value()});
    if (batch_) batch_->reloads.insert(batch_->reloads.end(), paths.begin(), paths.end());
    else commit({{}, {}, paths, {}});
}

void UICollectionView::insertItems(const std::vector<IndexPath>& paths) {
    updates_.push_back({UICollectionViewUpdate::Kind::insertItems, paths, batch_.has_value()});
    if (batch_) batch_->insertions.insert(batch_->insertions.end(), paths.begin(), paths.end());
    else commit({{}, paths, {}, {}});
}

void UICollectionView::deleteItems(const std::vector<IndexPath>& paths) {
    updates_.push_back({UICollectionViewUpdate::Kind::deleteItems, paths, batch_.has_value()});
    if (batch_) batch_->deletions.insert(batch_->deletions.end(), paths.begin(), paths.end());
    else commit({paths, {}, {}, {}});
}

void UICollectionView::moveItem(const IndexPath& from, const IndexPath& to) {
    updates_.push_back({UICollectionViewUpdate::Kind::moveItem, {from, to}, batch_.has_value()});
    if (batch_) batch_->moves.emplace_back(from, to);
    else commit({{}, {}, {}, {{from, to}}});
}

void UICollectionView::performBatchUpdates(const std::function<void()>& updates,
                                           const std::function<void(bool)>& completion) {
    Runtime::precondition(!batch_, "performBatchUpdates may not be nested");
    updates_.push_back({UICollectionViewUpdate::Kind::performBatchUpdates, {}, false});
    batch_ = Pending{};
    if (updates) updates();
    auto pending = std::move(*batch_);
    // The batch is closed before committing, so an update call made by a delegate during the
    // layout, or by `completion`, is committed by itself and not added to a batch already taken.
    batch_.reset();
    commit(std::move(pending));
    if (completion) completion(true);
}

// Checks a set of updates against the data source and moves cells and selection to their new
// paths. The cached counts are the state before the update, so they must date from before the data
// changed; dropping them and asking again gives the state after.
void UICollectionView::commit(Pending pending) {
    ensureCounts();
    std::vector<long> oldCounts = *counts_;
    counts_.reset();
    ensureCounts();
    const std::vector<long>& newCounts = *counts_;
    Runtime::precondition(oldCounts.size() == newCounts.size(),
                          "Invalid update: the number of sections changed in an item update");

    // Per section: the edit script the updates describe.
    std::vector<Diffing::EditScript> scripts(newCounts.size());
    // Deletions, reloads and move sources are checked against the old counts, insertions and move
    // targets against the new ones. Returns the section as an index into the scripts.
    auto checked = [](const IndexPath& path, const std::vector<long>& counts, const char* what) {
        Runtime::precondition(path.section >= 0 && path.section < static_cast<long>(counts.size()) && path.item >= 0 &&
                                  path.item < counts[static_cast<std::size_t>(path.section)],
                              std::string("Invalid update: attempt to ") + what + " item " + path.description() +
                                  " which does not exist");
        return static_cast<std::size_t>(path.section);
    };
    for (const auto& p : pending.deletions)
        scripts[checked(p, oldCounts, "delete")].deletions.push_back(static_cast<std::size_t>(p.item));
    for (const auto& p : pending.insertions)
        scripts[checked(p, newCounts, "insert")].insertions.push_back(static_cast<std::size_t>(p.item));
    for (const auto& p : pending.reloads) checked(p, oldCounts, "reload");
    for (const auto& [from, to] : pending.moves) {
        Runtime::precondition(from.section == to.section, "Moves between sections are not supported");
        checked(from, oldCounts, "move");
        scripts[checked(to, newCounts, "move")].moves.emplace_back(static_cast<std::size_t>(from.item),
                                                                   static_cast<std::size_t>(to.item));
    }
    for (std::size_t s = 0; s < scripts.size(); ++s) {
        auto& script = scripts[s];
        std::sort(script.deletions.begin(), script.deletions.end());
        std::sort(script.insertions.begin(), script.insertions.end());
        // Moves keep the count as it is. With 5 items, 2 deleted and 1 inserted, the source must
        // now give 4. A path listed twice is counted twice and so fails here.
        auto expected = static_cast<long>(oldCounts[s]) - static_cast<long>(script.deletions.size()) +
                        static_cast<long>(script.insertions.size());
        Runtime::precondition(expected == newCounts[s],
                              "Invalid update: invalid number of items in section " + std::to_string(s) +
                                  ". The number of items after the update (" + std::to_string(newCounts[s]) +
                                  ") must be equal to the number before (" + std::to_string(oldCounts[s]) +
                                  "), plus or minus the number inserted or deleted (" +
                                  std::to_string(script.insertions.size()) + " inserted, " +
                                  std::to_string(script.deletions.size()) + " deleted)");
    }

    // Where each old item went.
    std::vector<std::map<long, long>> moved(scripts.size());
    for (std::size_t s = 0; s < scripts.size(); ++s)
        for (auto [from, to] : Diffing::pairedPositions(static_cast<std::size_t>(oldCounts[s]),
                                                        static_cast<std::size_t>(newCounts[s]), scripts[s]))
            moved[s][static_cast<long>(from)] = static_cast<long>(to);
    // Gives an item's path after the update, or nothing when its old position has no partner
    // because it was deleted.
    auto newPath = [&](const IndexPath& old) -> std::optional<IndexPath> {
        auto& section = moved[static_cast<std::size_t>(old.section)];
        auto found = section.find(old.item);
        if (found == section.end()) return std::nullopt;
        return IndexPath::forItem(found->second, old.section);
    };
    std::set<IndexPath> reloads(pending.reloads.begin(), pending.reloads.end());

    std::map<Key, std::shared_ptr<UICollectionReusableView>> kept;
    std::vector<Key> recycled;
    for (const auto& [key, view] : displayed_) {
        if (std::get<0>(key) != UICollectionElementCategory::cell) continue;
        const auto& path = std::get<2>(key);
        auto to = newPath(path);
        if (!to || reloads.count(path)) recycled.push_back(key);
        else kept[{UICollectionElementCategory::cell, {}, *to}] = view;
    }
    // Deleted and reloaded cells leave while displayed_ still has the old keys, so the delegate
    // hears the old paths. Reloaded ones are asked for afresh in the layout pass below.
    for (const auto& key : recycled) recycle(key);
    // Drops the remaining old cell entries without recycling, since `kept` holds their views,
    // which stay in the view tree. Supplementary entries keep their keys; with the old cell keys
    // gone, the merge meets no clash.
    for (auto it = displayed_.begin(); it != displayed_.end();)
        it = std::get<0>(it->first) == UICollectionElementCategory::cell ? displayed_.erase(it) : std::next(it);
    displayed_.merge(kept);

    std::set<IndexPath> selection;
    // Selection follows the items: a deleted one drops out, a reloaded one stays selected and its
    // new cell is marked when shown.
    for (const auto& path : selected_)
        if (auto to = newPath(path)) selection.insert(*to);
    selected_ = std::move(selection);

    layout_->invalidateEverything();
    layoutIfNeeded();
}

// Null for an item that is off screen, so callers that change a cell's look must check the result.
std::shared_ptr<UICollectionViewCell> UICollectionView::cellForItem(const IndexPath& path) const {
    auto found = displayed_.find({UICollectionElementCategory::cell, {}, path});
    return found == displayed_.end() ? nullptr : std::dynamic_pointer_cast<UICollectionViewCell>(found->second);
}

// The cells come in order of section, then item, because displayed_ is sorted by its key.
std::vector<std::shared_ptr<UICollectionViewCell>> UICollectionView::visibleCells() const {
    std::vector<std::shared_ptr<UICollectionViewCell>> out;
    for (const auto& [key, view] : displayed_)
        if (std::get<0>(key) == UICollectionElementCategory::cell)
            out.push_back(std::dynamic_pointer_cast<UICollectionViewCell>(view));
    return out;
}

std::vector<IndexPath> UICollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> out;
    for (const auto& [key, view] : displayed_)
        if (std::get<0>(key) == UICollectionElementCategory::cell) out.push_back(std::get<2>(key));
    return out;
}

std::optional<IndexPath> UICollectionView::indexPathForCell(const UICollectionViewCell& cell) const {
    for (const auto& [key, view] : displayed_)
        if (view.get() == &cell) return std::get<2>(key);
    return std::nullopt;
}

std::optional<IndexPath> UICollectionView::indexPathForItem(CGPoint point) {
    layoutIfNeeded();
    for (const auto& attributes : layout_->layoutAttributesForElements({point.x, point.y, 1, 1})) {
        const auto& f = attributes->frame;
        // The layout may return elements that are merely close to the point, so each frame is
        // tested. The far edges are left out: with frames spanning 0 to 100 and 100 to 200, a
        // point at 100 belongs to the second alone.
        if (attributes->representedElementCategory == UICollectionElementCategory::cell && point.x >= f.minX() &&
            point.x < f.maxX() && point.y >= f.minY() && point.y < f.maxY())
            return attributes->indexPath;
    }
    return std::nullopt;
}

std::shared_ptr<UICollectionReusableView> UICollectionView::supplementaryView(const std::string& kind,
                                                                              const IndexPath& path) const {
    auto found = displayed_.find({UICollectionElementCategory::supplementaryView, kind, path});
    return found == displayed_.end() ? nullptr : found->second;
}

// Asks the layout and not the displayed views, so it also serves items that are off screen, as
// scrollToItem() needs.
std::shared_ptr<UICollectionViewLayoutAttributes> UICollectionView::layoutAttributesForItem(const IndexPath& path) {
    layoutIfNeeded();
    return layout_->layoutAttributesForItem(path);
}

void UICollectionView::scrollToItem(const IndexPath& path, UICollectionViewScrollPosition position, bool animated) {
    auto attributes = layoutAttributesForItem(path);
    if (!attributes || position == UICollectionViewScrollPosition::none) return;
    const auto& f = attributes->frame;
    auto offset = contentOffset();
    auto size = bounds().size;
    // Each case changes one axis and leaves the other where it is. For an item from y 1000 to 1100
    // in a view 600 high, top gives 1000, centeredVertically 750 and bottom 500.
    switch (position) {
    case UICollectionViewScrollPosition::top: offset.y = f.minY(); break;
    case UICollectionViewScrollPosition::centeredVertically: offset.y = f.midY() - size.height / 2; break;
    case UICollectionViewScrollPosition::bottom: offset.y = f.maxY() - size.height; break;
    case UICollectionViewScrollPosition::left: offset.x = f.minX(); break;
    case UICollectionViewScrollPosition::centeredHorizontally: offset.x = f.midX() - size.width / 2; break;
    case UICollectionViewScrollPosition::right: offset.x = f.maxX() - size.width; break;
    case UICollectionViewScrollPosition::none: break;
    }
    auto low = minimumContentOffset();
    auto high = maximumContentOffset();
    // Clamping keeps items near either end from scrolling past the content: a wish for 1000 with a
    // maximum of 900 stops at 900.
    setContentOffset({std::clamp(offset.x, low.x, high.x), std::clamp(offset.y, low.y, high.y)}, animated);
}

// Changes the selection without telling the delegate; selectAndNotify() does that for touches. In
// single selection, or with no path, what was selected is cleared first.
void UICollectionView::selectItem(const std::optional<IndexPath>& path, bool animated,
                                  UICollectionViewScrollPosition position) {
    if (!allowsSelection) return;
    if (!allowsMultipleSelection || !path) {
        for (const auto& old : selected_)
            if (auto cell = cellForItem(old)) cell->setSelected(false);
        selected_.clear();
    }
    if (!path) return;
    selected_.insert(*path);
    if (auto cell = cellForItem(*path)) cell->setSelected(true);
    scrollToItem(*path, position, animated);
}

void UICollectionView::deselectItem(const IndexPath& path, bool) {
    selected_.erase(path);
    if (auto cell = cellForItem(path)) cell->setSelected(false);
}

// Setting highlighted_ marks the touch as belonging to an item, and the other touch methods pass
// the touch to the scroll view when it is unset. A refusal by the delegate therefore also keeps
// the touch from selecting.
void UICollectionView::touchesBegan(const UITouches& touches, const UIEvent* event) {
    if (touches.empty() || !allowsSelection) return UIScrollView::touchesBegan(touches, event);
    auto path = indexPathForItem(touches.front()->location(this));
    if (!path) return;
    auto d = delegate();
    if (d && !d->shouldHighlightItemAt(*this, *path)) return;
    highlighted_ = path;
    if (auto cell = cellForItem(*path)) cell->setHighlighted(true);
    if (d) d->didHighlightItemAt(*this, *path);
}

void UICollectionView::touchesCancelled(const UITouches& touches, const UIEvent* event) {
    if (!highlighted_) return UIScrollView::touchesCancelled(touches, event);
    auto path = *highlighted_;
    // Cleared before the cell and delegate are told, from a copy of the path, so the highlight is
    // already over when the delegate runs.
    highlighted_.reset();
    if (auto cell = cellForItem(path)) cell->setHighlighted(false);
    if (auto d = delegate()) d->didUnhighlightItemAt(*this, path);
}

void UICollectionView::touchesEnded(const UITouches& touches, const UIEvent* event) {
    if (!highlighted_) return UIScrollView::touchesEnded(touches, event);
    // The path is copied because touchesCancelled() clears highlighted_. Going through it ends the
    // highlight before the selection is made and reported.
    auto path = *highlighted_;
    touchesCancelled(touches, event);
    selectAndNotify(path);
}

void UICollectionView::selectAndNotify(const IndexPath& path) {
    auto d = delegate();
    // In multiple selection a tap on a selected item takes it out again, without asking
    // shouldSelectItemAt().
    if (allowsMultipleSelection && selected_.count(path)) {
        deselectItem(path, true);
        if (d) d->didDeselectItemAt(*this, path);
        return;
    }
    if (d && !d->shouldSelectItemAt(*this, path)) return;
    // Collected before selectItem() clears selected_, as the delegate is told afterwards. Tapping
    // the item already selected drops nothing and reports just the selection again.
    std::vector<IndexPath> dropped;
    if (!allowsMultipleSelection)
        for (const auto& old : selected_)
            if (old != path) dropped.push_back(old);
    selectItem(path, true, UICollectionViewScrollPosition::none);
    if (d) {
        for (const auto& old : dropped) d->didDeselectItemAt(*this, old);
        d->didSelectItemAt(*this, path);
    }
}

} // namespace UIKit
