/*
 * Shows the two plain rows of the privacy settings, the fixed technical one and the explanatory
 * text, and supplies the text measuring that other consent cells share. A model arrives through
 * update, which styles the subviews; sizeThatFits gives the row's height, and layoutSubviews
 * places the subviews within it. Both update and layoutSubviews first call installSubviews, so
 * either may come first.
 */
#include "Mivell/Sources/Components/Legal/Consent/Cells/BasicCell.hpp"

#include "Mivell/Sources/Common/Utilities/Localizable.hpp"

#include <limits>

std::size_t std::hash<Mivell::DescriptionCellVM>::operator()(const Mivell::DescriptionCellVM& model) const {
    std::size_t seed = model.style.hashValue();
    // Mixes in just the fields that operator== compares, so equal models hash alike. A missing
    // address is hashed as an empty string.
    seed ^= std::hash<std::string>{}(model.privacyPolicyURL ? model.privacyPolicyURL->absoluteString() : std::string()) +
            0x9e3779b97f4a7c15ULL + (seed << 6) +
            (seed >> 2);
    return seed;
}

namespace Mivell {

UIKit::CGFloat consentTextHeight(const UIKit::UIView& view, UIKit::CGFloat width) {
    return view.sizeThatFits({width, std::numeric_limits<UIKit::CGFloat>::max()}).height;
}

BasicCell::BasicCell() { setBackgroundColor(UIKit::UIColor::clear()); }

void BasicCell::installSubviews() {
    // Reached from update and from layoutSubviews, again and again; the flag keeps the subviews
    // from being added more than once.
    if (installed_) return;
    installed_ = true;
    auto content = contentView();
    content->addSubview(title);
    content->addSubview(subtitle);
    content->addSubview(toggle);
}

void BasicCell::update(const std::optional<BasicCellVM>&) {
    installSubviews();
    const auto& current = model();
    if (!current) return;
    current->style.cellTitle(*title, Localizable::PrivacySettings::Technical::title());
    current->style.cellSubtitle(*subtitle, Localizable::PrivacySettings::Technical::subtitle());
    current->style.cellToggle(*toggle);
    toggle->setEnabled(false);
    toggle->setOn(true, false);
}

void BasicCell::layoutSubviews() {
    installSubviews();
    ConfigurableTableCell::layoutSubviews();
    // Keeps 71 free at the right for the switch, whose right edge sits 2 from the border.
    // sizeThatFits must subtract the same 71, or the text would wrap differently from what was
    // measured.
    const UIKit::CGFloat width = contentView()->bounds().width() - 71;
    const UIKit::CGFloat titleHeight = consentTextHeight(*title, width);
    title->setFrame({0, 25, width, titleHeight});
    const UIKit::CGFloat subtitleHeight = consentTextHeight(*subtitle, width);
    subtitle->setFrame({0, 25 + titleHeight + 7, width, subtitleHeight});
    const UIKit::CGSize switchSize = toggle->intrinsicContentSize();
    // Centres the switch on the block of title, gap and subtitle: with heights 20 and 46 and a
    // switch 31 high, its top is 25 + (73 - 31) / 2 = 46.
    toggle->setFrame({contentView()->bounds().width() - 2 - switchSize.width,
                      25 + (subtitleHeight + 7 + titleHeight - switchSize.height) / 2, switchSize.width,
                      switchSize.height});
}

UIKit::CGSize BasicCell::sizeThatFits(UIKit::CGSize size) const {
    if (!model()) return {0, 0};
    const UIKit::CGFloat width = size.width - 71;
    // Repeats the distances of layoutSubviews and adds 8 below: title 20 and subtitle 46 give 25 +
    // 20 + 7 + 46 + 8 = 106. Change both together.
    return {size.width, 25 + consentTextHeight(*title, width) + 7 + consentTextHeight(*subtitle, width) + 8};
}

DescriptionCell::DescriptionCell() { setBackgroundColor(UIKit::UIColor::clear()); }

void DescriptionCell::installSubviews() {
    if (installed_) return;
    installed_ = true;
    contentView()->addSubview(descriptionTextView);
}

void DescriptionCell::update(const std::optional<DescriptionCellVM>&) {
    installSubviews();
    const auto& current = model();
    if (!current) return;
    current->style.cellDescription(*descriptionTextView, Localizable::PrivacySettings::description(),
                                   privacyNoticeLink(current->privacyPolicyURL));
    setNeedsLayout();
}

void DescriptionCell::layoutSubviews() {
    installSubviews();
    ConfigurableTableCell::layoutSubviews();
    descriptionTextView->setFrame(contentView()->bounds());
}

UIKit::CGSize DescriptionCell::sizeThatFits(UIKit::CGSize size) const {
    return {size.width, consentTextHeight(*descriptionTextView, size.width)};
}

} // namespace Mivell
