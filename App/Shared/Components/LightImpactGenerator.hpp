#pragma once

#include "Platform/UIKit/UIFeedbackGenerator.hpp"

namespace Components {

// The app's shared light haptic tap, made on first use.
UIKit::UIImpactFeedbackGenerator& lightImpactGenerator();

} // namespace Components
