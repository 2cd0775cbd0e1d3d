#pragma once

#include "App/UI/Poses/PoseDetail/PoseDetailVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>

// A vertical flow layout whose header sits at the top of the visible area:
// it grows by the pull and shrinks as the content scrolls, down to a minimum.
class PoseDetailCollectionLayout : public UIKit::UICollectionViewFlowLayout {
public:
    PoseDetailCollectionLayout();
    UIKit::CGFloat screenWidth = 375;
    UIKit::CGFloat topSafeAreaInset = 20;

    // The header at rest and at its smallest, for the present width and inset.
    UIKit::CGFloat restingHeaderHeight() const;
    UIKit::CGFloat minimumHeaderHeight() const;
    // Takes a new width and top inset; invalidates when either changed.
    void update(UIKit::CGFloat width, UIKit::CGFloat topInset);

    std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>> layoutAttributesForElements(
        UIKit::CGRect rect) const override;
    bool shouldInvalidateLayout(UIKit::CGRect) const override { return true; }
};

// The pose's video header, its title block and one cell per instruction.
class PoseDetailView : public Sardel::ModellableView<PoseDetailVM>,
                       public UIKit::UICollectionViewDataSource,
                       public UIKit::UICollectionViewDelegate,
                       public UIKit::UICollectionViewDelegateFlowLayout {
public:
    std::function<void()> userDidTapCloseButton;
    std::function<void()> userDidTapFullScreenButton;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView() const { return collectionView_; }

    void setup() override;
    void style() override;
    void update(const std::optional<PoseDetailVM>& oldModel) override;
    void layoutSubviews() override;
    void updateLayoutSizes();

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::shared_ptr<UIKit::UICollectionReusableView> viewForSupplementaryElementOfKind(UIKit::UICollectionView&,
                                                                                     const std::string& kind,
                                                                                     const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;

private:
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};
