#pragma once

#include "App/UI/Home/HomeVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The home tab: the coach message, the course card, a separator, the class
// row and the feedback entry under the wave header. The course card stays at
// section 1, item 0 and the class row at section 2, item 0 in every state;
// a new model redraws only the items whose model changed.
class HomeView : public Sardel::ModellableView<HomeVM>,
                 public UIKit::UICollectionViewDataSource,
                 public UIKit::UICollectionViewDelegate,
                 public UIKit::UICollectionViewDelegateFlowLayout {
public:
    static const std::vector<std::vector<HomeCellType>>& sections();

    std::function<void()> didSelectDailyClass;
    std::function<void()> didSelectFreeClass;
    std::function<void()> didDismissMessage;
    std::function<void()> didSelectClass;
    std::function<void()> didTapChangeCourse;
    std::function<void()> didTapCourseSettings;
    std::function<void(Models::MessageAction)> didTapMessageAction;
    std::function<void()> didTapFeedback;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView() const { return collectionView_; }
    void scrollToTop(bool animated);
    // Shows the list and lets its visible cells rise in one after another.
    void animateCellsIn();
    // The size of an item for the present model.
    UIKit::CGSize itemSize(const UIKit::IndexPath& path) const;

    void setup() override;
    void style() override;
    void update(const std::optional<HomeVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfSections(UIKit::UICollectionView&) override;
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::shared_ptr<UIKit::UICollectionReusableView> viewForSupplementaryElementOfKind(UIKit::UICollectionView&,
                                                                                     const std::string& kind,
                                                                                     const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> referenceSizeForHeaderInSection(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                                 long section) override;

private:
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};
