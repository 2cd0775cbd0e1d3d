/*
 * Turns each haptic request into one call on a long-lived platform generator, held in a
 * function-local static so that later calls reuse it.
 */
#include "Mornel/Sources/UIKit/HapticFeedback.hpp"

#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"

namespace Mornel {

namespace {
using UIKit::UIImpactFeedbackGenerator;

UIImpactFeedbackGenerator& impactGenerator(HapticFeedback::ImpactType type) {
    using Style = UIImpactFeedbackGenerator::FeedbackStyle;
    // All three statics are initialised before the switch runs, so the first impact of any style
    // constructs the light, medium and heavy generators together.
    static UIImpactFeedbackGenerator light(Style::light);
    static UIImpactFeedbackGenerator medium(Style::medium);
    static UIImpactFeedbackGenerator heavy(Style::heavy);
    switch (type) {
    case HapticFeedback::ImpactType::light: return light;
    case HapticFeedback::ImpactType::medium: return medium;
    case HapticFeedback::ImpactType::heavy: return heavy;
    }
    // Reached only by a value outside the three enumerators, such as one cast from an integer; it
    // gets the medium generator.
    return medium;
}
} // namespace

void HapticFeedback::impact(ImpactType type) { impactGenerator(type).impactOccurred(); }

void HapticFeedback::selection() {
    static UIKit::UISelectionFeedbackGenerator generator;
    generator.selectionChanged();
}

void HapticFeedback::notification(NotificationType type) {
    static UIKit::UINotificationFeedbackGenerator generator;
    using Platform = UIKit::UINotificationFeedbackGenerator::FeedbackType;
    switch (type) {
    case NotificationType::error: generator.notificationOccurred(Platform::error); break;
    case NotificationType::success: generator.notificationOccurred(Platform::success); break;
    case NotificationType::warning: generator.notificationOccurred(Platform::warning); break;
    }
}

} // namespace Mornel
