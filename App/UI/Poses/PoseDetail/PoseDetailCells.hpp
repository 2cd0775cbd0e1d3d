/*
 * Declares the two cells of the pose detail list and the plain values that feed them. A cell comes
 * from its make, is given a model, turns it into label texts in update and into frames in
 * layoutSubviews. The static size functions need only a model and a container, so a list can
 * reserve room before a cell exists.
 */
#pragma once

#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>
#include <optional>
#include <string>

// The pose's names and its three facts.
struct PoseDetailTitleCellVM {
    std::string name;
    // Empty for a pose without one; the cell then closes the gap.
    std::optional<std::string> sanskritName;
    // The three facts arrive as finished display text and are shown unchanged.
    std::string difficulty;
    std::string position;
    std::string type;
    // Only the names count.
    friend bool operator==(const PoseDetailTitleCellVM& a, const PoseDetailTitleCellVM& b) {
        return a.name == b.name && a.sanskritName == b.sanskritName;
    }
};

// One numbered instruction.
struct PoseDetailStepCellVM {
    std::string stepDescription;
    // Handed to the localized title as it is, with no offset added.
    int stepIndex = 1;
    friend bool operator==(const PoseDetailStepCellVM&, const PoseDetailStepCellVM&) = default;
};

// The names on top, difficulty and type side by side below them, and the position last.
class PoseDetailTitleCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<PoseDetailTitleCellVM> {
public:
    static constexpr const char* reuseIdentifier = "PoseDetailTitleCell";
    // Use this instead of plain construction: it creates the labels, which update and
    // layoutSubviews dereference without a check.
    static std::shared_ptr<PoseDetailTitleCell> make();
    // The cell's size for a model in a container.
    static UIKit::CGSize size(const PoseDetailTitleCellVM& model, UIKit::CGFloat containerWidth,
                              UIKit::CGFloat containerHeight);

    const std::shared_ptr<UIKit::UILabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<UIKit::UILabel>& sansKritLabel() const { return sansKritLabel_; }
    const std::shared_ptr<UIKit::UILabel>& difficultyTitleLabel() const { return difficultyTitleLabel_; }
    const std::shared_ptr<UIKit::UILabel>& difficultyValueLabel() const { return difficultyValueLabel_; }
    const std::shared_ptr<UIKit::UILabel>& typeValueLabel() const { return typeValueLabel_; }
    const std::shared_ptr<UIKit::UILabel>& positionValueLabel() const { return positionValueLabel_; }

    void update(const std::optional<PoseDetailTitleCellVM>& oldModel) override;
    void layoutSubviews() override;

private:
    // The content view holds the same labels as subviews; these pointers are kept to refill and
    // place them.
    std::shared_ptr<UIKit::UILabel> nameLabel_, sansKritLabel_, difficultyTitleLabel_, difficultyValueLabel_,
        typeTitleLabel_, typeValueLabel_, positionTitleLabel_, positionValueLabel_;
};

// A title directly above its text, both wrapping at the same width.
class PoseDetailStepCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<PoseDetailStepCellVM> {
public:
    static constexpr const char* reuseIdentifier = "PoseDetailStepCell";
    static std::shared_ptr<PoseDetailStepCell> make();
    // The width is the smallest of container width, container height and 620; the height follows
    // from the texts at that width.
    static UIKit::CGSize size(const PoseDetailStepCellVM& model, UIKit::CGFloat containerWidth, UIKit::CGFloat containerHeight);
    // Static because size needs the title when there is no cell.
    static std::string stepTitle(int index);

    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<UIKit::UILabel>& descriptionLabel() const { return descriptionLabel_; }

    void update(const std::optional<PoseDetailStepCellVM>& oldModel) override;
    void layoutSubviews() override;

private:
    std::shared_ptr<UIKit::UILabel> titleLabel_, descriptionLabel_;
};
