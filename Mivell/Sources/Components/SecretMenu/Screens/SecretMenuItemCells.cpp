/*
 * Shows the secret menu's items as table cells. An item and the app state become a view model,
 * which the cell splits between its switch and accessory and the container view holding emoji,
 * title and subtitle. Updating a cell sets contents first and then forces a layout, since the
 * frames depend on the texts and on whether the row has a switch. Section titles have a simpler
 * cell of their own.
 */
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuItemCells.hpp"

#include "Platform/UIKit/Text/UIFont.hpp"

#include <algorithm>
#include <cmath>

namespace Mivell {

using Models::SecretMenu::AppearanceLabelType;
using Models::SecretMenu::Item;
using UIKit::CGFloat;
using UIKit::CGRect;
using UIKit::CGSize;

namespace {

// Stands for no limit when measuring a label; the fitted size, not this number, goes into the
// frames.
constexpr CGFloat unlimited = 1e6;

CGFloat fittedHeight(const UIKit::UILabel& label, CGFloat width) {
    if (label.text().empty()) return 0;
    // Rounded up so that the last line is not cut: 20.3 becomes 21. A negative width, from a row
    // narrower than its margins, is measured as 0.
    return std::ceil(label.sizeThatFits(CGSize(std::max<CGFloat>(width, 0), unlimited)).height);
}

UIKit::UIColor titleColor(AppearanceLabelType type) {
    switch (type) {
    case AppearanceLabelType::highlighted: return UIKit::UIColor::systemBlue();
    case AppearanceLabelType::dimmed: return UIKit::UIColor::gray();
    case AppearanceLabelType::normal: break;
    }
    return UIKit::UIColor::black();
}

} // namespace

// Gives nothing for a section, which has no default cell. Kinds that leave a field alone keep the
// view model's default for it.
std::optional<DefaultSMItemCellViewModel> DefaultSMItemCellViewModel::make(const Item& item, const AnyStateWithMivell& state) {
    using Accessory = UIKit::UITableViewCellAccessoryType;
    DefaultSMItemCellViewModel vm;
    vm.ui = item.ui();
    if (item.as<Item::Section>()) return std::nullopt;
    if (item.as<Item::Menu>() || item.as<Item::RadioGroup>()) {
        vm.accessoryType = Accessory::disclosureIndicator;
    } else if (const auto* action = item.as<Item::Action>()) {
        vm.labelType = action->isEnabled ? AppearanceLabelType::highlighted : AppearanceLabelType::dimmed;
        vm.isUserInteractionEnabled = action->isEnabled;
    } else if (const auto* toggle = item.as<Item::Toggle>()) {
        // A set toggleValue, even false, is what marks the row as a toggle row in the cell; a
        // toggle without a value provider therefore shows a switch that is off.
        vm.toggleValue = toggle->currentValue ? toggle->currentValue(state) : false;
        vm.isUserInteractionEnabled = toggle->isEnabled;
    } else if (const auto* radio = item.as<Item::RadioItem>()) {
        // The selection is asked for when the model is made, so a changed selection shows only
        // after a new model is built.
        vm.accessoryType = radio->isSelected && radio->isSelected() ? Accessory::checkmark : Accessory::none;
        vm.isUserInteractionEnabled = radio->isEnabled;
    } else if (item.as<Item::Text>()) {
        vm.labelType = AppearanceLabelType::dimmed;
        vm.isUserInteractionEnabled = false;
    }
    return vm;
}

DefaultSMItemContainerView::DefaultSMItemContainerView(CGRect frame)
    : UIKit::UIView(frame), emojiLabel(std::make_shared<UIKit::UILabel>()), titleLabel(std::make_shared<UIKit::UILabel>()),
      subtitleLabel(std::make_shared<UIKit::UILabel>()) {
    emojiLabel->setNumberOfLines(1);
    // Zero lines means no limit in UIKit, so title and subtitle wrap and the row grows with them.
    titleLabel->setNumberOfLines(0);
    subtitleLabel->setNumberOfLines(0);
}

void DefaultSMItemContainerView::setUp() {
    addSubview(emojiLabel);
    addSubview(titleLabel);
    addSubview(subtitleLabel);
}

void DefaultSMItemContainerView::setModel(std::optional<DefaultSMItemContainerViewModel> model) {
    model_ = std::move(model);
    if (!model_) return;
    const auto& ui = model_->itemUI;
    emojiLabel->setFont(UIKit::UIFont::preferredHeadline());
    emojiLabel->setTextColor(UIKit::UIColor::black());
    // The providers are called on each setModel, so texts that change over time are read anew
    // here. A missing provider or value becomes an empty text, which takes no width or height in
    // the layout.
    const auto emoji = ui.emojiProvider ? ui.emojiProvider() : std::nullopt;
    emojiLabel->setText(emoji ? emoji->text() : std::string());
    titleLabel->setFont(UIKit::UIFont::preferredHeadline());
    titleLabel->setText(ui.titleProvider ? ui.titleProvider() : std::string());
    titleLabel->setTextColor(titleColor(model_->labelType));
    subtitleLabel->setFont(UIKit::UIFont::preferredSubheadline());
    subtitleLabel->setTextColor(UIKit::UIColor::gray());
    const auto subtitle = ui.subtitleProvider ? ui.subtitleProvider() : std::nullopt;
    subtitleLabel->setText(subtitle.value_or(std::string()));
    setNeedsLayout();
    layoutIfNeeded();
}

void DefaultSMItemContainerView::layoutSubviews() {
    UIKit::UIView::layoutSubviews();
    const CGRect box = bounds();
    const CGFloat emojiWidth = emojiLabel->text().empty() ? 0 : std::ceil(emojiLabel->sizeThatFits(CGSize(unlimited, box.height())).width);
    emojiLabel->setFrame(CGRect(margin, 0, emojiWidth, box.height()));
    // Without an emoji its width is 0, but both margins stay, so the text then starts at twice the
    // margin.
    const CGFloat textX = margin + emojiWidth + margin;
    const CGFloat textWidth = std::max<CGFloat>(box.width() - textX, 0);
    const CGFloat titleHeight = fittedHeight(*titleLabel, textWidth);
    titleLabel->setFrame(CGRect(textX, inset, textWidth, titleHeight));
    // The subtitle hangs below the measured title, so a title that wraps onto a second line pushes
    // it down.
    subtitleLabel->setFrame(CGRect(textX, inset + titleHeight + gap, textWidth, fittedHeight(*subtitleLabel, textWidth)));
}

CGSize DefaultSMItemContainerView::sizeThatFits(CGSize size) const {
    const CGFloat emojiWidth = emojiLabel->text().empty() ? 0 : std::ceil(emojiLabel->sizeThatFits(CGSize(unlimited, unlimited)).width);
    const CGFloat width = size.width - margin - emojiWidth - margin;
    // Adds up the same parts as layoutSubviews: inset, title, gap, subtitle, inset. The two must
    // change together, or rows get a height that does not match their contents. The gap counts
    // even when the subtitle is empty.
    return CGSize(size.width, inset + fittedHeight(*titleLabel, width) + gap + fittedHeight(*subtitleLabel, width) + inset);
}

DefaultSMItemCell::DefaultSMItemCell()
    : itemUIContainerView(std::make_shared<DefaultSMItemContainerView>()), toggle(std::make_shared<UIKit::UISwitch>()) {
    setBackgroundColor(UIKit::UIColor::white());
}

void DefaultSMItemCell::attach() {
    // Both update and layoutSubviews call this, whichever comes first; the flag keeps the subviews
    // from being added twice.
    if (attached_) return;
    attached_ = true;
    itemUIContainerView->setUp();
    contentView()->addSubview(itemUIContainerView);
    contentView()->addSubview(toggle);
}

void DefaultSMItemCell::update(const std::optional<DefaultSMItemCellViewModel>&) {
    attach();
    // Reads the cell's stored model rather than the parameter, as layoutSubviews does, so both
    // work from the same values.
    const auto& vm = model();
    if (!vm) return;
    itemUIContainerView->setModel(DefaultSMItemContainerViewModel{vm->ui, vm->labelType});
    accessoryType = vm->accessoryType;
    // Toggle rows show no selection highlight; the switch itself shows the state.
    selectionStyle = vm->toggleValue ? UIKit::UITableViewCellSelectionStyle::none : UIKit::UITableViewCellSelectionStyle::defaultStyle;
    // The switch is a subview of every row and is merely made transparent where there is no value
    // to show.
    toggle->setAlpha(vm->toggleValue ? 1 : 0);
    toggle->setEnabled(vm->isUserInteractionEnabled);
    // The second argument turns off the animation, so a cell that takes on another item does not
    // slide its switch.
    toggle->setOn(vm->toggleValue.value_or(false), false);
    setUserInteractionEnabled(vm->isUserInteractionEnabled);
    setNeedsLayout();
    layoutIfNeeded();
}

void DefaultSMItemCell::layoutSubviews() {
    attach();
    UIKit::UITableViewCell::layoutSubviews();
    const CGRect box = contentView()->bounds();
    const CGSize switchSize = toggle->sizeThatFits(box.size);
    // Placed against the right edge and centred: a switch 31 high in a box of 44 gets y = 6.5.
    toggle->setFrame(CGRect(box.width() - switchMargin - switchSize.width, (box.height() - switchSize.height) / 2,
                            switchSize.width, switchSize.height));
    const bool hasToggle = model() && model()->toggleValue;
    // The text area ends where a visible switch begins; in other rows it runs on to the right
    // margin.
    const CGFloat end = hasToggle ? toggle->frame().minX() : box.width() - switchMargin;
    itemUIContainerView->setFrame(CGRect(0, 0, std::max<CGFloat>(end, 0), box.height()));
}

CGSize DefaultSMItemCell::sizeThatFits(CGSize size) const {
    return CGSize(size.width, itemUIContainerView->sizeThatFits(size).height);
}

std::shared_ptr<UIKit::UIView> DefaultSMItemCell::hitTest(UIKit::CGPoint point, const UIKit::UIEvent* event) {
    // The switch's frame is in content view coordinates, so the point is converted first. A touch
    // there is answered with the cell itself, which keeps the switch from receiving it and leaves
    // the tap to the row.
    if (toggle->frame().contains(convert(point, contentView().get()))) return shared();
    return UIKit::UITableViewCell::hitTest(point, event);
}

SMMainSectionCell::SMMainSectionCell() {
    // A section title is not a choice: it takes no touches and shows no selection.
    setUserInteractionEnabled(false);
    selectionStyle = UIKit::UITableViewCellSelectionStyle::none;
    setBackgroundColor(UIKit::UIColor::white());
}

void SMMainSectionCell::update(const std::optional<SMMainSectionCellViewModel>&) {
    textLabel()->setFont(UIKit::UIFont::systemFont(20));
    // An absent model clears the text, so a title from an earlier use does not remain.
    textLabel()->setText(model() ? model()->title : std::string());
    setNeedsLayout();
    layoutIfNeeded();
}

CGSize SMMainSectionCell::sizeThatFits(CGSize size) const {
    return UIKit::UITableViewCell::sizeThatFits(size);
}

} // namespace Mivell
