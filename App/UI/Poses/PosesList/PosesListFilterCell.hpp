#pragma once

#include "App/UI/Poses/PosesList/PosesListSearchCellVM.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>

// A filter chip: a rounded title, filled orange when the filter is on.
class PosesListFilterCell : public SardelElements::ConfigurableCollectionCell<PosesListFilterCell, PosesListFilterCellVM> {
public:
    static constexpr const char* reuseIdentifier = "PosesListFilterCell";
    static constexpr UIKit::CGFloat height = 29;
    static constexpr UIKit::CGFloat horizontalInset = 10;
    static constexpr UIKit::CGFloat verticalInset = 3;

    // Use make(): the label is added once the cell is shared.
    explicit PosesListFilterCell(UIKit::CGRect frame = UIKit::CGRect());
    static std::shared_ptr<PosesListFilterCell> make();

    const std::shared_ptr<UIKit::UILabel>& label() const { return label_; }

    void update(const std::optional<PosesListFilterCellVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> preferredLayoutAttributesFitting(
        const UIKit::UICollectionViewLayoutAttributes& attributes) override;

private:
    std::shared_ptr<UIKit::UILabel> label_;
};
