/*
 * Applies fixed text and button looks to views that the caller owns. The functions keep no state,
 * so they can be called again whenever a selection or an enabled state changes, and the new look
 * replaces the old one. Texts come from the localized strings, except the coach's name, which the
 * caller passes in.
 */
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"

#include "App/Resources/Localizable.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"

namespace Onboarding {

AttributedText::Style semibold16Description() {
    AttributedText::Style style;
    style.font = Components::muliSemibold(16);
    style.color = UIKit::UIColor::displayP3(0.643, 0.631, 0.714, 1);
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    style.lineHeightMultiple = 1.4375;
    return style;
}

void setPickCoachTitle(UIKit::UILabel& label) {
    AttributedText::Style style;
    style.font = Components::muliRegular(40);
    style.color = Components::styleColor("#7659ff");
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.lineHeightMultiple = 1.0;
    label.setAttributedText(style.apply(Localizable::Onboarding::pickCoachTitle()));
}

void setPickCoachMessage(UIKit::UILabel& label) {
    // Zero means no line limit, so the message wraps over as many lines as it needs.
    label.setNumberOfLines(0);
    AttributedText::Style style = semibold16Description();
    label.setAttributedText(style.apply(Localizable::Onboarding::pickCoachMessage()));
}

void styleCoachName(UIKit::UILabel& label, const std::string& text, bool isSelected) {
    AttributedText::Style style;
    style.font = Components::muliBold(19);
    style.color = isSelected ? UIKit::UIColor::displayP3(0.463, 0.349, 1.0, 1) : UIKit::UIColor::black().withAlphaComponent(0.7);
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    label.setAttributedText(style.apply(text));
}

// Changes the look and nothing else: the caller still has to set the button's enabled state to
// match isDisabled.
void styleContinueButton(UIKit::UIButton& button, bool isDisabled) {
    button.setAttributedTitle(whiteBold18().apply(Localizable::Onboarding::continueButton()),
                              UIKit::UIControlState::normal());
    button.setAttributedTitle(whiteBold18().apply(Localizable::Onboarding::continueButton()),
                              UIKit::UIControlState::disabled());
    button.layer().cornerRadius = 25;
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.titleLabel()->setNumberOfLines(1);
    button.titleLabel()->setMinimumScaleFactor(0.6);
    if (isDisabled) {
        // The qualified call picks the plain view background, since UIButton has its own
        // setBackgroundColor that takes a control state.
        button.UIView::setBackgroundColor(Components::styleColor("#bfbccf"));
        // The same button may have been styled as enabled before, and its shadow would otherwise
        // remain under the grey look.
        button.layer().shadowOpacity = 0;
    } else {
        button.UIView::setBackgroundColor(Components::styleColor("#7659ff"));
        Components::applyShadow(button.layer(), Components::styleColor("#7659ff"), 1, 0, 20, 21, -16);
    }
}

void styleCloseChatButton(UIKit::UIButton& button) {
    // The title is chosen here, while the look comes from the shared chat style of the same name.
    ChatStyles::styleCloseChatButton(button, Localizable::OnboardingChat::closeOnboardingButtonTitle());
}

} // namespace Onboarding
