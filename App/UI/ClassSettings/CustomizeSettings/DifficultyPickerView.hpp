/*
 * Declares a picker that shows five difficulties as dots, with the data that drives it. A
 * DifficultyPickerVM comes in, update() compares it with the former one, and each cell gets a
 * DifficultyPickerCellVM derived from it. The choice goes back out through didSelectDifficulty, so
 * the view draws the selection but does not change it.
 */
#pragma once

#include "App/Models/ZaveClass.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace ClassSettings {

// The five difficulties, easiest first, as the dots show them.
inline constexpr std::array<Models::DifficultyType, 5> difficultyDots{
    Models::DifficultyType::easiest, Models::DifficultyType::easier, Models::DifficultyType::normal,
    Models::DifficultyType::harder, Models::DifficultyType::hardest};

// update() relies on this equality to skip unchanged models; a field added here takes part in it
// by default.
struct DifficultyPickerVM {
    Models::DifficultyType selectedDifficultyType = Models::DifficultyType::normal;
    friend bool operator==(const DifficultyPickerVM&, const DifficultyPickerVM&) = default;
};

struct DifficultyPickerCellVM {
    bool isSelected = false;
    friend bool operator==(const DifficultyPickerCellVM&, const DifficultyPickerCellVM&) = default;
};

// One dot: filled when selected, outlined otherwise.
class DifficultyPickerCell : public UIKit::UICollectionViewCell {
public:
    // Used both to register the cell class and to dequeue it, so the two cannot drift apart.
    static constexpr const char* reuseIdentifier = "DifficultyPickerCell";
    explicit DifficultyPickerCell(UIKit::CGRect frame = UIKit::CGRect());

    const std::optional<DifficultyPickerCellVM>& model() const { return model_; }
    void setModel(std::optional<DifficultyPickerCellVM> model);
    void layoutSubviews() override;

private:
    void applyLook(bool selected);
    // Empty until the first setModel(); a layout before that draws the outline.
    std::optional<DifficultyPickerCellVM> model_;
};

// Five dots from easiest to hardest under the title "DIFFICULTY", with
// "Easier", "Your Level" and "Harder" over the first, middle and last dot.
class DifficultyPickerView : public Sardel::ModellableView<DifficultyPickerVM>,
                             public UIKit::UICollectionViewDataSource,
                             public UIKit::UICollectionViewDelegate {
public:
    explicit DifficultyPickerView(UIKit::CGRect frame = UIKit::CGRect());

    // May be left empty. It receives the difficulty itself, not the position of the dot.
    std::function<void(Models::DifficultyType)> didSelectDifficulty;

    // The labels are made together with the view, so setup() can add them straight away.
    std::shared_ptr<UIKit::UILabel> title = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> easierLabel = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> normalLabel = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> harderLabel = std::make_shared<UIKit::UILabel>();
    // The dots, made on first use.
    const std::shared_ptr<UIKit::UICollectionView>& difficultyPicker();

    void setup() override;
    void update(const std::optional<DifficultyPickerVM>& oldModel) override;
    void layoutSubviews() override;

    // The count comes from difficultyDots and not from the model, so without a model five outlined
    // dots are shown.
    long numberOfItemsInSection(UIKit::UICollectionView&, long section) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&,
                                                               const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;

private:
    // Null until difficultyPicker() is first called, so code inside the class goes through that
    // getter as well.
    std::shared_ptr<UIKit::UICollectionView> difficultyPicker_;
};

} // namespace ClassSettings
