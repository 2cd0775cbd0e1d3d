/*
 * Sets the text styles, colours, corners and shadows that the onboarding views share. The
 * functions returning a Style are building blocks: the setters apply such a style to a localized
 * or given string and put the result on the label or button they receive. Nothing is stored here,
 * so a view calls a setter again whenever its selection or enabled state changes.
 */
#include "App/UI/Onboarding/OnboardingStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "Platform/Lingrel/Lingrel.hpp"
#include "Platform/SardelElements/GradientView.hpp"

namespace Onboarding {

AttributedText::Style whiteBold18() {
    AttributedText::Style style;
    style.font = Components::muliBold(18);
    style.color = UIKit::UIColor::white();
    style.alignment = UIKit::NSTextAlignment::center;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    return style;
}

// Differs from whiteBold18 only in setting the tracking to 0 explicitly; the base style leaves it
// as Style's default.
AttributedText::Style whiteBold18Button() {
    auto style = whiteBold18();
    style.tracking = 0;
    return style;
}

AttributedText::Style semibold16Description() {
    AttributedText::Style style;
    style.font = Components::muliSemibold(16);
    style.color = UIKit::UIColor::displayP3(0.643, 0.631, 0.714, 1);
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    // 16 points times 1.4375 asks for a line height of 23, if the font's own line height equals
    // its size.
    style.lineHeightMultiple = 1.4375;
    return style;
}

// The radius comes from the present bounds, so the view must have its final height first: at 50
// high it is 25, but before layout, at 0, the corners stay square. Call it again after the height
// changes.
void styleCapsuleWithShadow(UIKit::UIView& view) {
    view.layer().cornerRadius = view.bounds().size.height / 2;
    Components::applyShadow(view.layer(), UIKit::UIColor::displayP3(0.38, 0.65, 0.99, 1), 0.55, 0, 20, 21, -16);
}

void setPickCoachTitle(UIKit::UILabel& label) {
    AttributedText::Style style;
    style.font = Components::muliRegular(40);
    style.color = Components::styleColor("#7659ff");
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.lineHeightMultiple = 1.0;
    label.setAttributedText(style.apply(Lingrel::Localized("onboarding.pick_coach_title", "Hello!")));
}

void setPickCoachMessage(UIKit::UILabel& label) {
    // Zero means no limit on lines, so the message wraps to the height the caller's layout
    // measures.
    label.setNumberOfLines(0);
    AttributedText::Style style = semibold16Description();
    label.setAttributedText(style.apply(Lingrel::Localized(
        "onboarding.pick_coach_message", "Choose a personal coach to guide you during your zave journey.")));
}

// Selection changes only the colour; font and spacing stay equal, so choosing a coach does not
// alter the width of the name.
void styleCoachName(UIKit::UILabel& label, const std::string& text, bool isSelected) {
    AttributedText::Style style;
    style.font = Components::muliBold(19);
    style.color = isSelected ? UIKit::UIColor::displayP3(0.463, 0.349, 1.0, 1) : UIKit::UIColor::black().withAlphaComponent(0.7);
    style.alignment = UIKit::NSTextAlignment::left;
    style.lineBreakMode = UIKit::NSLineBreakMode::byTruncatingTail;
    style.tracking = 0;
    label.setAttributedText(style.apply(text));
}

void styleContinueButton(UIKit::UIButton& button, bool isDisabled) {
    button.setAttributedTitle(whiteBold18().apply(Lingrel::Localized("onboarding.continue_button", "Continue")),
                              UIKit::UIControlState::normal());
    // The disabled state gets the same white title, so that disabling the button changes just its
    // background and shadow.
    button.setAttributedTitle(whiteBold18().apply(Lingrel::Localized("onboarding.continue_button", "Continue")),
                              UIKit::UIControlState::disabled());
    button.layer().cornerRadius = 25;
    button.titleLabel()->setAdjustsFontSizeToFitWidth(true);
    button.titleLabel()->setNumberOfLines(1);
    // A long translation stays on one line and shrinks instead, down to 0.6 of its size: 18 points
    // may become 10.8.
    button.titleLabel()->setMinimumScaleFactor(0.6);
    if (isDisabled) {
        // The qualified call runs UIView's own setter, passing over any version that UIButton
        // declares.
        button.UIView::setBackgroundColor(Components::styleColor("#bfbccf"));
        // The layer keeps a shadow applied while the button was enabled, so it has to be hidden
        // explicitly here.
        button.layer().shadowOpacity = 0;
    } else {
        button.UIView::setBackgroundColor(Components::styleColor("#7659ff"));
        Components::applyShadow(button.layer(), Components::styleColor("#7659ff"), 1, 0, 20, 21, -16);
    }
}

void styleCloseChatButton(UIKit::UIButton& button) {
    // Looks for a gradient left by an earlier call, so styling the button repeatedly does not
    // stack new ones. Were there several, the last subview found would be used.
    std::shared_ptr<SardelElements::GradientView> gradient;
    for (const auto& sub : button.subviews())
        if (auto found = std::dynamic_pointer_cast<SardelElements::GradientView>(sub)) gradient = found;
    if (!gradient) {
        gradient = std::make_shared<SardelElements::GradientView>();
        // Touches pass through the gradient to the button, and index 0 places it behind the other
        // subviews, the title included.
        gradient->setUserInteractionEnabled(false);
        button.insertSubview(gradient, 0);
    }
    gradient->setGradient(SardelElements::Gradient::make(
        {UIKit::UIColor::displayP3(0.39, 0.58, 0.99, 1), UIKit::UIColor::displayP3(0.37, 0.73, 0.99, 1)},
        SardelElements::Gradient::Direction::leftToRight));
    gradient->setClipsToBounds(true);
    button.setAttributedTitle(
        whiteBold18Button().apply(Lingrel::Localized("onboarding_chat.close_onboarding_button_title", "Got It!")),
        UIKit::UIControlState::normal());
}

} // namespace Onboarding
