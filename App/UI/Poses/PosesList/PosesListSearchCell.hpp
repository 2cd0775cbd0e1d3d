#pragma once

#include "App/Shared/Components/CustomizableTextField.hpp"
#include "App/UI/Poses/PosesList/PosesListSearchCellVM.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UITextField.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The search cell of the poses tab: a search field, the button that folds
// the filter panel open and shut, "Cancel" while the field is edited, "Clear"
// while filters are on, and the panel's three rows of chips (difficulty,
// type, position). What it shows comes from its model; it only reports.
class PosesListSearchCell : public SardelElements::ConfigurableCollectionCell<PosesListSearchCell, PosesListSearchCellVM> {
public:
    static constexpr const char* reuseIdentifier = "PosesListSearchCell";

    // Use make(): the subviews are added once the cell is shared.
    explicit PosesListSearchCell(UIKit::CGRect frame = UIKit::CGRect());
    static std::shared_ptr<PosesListSearchCell> make();
    ~PosesListSearchCell() override;

    std::function<void()> moreFiltersButtonTapped;
    std::function<void()> didStartSearch;
    std::function<void(std::optional<std::string>)> textFilterDidChange;
    std::function<void(Models::Level)> didToggleLevelFilter;
    std::function<void(Models::PoseType)> didToggleTypeFilter;
    std::function<void(Models::PosePosition)> didTogglePositionFilter;
    std::function<void()> didClearAllFilters;

    const std::shared_ptr<Components::CustomizableTextField>& searchTextField() const { return searchTextField_; }
    const std::shared_ptr<SardelElements::ImageButton>& moreFiltersButton() const { return moreFiltersButton_; }
    const std::shared_ptr<SardelElements::TextButton>& cancelEditingButton() const { return cancelEditingButton_; }
    const std::shared_ptr<SardelElements::TextButton>& clearFiltersButton() const { return clearFiltersButton_; }
    const std::shared_ptr<UIKit::UILabel>& levelFilterLabel() const { return levelFilterLabel_; }
    const std::shared_ptr<UIKit::UILabel>& typeFilterLabel() const { return typeFilterLabel_; }
    const std::shared_ptr<UIKit::UILabel>& positionFilterLabel() const { return positionFilterLabel_; }
    const std::shared_ptr<UIKit::UICollectionView>& levelFilterCollectionView() const { return levelRow_; }
    const std::shared_ptr<UIKit::UICollectionView>& typeFilterCollectionView() const { return typeRow_; }
    const std::shared_ptr<UIKit::UICollectionView>& positionFilterCollectionView() const { return positionRow_; }
    bool isTextFieldFocused() const { return isTextFieldFocused_; }
    // The name of the more-filters button's image now.
    const std::string& moreFiltersImageName() const { return moreFiltersImageName_; }

    // A level's chip title: its localized raw value, capitalised by default.
    static std::string levelTitle(Models::Level level);

    void update(const std::optional<PosesListSearchCellVM>& oldModel) override;
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    class Rows;
    friend class Rows;
    void setup();
    void style();
    void applyButtonVisibility();
    void setPanelAlpha(UIKit::CGFloat alpha);
    void editingChanged(bool focused);
    bool filtersShownAsApplied() const;

    std::shared_ptr<Rows> rows_;
    std::shared_ptr<Components::CustomizableTextField> searchTextField_;
    std::shared_ptr<SardelElements::ImageButton> moreFiltersButton_;
    std::shared_ptr<SardelElements::TextButton> cancelEditingButton_;
    std::shared_ptr<SardelElements::TextButton> clearFiltersButton_;
    std::shared_ptr<UIKit::UIView> borderView_;
    std::shared_ptr<UIKit::UILabel> levelFilterLabel_;
    std::shared_ptr<UIKit::UICollectionView> levelRow_;
    std::shared_ptr<UIKit::UILabel> typeFilterLabel_;
    std::shared_ptr<UIKit::UICollectionView> typeRow_;
    std::shared_ptr<UIKit::UILabel> positionFilterLabel_;
    std::shared_ptr<UIKit::UICollectionView> positionRow_;
    bool isTextFieldFocused_ = false;
    std::string moreFiltersImageName_;
};
