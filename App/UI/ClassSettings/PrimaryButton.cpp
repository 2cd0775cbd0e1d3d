/*
 * Gives a button its fill, a title in a separate label and a shadow in a separate view. Styling
 * leaves geometry alone; the two layout functions copy the button's current size and position, so
 * they have to run again whenever its frame changes.
 */
#include "App/UI/ClassSettings/PrimaryButton.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"

namespace ClassSettings {

void stylePrimaryButton(SardelElements::Button& button, UIKit::UILabel& titleLabel, const std::string& title) {
    using State = SardelElements::Button::State;
    button.setBackgroundColor(Components::styleColor("7659ff"), State::normal);
    button.setBackgroundColor(Components::styleColor("bfbccf"), State::disabled);
    button.setValue(0.01, State::highlighted);
    button.setValue(1.0, State::disabled);
    button.layer().cornerRadius = 25;
    // Clipping cuts off whatever is drawn outside the button, a shadow on its own layer included,
    // so another view carries the shadow.
    button.setClipsToBounds(true);
    AttributedText::Style style = Components::whiteBold18TextStyle();
    style.tracking = 0;
    titleLabel.setAttributedText(style.apply(title));
    titleLabel.setNumberOfLines(2);
    titleLabel.setAdjustsFontSizeToFitWidth(true);
    titleLabel.setMinimumScaleFactor(0.2);
    titleLabel.setUserInteractionEnabled(false);
}

void layoutPrimaryButtonTitle(const SardelElements::Button& button, UIKit::UILabel& titleLabel) {
    titleLabel.setFrame(button.bounds());
}

// The button's frame is in its superview's coordinates, so the shadow view has to share that
// superview.
void layoutPrimaryButtonShadow(const SardelElements::Button& button, UIKit::UIView& shadow) {
    shadow.setFrame(button.frame());
    shadow.layer().cornerRadius = 25;
    Components::applyShadow(shadow.layer(), Components::styleColor("7659ff"), 0.55, 0, 20, 21, -16);
}

} // namespace ClassSettings
