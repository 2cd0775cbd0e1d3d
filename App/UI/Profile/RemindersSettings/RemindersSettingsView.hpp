/*
 * Declares the reminder settings view, which is also data source and delegate of its own list. The
 * owner assigns the callbacks and supplies models; the view draws them and reports taps without
 * changing any settings itself.
 */
#pragma once

#include "App/Shared/Components/DateHelpers.hpp"
#include "App/UI/Profile/Cells/ProfileCells.hpp"
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

class RemindersSettingsView : public Sardel::ModellableView<RemindersSettingsVM>,
                              public UIKit::UICollectionViewDataSource,
                              public UIKit::UICollectionViewDelegate,
                              public UIKit::UICollectionViewDelegateFlowLayout {
public:
    // These callbacks may stay unset; the switch and row handlers test theirs before calling.
    std::function<void()> didTapOnClose;
    std::function<void(bool)> didToggleReminders;
    // Called only for rows that are enabled, with the type taken from the tapped cell.
    std::function<void(ProfileCellWithDataVM::CellType)> didTapOnCell;

    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UIButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<ProfileCellWithToggle>& toggleCell() const { return toggleCell_; }
    const std::shared_ptr<UIKit::UILabel>& suggestionLabel() const { return suggestionLabel_; }
    // Creates the list on the first call, so unlike the other accessors it is not const.
    const std::shared_ptr<UIKit::UICollectionView>& dataCellsCollection();

    void setup() override;
    void style() override;
    // The old model serves to skip list reloads that would show nothing new.
    void update(const std::optional<RemindersSettingsVM>& oldModel) override;
    void layoutSubviews() override;

    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    // Ends the program when the dequeued cell has another type, as that means the registration is
    // wrong.
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
    // Outside the list, so a change of the switch can redraw it without reloading the rows.
    std::shared_ptr<ProfileCellWithToggle> toggleCell_ = Sardel::makeView<ProfileCellWithToggle>();
    std::shared_ptr<UIKit::UILabel> suggestionLabel_ = std::make_shared<UIKit::UILabel>();
    // Null until dataCellsCollection() is first called; setup does so while adding the subviews.
    std::shared_ptr<UIKit::UICollectionView> dataCellsCollection_;
};
