/*
 * Declares the list view of the details screen. A controller sets the callbacks and supplies the
 * model; the view answers the collection view's questions from that model and keeps no copy of the
 * class data of its own. The section numbers are shared by the counts, cells, sizes and selection,
 * so a change to the sections has to be made in all of them.
 */
#pragma once

#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>

// The class details: a full-screen list of two sections, the header with the
// cover and the information cell, then one row per pose.
class ClassDetailsView : public Sardel::ModellableView<ClassDetailsVM>,
                         public UIKit::UICollectionViewDataSource,
                         public UIKit::UICollectionViewDelegate,
                         public UIKit::UICollectionViewDelegateFlowLayout {
public:
    // The information row uses its height until its cell can be measured; pose rows always have
    // theirs.
    static constexpr UIKit::CGFloat defaultInfoHeight = 155, poseRowHeight = 84, bottomInset = 70;

    // An unset callback is skipped, and each is looked up at the moment of the tap, so it may be
    // set or replaced after the cells are made.
    std::function<void()> didTapOnSettings;
    // Gets an empty value when the tapped row has no pose in the current model.
    std::function<void(std::optional<ClassDetailsVM::PoseResource>)> didTapOnPose;
    std::function<void()> didDismiss;
    std::function<void()> didTapStartClass;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView() const { return collectionView_; }

    void setup() override;
    void style() override;
    void update(const std::optional<ClassDetailsVM>& oldModel) override;
    void layoutSubviews() override;
    void safeAreaInsetsDidChange() override;
    // Marks the header's cover for the transition from the home screen's card.
    void setupTransitions(const UIState::ClassDetailState::ClassType& classType);

    long numberOfSections(UIKit::UICollectionView&) override { return 2; }
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::shared_ptr<UIKit::UICollectionReusableView> viewForSupplementaryElementOfKind(UIKit::UICollectionView&,
                                                                                     const std::string& kind,
                                                                                     const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> sizeForItemAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                               const UIKit::IndexPath&) override;
    std::optional<UIKit::CGSize> referenceSizeForHeaderInSection(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&,
                                                                 long section) override;
    // Zero insets match sizeForItemAt, which makes rows as wide as the list; a side inset would
    // leave them too wide for their section.
    std::optional<UIKit::UIEdgeInsets> insetForSectionAt(UIKit::UICollectionView&, UIKit::UICollectionViewLayout&, long) override {
        return UIKit::UIEdgeInsets{};
    }

private:
    // Created in setup, which must run before style, update or layout, as those use it without a
    // check.
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
};
