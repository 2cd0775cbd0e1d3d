#pragma once

#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"

namespace Components {

// The app's shared light haptic tap, made on first use.
UIKit::UIImpactFeedbackGenerator& lightImpactGenerator();

} // namespace Components
