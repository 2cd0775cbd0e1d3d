#pragma once

#include "App/UI/Shared/ChatCells/ChatStyles.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

// The text and button styles the onboarding screens share with the profile's
// coach and review screens.
namespace Onboarding {

using ChatStyles::styleCapsuleWithShadow;
using ChatStyles::whiteBold18;
using ChatStyles::whiteBold18Button;

// Semibold 16, grey violet, left aligned.
AttributedText::Style semibold16Description();

// The coach picker's title ("Hello!") and message.
void setPickCoachTitle(UIKit::UILabel& label);
void setPickCoachMessage(UIKit::UILabel& label);
// The coach's name: bold 19, violet when selected, dim black otherwise.
void styleCoachName(UIKit::UILabel& label, const std::string& text, bool isSelected);
// "Continue": violet with a shadow when enabled, grey without when disabled.
void styleContinueButton(UIKit::UIButton& button, bool isDisabled);
// "Got It!" on a blue gradient.
void styleCloseChatButton(UIKit::UIButton& button);

} // namespace Onboarding
