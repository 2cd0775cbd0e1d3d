#pragma once

#include "Platform/UIKit/UIFeedbackGenerator.hpp"

// The app's shared light haptic tap, made on first use.
UIKit::UIImpactFeedbackGenerator& lightImpactGenerator();
