/*
 * Keeps one light-style haptic generator in a function-local static and hands out the same object
 * on each call.
 */
#include "App/Shared/Components/LightImpactGenerator.hpp"

namespace Components {

UIKit::UIImpactFeedbackGenerator& lightImpactGenerator() {
    static UIKit::UIImpactFeedbackGenerator generator(UIKit::UIImpactFeedbackGenerator::FeedbackStyle::light);
    return generator;
}

} // namespace Components
