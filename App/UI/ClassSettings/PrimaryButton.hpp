#pragma once

#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>
#include <string>

namespace ClassSettings {

// The sheets' primary button: accent when enabled, grey when not, round
// ends, and its title in white bold 18 on up to two lines (a label laid over
// the button; the button's own title stays unset, as it would be drawn plain). The button's per-state values
// (its opacity) are 0.01 while pressed and 1 while disabled.
void stylePrimaryButton(SardelElements::Button& button, UIKit::UILabel& titleLabel, const std::string& title);
// The title over the whole button.
void layoutPrimaryButtonTitle(const SardelElements::Button& button, UIKit::UILabel& titleLabel);
// The coloured shadow view under a primary button: the button's frame, round
// ends and the accent shadow.
void layoutPrimaryButtonShadow(const SardelElements::Button& button, UIKit::UIView& shadow);

} // namespace ClassSettings
