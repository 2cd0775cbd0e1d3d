#include "App/Shared/Components/LightImpactGenerator.hpp"

UIKit::UIImpactFeedbackGenerator& lightImpactGenerator() {
    static UIKit::UIImpactFeedbackGenerator generator(UIKit::UIImpactFeedbackGenerator::FeedbackStyle::light);
    return generator;
}
