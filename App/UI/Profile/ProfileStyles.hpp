#pragma once

#include "Platform/UIKit/Controls/UIButton.hpp"

// Small helpers the profile family's screens share.
namespace ProfileStyles {

// A button's natural size, counting its normal background image (a close
// button shows only that image).
UIKit::CGSize naturalSize(const UIKit::UIButton& button);

} // namespace ProfileStyles
