#pragma once

#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Controls/UIPickerView.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace OnboardingCells {

struct OnboardingBirthYearPickerCellVM {
    // The wheel's rows; an absent entry is the "Not set" row.
    std::vector<std::optional<std::int64_t>> birthYears;
    std::optional<std::int64_t> selectedYear;

    // 1900 up to the current year minus 5, then "Not set"; built on first use
    // from the year then and kept.
    static const std::vector<std::optional<std::int64_t>>& birthYearOptions();
    // The same list for a given current year.
    static std::vector<std::optional<std::int64_t>> birthYearOptions(std::int64_t currentYear);

    friend bool operator==(const OnboardingBirthYearPickerCellVM&, const OnboardingBirthYearPickerCellVM&) = default;
};

// The text of a wheel row: system 23, violet grey, centred.
AttributedText::Style birthYearRowStyle();

// A wheel of years with a confirm button, inside an answer box. Reports every
// settled row and the confirm taps.
class OnboardingBirthYearPickerCell : public OnboardingChatCell,
                                      public SardelElements::ConfigurableCell<OnboardingBirthYearPickerCellVM>,
                                      public UIKit::UIPickerViewDataSource,
                                      public UIKit::UIPickerViewDelegate {
public:
    static constexpr CGFloat rowHeight = 28, pickerHeight = 160, buttonHeight = 34, spacing = 4, buttonInset = 26,
                             containerRight = 27, maximumContainerWidth = 360;
    // The cell's height in the chat: picker, button and gaps.
    static constexpr CGFloat cellHeight = pickerHeight + buttonHeight + 2 * spacing + 22;

    explicit OnboardingBirthYearPickerCell(UIKit::CGRect frame = UIKit::CGRect());

    std::function<void()> didTapActionButton;
    std::function<void(std::optional<std::int64_t>)> didChangePickerSelection;

    // Made on first use.
    const std::shared_ptr<UIKit::UIPickerView>& picker();

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingBirthYearPickerCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;

    long numberOfComponents(UIKit::UIPickerView&) override { return 1; }
    long numberOfRowsInComponent(UIKit::UIPickerView&, long component) override;
    std::optional<CGFloat> widthForComponent(UIKit::UIPickerView&, long) override;
    std::optional<CGFloat> rowHeightForComponent(UIKit::UIPickerView&, long) override { return rowHeight; }
    std::shared_ptr<UIKit::UIView> viewForRow(UIKit::UIPickerView&, long row, long component,
                                              std::shared_ptr<UIKit::UIView> reusing) override;
    void didSelectRow(UIKit::UIPickerView&, long row, long component) override;

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<UIKit::UIButton>& actionButton() const { return actionButton_; }

private:
    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<UIKit::UIButton> actionButton_;
    std::shared_ptr<UIKit::UIPickerView> picker_;
};

} // namespace OnboardingCells
