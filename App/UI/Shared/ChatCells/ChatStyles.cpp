/*
 * Applies the shared button looks directly to the views it is given and keeps no state of its own.
 * The close button is done in two stages: styling puts a gradient into the button, and layout, run
 * once the button has its size, finds that gradient again by its type and fits it.
 */
#include "App/UI/Shared/ChatCells/ChatStyles.hpp"

#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Platform/SardelElements/GradientView.hpp"

namespace ChatStyles {

AttributedText::Style whiteBold18() { return Components::whiteBold18TextStyle(); }

AttributedText::Style whiteBold18Button() {
    auto style = whiteBold18();
    style.tracking = 0;
    return style;
}

void styleCapsuleWithShadow(UIKit::UIView& view) {
    // Read from the current bounds, so a later change of height needs another call: a height of 50
    // gives 25.
    view.layer().cornerRadius = view.bounds().size.height / 2;
    Components::applyShadow(view.layer(), UIKit::UIColor::displayP3(0.38, 0.65, 0.99, 1), 0.55, 0, 20, 21, -16);
}

namespace {
std::shared_ptr<SardelElements::GradientView> gradientOf(UIKit::UIButton& button) {
    for (const auto& sub : button.subviews())
        if (auto found = std::dynamic_pointer_cast<SardelElements::GradientView>(sub)) return found;
    return nullptr;
}
} // namespace

void styleCloseChatButton(UIKit::UIButton& button, const std::string& title) {
    auto gradient = gradientOf(button);
    // A button styled before keeps its gradient and only gets new colours and title, so repeated
    // calls don't stack gradients.
    if (!gradient) {
        gradient = std::make_shared<SardelElements::GradientView>();
        // Touches must pass through the gradient to the button.
        gradient->setUserInteractionEnabled(false);
        button.insertSubview(gradient, 0);
    }
    gradient->setGradient(SardelElements::Gradient::make(
        {UIKit::UIColor::displayP3(0.39, 0.58, 0.99, 1), UIKit::UIColor::displayP3(0.37, 0.73, 0.99, 1)},
        SardelElements::Gradient::Direction::leftToRight));
    gradient->setClipsToBounds(true);
    button.setAttributedTitle(whiteBold18Button().apply(title), UIKit::UIControlState::normal());
}

// Does nothing on a button that has no gradient yet.
void layoutCloseChatButton(UIKit::UIButton& button) {
    if (auto gradient = gradientOf(button)) {
        gradient->setFrame(button.bounds());
        gradient->layer().cornerRadius = button.bounds().size.height / 2;
    }
}

} // namespace ChatStyles
