/*
 * Declares the profile tab's view, which serves as its own list's data source, delegate and flow
 * layout delegate. The owner sets a model and the tap closure; the model then drives the list, and
 * taps come back through the closure. The list callbacks are meant for the collection view and
 * derive their answers from the current model, so no separate copy of the rows has to be kept in
 * step.
 */
#pragma once

#include "App/UI/Profile/ProfileScreen/ProfileVM.hpp"
#include "App/UI/Shared/TopScrollable.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>

// The profile tab: the statistic cards and the entry groups under the wave
// header titled with the user's name.
class ProfileView : public Sardel::ModellableView<ProfileVM>,
                    public UIKit::UICollectionViewDataSource,
                    public UIKit::UICollectionViewDelegate,
                    public UIKit::UICollectionViewDelegateFlowLayout,
                    public TopScrollable {
public:
    // May stay unset, in which case taps are dropped. The argument is empty when the tapped entry
    // has no model, so a receiver must check it.
    std::function<void(std::optional<TappableProfileCellVM::CellType>)> didTapOnCell;

    // Creates the list on the first call, so use this and not the member unless the list is known
    // to exist.
    const std::shared_ptr<UIKit::UICollectionView>& collectionView();
    void scrollToTop(bool animated) override;

    void setup() override;
    // Compares the old model with the current one to decide whether a reload is needed.
    void update(const std::optional<ProfileVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfSections(UIKit::UICollectionView&) override;
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::shared_ptr<UIKit::UICollectionReusableView> viewForSupplementaryElementOfKind(UIKit::UICollectionView&,
                                                                                     const std::string& kind,
                                                                                     const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> referenceSizeForHeaderInSection(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                                 long section) override;
    std::optional<UIKit::UIEdgeInsets> insetForSectionAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                         long section) override;
    std::optional<UIKit::CGFloat> minimumLineSpacingForSectionAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                                 long section) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    // Null until collectionView() is first called, and never replaced afterwards.
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};
