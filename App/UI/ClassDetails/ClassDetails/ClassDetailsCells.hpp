/*
 * Declares the two cells of a class details list and the value models that fill them: one cell
 * describes the class as a whole, the other shows a single pose. Each cell is configured from its
 * model and receives the previous one in update, so an implementation can compare the two and redo
 * only what changed. The sizes are public constants, which lets code that lays out the list share
 * the cells' own numbers. Taps on the settings button leave through a callback, so the cell needs
 * no knowledge of navigation.
 */
#pragma once

#include "App/Models/Level.hpp"
#include "App/State/UIState.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The defaulted equality compares every field, so a field added here takes part in change
// detection without further work.
struct ClassDetailsInfoCellVM {
    UIState::ClassDetailState::ClassType type;
    std::string length;
    std::string focus;
    friend bool operator==(const ClassDetailsInfoCellVM&, const ClassDetailsInfoCellVM&) = default;
};

// The class's focus and length side by side, the settings button of a course
// class, and the line that introduces the poses.
class ClassDetailsInfoCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<ClassDetailsInfoCellVM> {
public:
    static constexpr const char* reuseIdentifier = "ClassDetailsInfoCell";
    static constexpr UIKit::CGFloat topInset = 29, captionGap = 6, explanationGap = 24, separatorGap = 12;

    static std::shared_ptr<ClassDetailsInfoCell> make();

    // An empty std::function throws when called, so it has to be tested before the call.
    std::function<void()> didTapSettings;

    void update(const std::optional<ClassDetailsInfoCellVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;

    // The accessors return const references to the pointers: a caller can change the view but
    // cannot swap it for another one.
    const std::shared_ptr<UIKit::UILabel>& lengthLabel() const { return lengthLabel_; }
    const std::shared_ptr<UIKit::UILabel>& lengthValueLabel() const { return lengthValueLabel_; }
    const std::shared_ptr<UIKit::UILabel>& focusLabel() const { return focusLabel_; }
    const std::shared_ptr<UIKit::UILabel>& focusValueLabel() const { return focusValueLabel_; }
    const std::shared_ptr<SardelElements::ImageButton>& settingsButton() const { return settingsButton_; }
    const std::shared_ptr<UIKit::UIView>& separator() const { return separator_; }
    const std::shared_ptr<UIKit::UILabel>& explanationLabel() const { return explanationLabel_; }

private:
    bool isCourse() const;

    std::shared_ptr<UIKit::UILabel> lengthLabel_, lengthValueLabel_, focusLabel_, focusValueLabel_;
    std::shared_ptr<SardelElements::ImageButton> settingsButton_;
    std::shared_ptr<UIKit::UIView> separator_;
    std::shared_ptr<UIKit::UILabel> explanationLabel_;
};

struct ClassDetailsPoseCellVM {
    std::string name;
    Models::Level level = Models::Level::beginner;
    Foundation::URL previewURL;
    // Takes part in equality, so the same pose compares as different once it becomes, or stops
    // being, the last row.
    bool isLastCell = false;
    friend bool operator==(const ClassDetailsPoseCellVM&, const ClassDetailsPoseCellVM&) = default;
};

// One pose of the class: thumbnail under a violet tint, name and level, and a
// hairline at the bottom (across the whole row for the last one).
class ClassDetailsPoseCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<ClassDetailsPoseCellVM> {
public:
    // Must differ from the info cell's identifier, because reuse queues are keyed by this string
    // and would otherwise mix the two cell types.
    static constexpr const char* reuseIdentifier = "ClassDetailsPoseCell";
    // The row is 24 points taller than the preview (84 - 60).
    static constexpr UIKit::CGFloat previewSide = 60, textGap = 16, nameGap = 1, rowHeight = 84;

    static std::shared_ptr<ClassDetailsPoseCell> make();
    // Static, so the text for a level can be had without creating a cell.
    static std::string levelName(Models::Level level);

    void setHighlighted(bool highlighted) override;
    void prepareForReuse() override;
    void update(const std::optional<ClassDetailsPoseCellVM>& oldModel) override;
    void layoutSubviews() override;

    const std::shared_ptr<UIKit::UILabel>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<UIKit::UILabel>& difficultyLabel() const { return difficultyLabel_; }
    const std::shared_ptr<Ostrel::ImageLoader>& preview() const { return preview_; }
    const std::shared_ptr<UIKit::UIView>& highlightedOverlay() const { return highlightedOverlay_; }
    const std::shared_ptr<UIKit::UIView>& lowerSeparator() const { return lowerSeparator_; }

private:
    std::shared_ptr<UIKit::UILabel> nameLabel_, difficultyLabel_;
    std::shared_ptr<Ostrel::ImageLoader> preview_;
    std::shared_ptr<UIKit::UIView> previewOverlay_, highlightedOverlay_, lowerSeparator_;
};
