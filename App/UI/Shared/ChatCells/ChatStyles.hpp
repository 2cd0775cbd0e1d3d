#pragma once

#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"

#include <string>

// The button looks the chat screens share (onboarding, class feedback, the
// profile's chats) and the title style of the app's primary buttons.
namespace ChatStyles {

// Bold 18 of the app font, white, centred, tail truncation.
AttributedText::Style whiteBold18();
// The same with tracking 0: the title of the primary buttons.
AttributedText::Style whiteBold18Button();

// A corner radius of half the height and a soft blue shadow; run after layout.
void styleCapsuleWithShadow(UIKit::UIView& view);

// The chat's closing button: a blue left-to-right gradient behind `title` in
// the primary button title style.
void styleCloseChatButton(UIKit::UIButton& button, const std::string& title);
// Sizes the gradient of a styled close button to the button, as a capsule.
void layoutCloseChatButton(UIKit::UIButton& button);

} // namespace ChatStyles
