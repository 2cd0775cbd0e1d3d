/*
 * Shows the poses tab in a collection view that has this view as its data source, delegate and
 * flow-layout delegate. A model comes in through update(), and the row edits are worked out from
 * the old and new models together. User actions leave through the std::function members, which the
 * owner of the view assigns. The collection view asks for counts, cells and sizes through the
 * overrides, so their answers have to agree with the model in place at that moment.
 */
#pragma once

#include "App/UI/Poses/PosesList/PosesListVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The poses tab: the search cell under the wave header, then one row per
// pose. Rows change by an edit script (deletions, insertions, moves), never by
// reloading the whole list once the first model is shown.
class PosesListView : public Sardel::ModellableView<PosesListVM>,
                      public UIKit::UICollectionViewDataSource,
                      public UIKit::UICollectionViewDelegate,
                      public UIKit::UICollectionViewDelegateFlowLayout {
public:
    // Heights in points. An open search cell is 282 - 76 = 206 points taller than a closed one,
    // and the rows below shift by that much.
    static constexpr UIKit::CGFloat closedSearchHeight = 76;
    static constexpr UIKit::CGFloat openSearchHeight = 282;
    static constexpr UIKit::CGFloat rowHeight = 103;

    // These hooks start empty, and calling an empty std::function throws, so test one before the
    // call.
    std::function<void()> moreFiltersButtonTapped;
    std::function<void()> didStartSearch;
    // An empty optional and an empty string are different values here, and a handler has to accept
    // both.
    std::function<void(std::optional<std::string>)> textFilterDidChange;
    std::function<void(Models::Level)> didToggleLevelFilter;
    std::function<void(Models::PoseType)> didToggleTypeFilter;
    std::function<void(Models::PosePosition)> didTogglePositionFilter;
    std::function<void()> didClearAllFilters;
    std::function<void(int)> didPressPose;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView() const { return collectionView_; }
    // Back to the top of the list (the tab bar asks on a second tap of the tab).
    void scrollToTop(bool animated);

    void setup() override;
    void style() override;
    void update(const std::optional<PosesListVM>& oldModel) override;
    void layoutSubviews() override;

    // The section count is fixed whatever the model holds, so a model change edits rows inside a
    // section and never adds or removes one.
    long numberOfSections(UIKit::UICollectionView&) override { return 2; }
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::shared_ptr<UIKit::UICollectionReusableView> viewForSupplementaryElementOfKind(UIKit::UICollectionView&,
                                                                                     const std::string& kind,
                                                                                     const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void scrollViewDidScroll(UIKit::UIScrollView&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> referenceSizeForHeaderInSection(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                                 long section) override;

private:
    void runMenuAnimation();
    void refreshSearchCell();
    // Takes both models unwrapped, so it fits only updates that have an old model to compare with.
    void updateRows(const PosesListVM& oldModel, const PosesListVM& newModel);

    // Null from construction until it is assigned; collectionView() returns it as it stands.
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};
