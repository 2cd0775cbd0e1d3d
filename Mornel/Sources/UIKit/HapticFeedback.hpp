#pragma once

namespace Mornel {

// Haptic feedback through five shared generators, each made on first use and
// kept for the life of the process. Main thread.
struct HapticFeedback {
    enum class ImpactType { light, medium, heavy };
    enum class NotificationType { error, success, warning };

    // An impact on the generator of that style.
    static void impact(ImpactType type);
    // A selection change.
    static void selection();
    // A notification of the same kind.
    static void notification(NotificationType type);
};

} // namespace Mornel
