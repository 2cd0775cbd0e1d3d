#pragma once

#include "Platform/UIKit/Lists/IndexPath.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewLayout.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace UIKit {

class UICollectionView;

// Answers what a collection view shows. Cells (and supplementary views) must
// come from the collection view's dequeue calls.
class UICollectionViewDataSource {
public:
    virtual ~UICollectionViewDataSource() = default;
    virtual long numberOfSections(UICollectionView&) { return 1; }
    virtual long numberOfItemsInSection(UICollectionView&, long section) = 0;
    virtual std::shared_ptr<UICollectionViewCell> cellForItemAt(UICollectionView&, const IndexPath&) = 0;
    virtual std::shared_ptr<UICollectionReusableView> viewForSupplementaryElementOfKind(UICollectionView&,
                                                                                     const std::string& kind,
                                                                                     const IndexPath&);
};

// Hears selection, highlight and display; every call does nothing (or says
// yes) by default. It is also the scroll view's delegate.
class UICollectionViewDelegate : public UIScrollViewDelegate {
public:
    virtual bool shouldHighlightItemAt(UICollectionView&, const IndexPath&) { return true; }
    virtual void didHighlightItemAt(UICollectionView&, const IndexPath&) {}
    virtual void didUnhighlightItemAt(UICollectionView&, const IndexPath&) {}
    virtual bool shouldSelectItemAt(UICollectionView&, const IndexPath&) { return true; }
    virtual void didSelectItemAt(UICollectionView&, const IndexPath&) {}
    virtual void didDeselectItemAt(UICollectionView&, const IndexPath&) {}
    virtual void willDisplay(UICollectionView&, UICollectionViewCell&, const IndexPath&) {}
    virtual void didEndDisplaying(UICollectionView&, UICollectionViewCell&, const IndexPath&) {}
};

// One change asked of a collection view, kept so that tests can count them.
struct UICollectionViewUpdate {
    enum class Kind { reloadData, reloadItems, insertItems, deleteItems, moveItem, performBatchUpdates, invalidateLayout };
    Kind kind;
    std::vector<IndexPath> indexPaths;  // a move: from, to
    bool inBatch = false;
    friend bool operator==(const UICollectionViewUpdate&, const UICollectionViewUpdate&) = default;
};

enum class UICollectionViewScrollPosition { none, top, centeredVertically, bottom, left, centeredHorizontally, right };

// A scrolling list of cells placed by a layout. Only the elements that meet
// the visible bounds exist as views; the others wait in reuse pools by reuse
// identifier and get prepareForReuse() when handed out again. Updates apply
// at once (the new layout is in place when the call returns).
class UICollectionView : public UIScrollView {
public:
    UICollectionView(CGRect frame, std::shared_ptr<UICollectionViewLayout> layout);
    ~UICollectionView() override;

    std::shared_ptr<UICollectionViewLayout> collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<UICollectionViewLayout> layout);

    std::weak_ptr<UICollectionViewDataSource> dataSource;
    std::shared_ptr<UICollectionViewDelegate> delegate() const { return collectionDelegate_.lock(); }
    // Also the scroll view's delegate, and the flow layout's when it is one.
    void setDelegate(const std::shared_ptr<UICollectionViewDelegate>& delegate);

    // Registration and reuse.
    using CellFactory = std::function<std::shared_ptr<UICollectionViewCell>()>;
    using SupplementaryFactory = std::function<std::shared_ptr<UICollectionReusableView>()>;
    void registerCell(const std::string& reuseIdentifier, CellFactory make);
    template <class Cell> void registerClass(const std::string& reuseIdentifier) {
        registerCell(reuseIdentifier, [] { return std::make_shared<Cell>(); });
    }
    void registerSupplementaryView(const std::string& kind, const std::string& reuseIdentifier,
                                   SupplementaryFactory make);
    // A pooled view (after prepareForReuse) or a new one; an identifier never
    // registered stops the program.
    std::shared_ptr<UICollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, const IndexPath&);
    template <class Cell> std::shared_ptr<Cell> dequeue(const std::string& reuseIdentifier, const IndexPath& path) {
        return std::dynamic_pointer_cast<Cell>(dequeueReusableCell(reuseIdentifier, path));
    }
    std::shared_ptr<UICollectionReusableView> dequeueReusableSupplementaryView(const std::string& kind,
                                                                            const std::string& reuseIdentifier,
                                                                            const IndexPath&);

    // Counts as the data source last gave them.
    long numberOfSections();
    long numberOfItems(long section);

    // Updates. Outside performBatchUpdates each item call is a batch of its own.
    void reloadData();
    void reloadItems(const std::vector<IndexPath>& paths);
    void insertItems(const std::vector<IndexPath>& paths);
    void deleteItems(const std::vector<IndexPath>& paths);
    void moveItem(const IndexPath& from, const IndexPath& to);
    // Runs `updates` (deletions, reloads and move sources at old index paths;
    // insertions and move targets at new ones), checks the data source's new
    // counts against them, lays out and calls `completion` with true.
    void performBatchUpdates(const std::function<void()>& updates,
                             const std::function<void(bool)>& completion = nullptr);
    const std::vector<UICollectionViewUpdate>& recordedUpdates() const { return updates_; }
    void clearRecordedUpdates() { updates_.clear(); }

    // Queries (visible elements only).
    std::shared_ptr<UICollectionViewCell> cellForItem(const IndexPath& path) const;
    std::vector<std::shared_ptr<UICollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    std::optional<IndexPath> indexPathForCell(const UICollectionViewCell& cell) const;
    std::optional<IndexPath> indexPathForItem(CGPoint point);
    std::shared_ptr<UICollectionReusableView> supplementaryView(const std::string& kind, const IndexPath& path) const;
    std::shared_ptr<UICollectionViewLayoutAttributes> layoutAttributesForItem(const IndexPath& path);
    void scrollToItem(const IndexPath& path, UICollectionViewScrollPosition position, bool animated);

    // Selection.
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    void selectItem(const std::optional<IndexPath>& path, bool animated, UICollectionViewScrollPosition position);
    void deselectItem(const IndexPath& path, bool animated);

    // The views in the reuse pools (for tests of reuse).
    std::size_t pooledViewCount() const;

    void layoutSubviews() override;
    void touchesBegan(const UITouches& touches, const UIEvent* event) override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouches& touches, const UIEvent* event) override;

protected:
    CGPoint restingOffset(CGPoint proposed, CGPoint velocity) const override;
    void contentOffsetDidChange() override;

private:
    friend class UICollectionViewLayout;
    using Key = std::tuple<UICollectionElementCategory, std::string, IndexPath>;
    struct Pending {
        std::vector<IndexPath> deletions, insertions, reloads;
        std::vector<std::pair<IndexPath, IndexPath>> moves;
    };
    void layoutInvalidated();
    void ensureCounts();
    bool showVisibleElements();
    void recycle(const Key& key);
    void commit(Pending pending);
    void selectAndNotify(const IndexPath& path);

    std::shared_ptr<UICollectionViewLayout> layout_;
    std::weak_ptr<UICollectionViewDelegate> collectionDelegate_;
    std::unordered_map<std::string, CellFactory> cellFactories_;
    std::map<std::pair<std::string, std::string>, SupplementaryFactory> supplementaryFactories_;
    std::unordered_map<std::string, std::vector<std::shared_ptr<UICollectionReusableView>>> pools_;
    std::map<Key, std::shared_ptr<UICollectionReusableView>> displayed_;
    std::optional<std::vector<long>> counts_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    std::vector<UICollectionViewUpdate> updates_;
    std::optional<Pending> batch_;
};

} // namespace UIKit
