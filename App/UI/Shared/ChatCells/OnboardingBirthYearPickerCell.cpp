/*
 * Lets the user pick a birth year on a wheel and confirm it with a button. The cell is the wheel's
 * data source and delegate and reads its rows from the current model. A settled row is only
 * reported through a closure; the cell leaves its model alone, and the button follows the selected
 * year when a new model arrives. setup() must run on a cell already owned by a shared pointer,
 * since the wheel and the button's handler both refer back to it.
 */
#include "App/UI/Shared/ChatCells/OnboardingBirthYearPickerCell.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Text/UIFont.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <algorithm>
#include <mutex>

namespace OnboardingCells {

// For 2024 this gives 1900 to 2019, which is 120 years, and the absent entry as row 120. A current
// year before 1905 leaves only the absent entry.
std::vector<std::optional<std::int64_t>> OnboardingBirthYearPickerCellVM::birthYearOptions(std::int64_t currentYear) {
    std::vector<std::optional<std::int64_t>> years;
    for (std::int64_t year = 1900; year <= currentYear - 5; ++year) years.emplace_back(year);
    years.emplace_back(std::nullopt);
    return years;
}

const std::vector<std::optional<std::int64_t>>& OnboardingBirthYearPickerCellVM::birthYearOptions() {
    // Initialised once, even when several threads make the first call; callers can keep the
    // reference for the life of the program.
    static const auto years = birthYearOptions(OnboardingLogic::currentYear());
    return years;
}

AttributedText::Style birthYearRowStyle() {
    AttributedText::Style style;
    style.font = UIKit::UIFont::systemFont(23);
    style.color = Components::styleColor("746B99");
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0.7;
    style.firstLineHeadIndent = 5;
    style.paragraphSpacing = 1;
    return style;
}

namespace {
AttributedText::Style buttonTitleStyle(const UIKit::UIColor& color) {
    AttributedText::Style style;
    style.font = Components::muliBold(14);
    style.color = color;
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    style.lineSpacing = 1.5333;
    return style;
}
} // namespace

OnboardingBirthYearPickerCell::OnboardingBirthYearPickerCell(UIKit::CGRect frame)
    : OnboardingChatCell(frame), container_(std::make_shared<UIKit::UIView>()), actionButton_(std::make_shared<UIKit::UIButton>()) {}

const std::shared_ptr<UIKit::UIPickerView>& OnboardingBirthYearPickerCell::picker() {
    if (picker_) return picker_;
    picker_ = std::make_shared<UIKit::UIPickerView>();
    // Needs a shared owner, so the wheel can't be made in the constructor; setup() is the first
    // place that asks for it here.
    auto self = shared<OnboardingBirthYearPickerCell>();
    picker_->dataSource = std::static_pointer_cast<UIKit::UIPickerViewDataSource>(self);
    picker_->delegate = std::static_pointer_cast<UIKit::UIPickerViewDelegate>(self);
    return picker_;
}

void OnboardingBirthYearPickerCell::setup() {
    contentView()->addSubview(container_);
    container_->addSubview(picker());
    container_->addSubview(actionButton_);
    // The cell owns the button, so a strong capture in the button's handler could keep the two
    // alive through each other.
    std::weak_ptr<OnboardingBirthYearPickerCell> weak = shared<OnboardingBirthYearPickerCell>();
    Mornel::on<UIKit::UIButton>(actionButton_, UIKit::UIControl::Event::touchUpInside(), [weak](std::shared_ptr<UIKit::UIButton>) {
        auto cell = weak.lock();
        if (cell && cell->didTapActionButton) cell->didTapActionButton();
    });
}

void OnboardingBirthYearPickerCell::style() {
    const std::string title = Localizable::BirthyearPicker::confirmButton();
    actionButton_->setBackgroundColor(Components::styleColor("#7659ff").withAlphaComponent(0.15), UIKit::UIControlState::normal());
    actionButton_->setBackgroundColor(Components::styleColor("#9089AD").withAlphaComponent(0.2), UIKit::UIControlState::disabled());
    actionButton_->setAttributedTitle(buttonTitleStyle(Components::styleColor("#7659ff")).apply(title),
                                      UIKit::UIControlState::normal());
    actionButton_->setAttributedTitle(buttonTitleStyle(UIKit::UIColor::displayP3(0.57, 0.54, 0.68, 1)).apply(title),
                                      UIKit::UIControlState::disabled());
    actionButton_->layer().cornerRadius = 18;
    actionButton_->setAdjustsImageWhenHighlighted(false);
    actionButton_->setClipsToBounds(true);
    // Stays disabled until update() sees a model with a selected year.
    actionButton_->setEnabled(false);
}

long OnboardingBirthYearPickerCell::numberOfRowsInComponent(UIKit::UIPickerView&, long) {
    // The wheel may ask before the cell has a model; it then has no rows.
    return model() ? static_cast<long>(model()->birthYears.size()) : 0;
}

std::optional<CGFloat> OnboardingBirthYearPickerCell::widthForComponent(UIKit::UIPickerView&, long) {
    return container_->bounds().size.width;
}

std::shared_ptr<UIKit::UIView> OnboardingBirthYearPickerCell::viewForRow(UIKit::UIPickerView&, long row, long,
                                                                        std::shared_ptr<UIKit::UIView>) {
    const auto& vm = model();
    // A row outside the current list gets an empty view, so a request that doesn't match the model
    // never indexes past its end.
    if (!vm || row < 0 || row >= static_cast<long>(vm->birthYears.size())) return std::make_shared<UIKit::UIView>();
    const auto& entry = vm->birthYears[static_cast<std::size_t>(row)];
    auto label = std::make_shared<UIKit::UILabel>();
    label->setAttributedText(
        birthYearRowStyle().apply(entry ? std::to_string(*entry) : Localizable::AgePicker::notSet()));
    return label;
}

// Passes on the entry of the row, which is an absent value for the "Not set" row, so the receiver
// has to tell that apart from a year.
void OnboardingBirthYearPickerCell::didSelectRow(UIKit::UIPickerView&, long row, long) {
    const auto& vm = model();
    if (!vm || row < 0 || row >= static_cast<long>(vm->birthYears.size())) return;
    if (didChangePickerSelection) didChangePickerSelection(vm->birthYears[static_cast<std::size_t>(row)]);
}

void OnboardingBirthYearPickerCell::update(const std::optional<OnboardingBirthYearPickerCellVM>& oldModel) {
    const auto& vm = model();
    if (!vm) return;
    // The wheel is reloaded and moved only for the first model or a changed year, so an update
    // with the same year doesn't disturb it.
    if (!oldModel || oldModel->selectedYear != vm->selectedYear) {
        picker()->reloadAllComponents();
        // An absent year is searched like any other and finds the "Not set" row. With the standard
        // list 1990 lands on row 90; a year that isn't in the list falls back to row 0.
        auto found = std::find(vm->birthYears.begin(), vm->birthYears.end(), vm->selectedYear);
        picker()->selectRow(found == vm->birthYears.end() ? 0 : static_cast<long>(found - vm->birthYears.begin()), 0, false);
    }
    actionButton_->setEnabled(vm->selectedYear.has_value());
}

void OnboardingBirthYearPickerCell::layoutSubviews() {
    OnboardingChatCell::layoutSubviews();
    const auto size = bounds().size;
    // The box keeps 27 free on both sides until it reaches 360, then stays against the right: a
    // cell 390 wide gives a width of 336 at x 27, one 430 wide gives 360 at x 43.
    const CGFloat width = std::min<CGFloat>(std::max<CGFloat>(0, size.width - 2 * containerRight), maximumContainerWidth);
    container_->setFrame({size.width - containerRight - width, 0, width, size.height});
    // Has to follow the container's frame, because the mask is cut from its bounds at this moment.
    applyAnswerContainerLook(*container_, UIKit::UIColor(0.75, 0.74, 0.81, 0.2));
    picker()->setFrame({0, spacing, width, pickerHeight});
    // The button starts at 4 + 160 + 4 = 168 and ends at 202, which leaves 22 below it in a cell
    // of cellHeight, 224.
    actionButton_->setFrame({buttonInset, spacing + pickerHeight + spacing, std::max<CGFloat>(0, width - 2 * buttonInset),
                             buttonHeight});
}

void OnboardingBirthYearPickerCell::setupTransitionIdentifiers(int index) {
    // The id is the one a message bubble gets at the same position, so the box and a bubble can
    // animate into each other.
    markWithFade(*container_, containerTransitionId(index));
}

void OnboardingBirthYearPickerCell::clearTransitionIdentifiers() {
    // The cell itself also loses its marks and timings, though setupTransitionIdentifiers marks
    // only the container.
    clearMarksAndParameters(*this);
    clearMarks(*container_);
}

} // namespace OnboardingCells
