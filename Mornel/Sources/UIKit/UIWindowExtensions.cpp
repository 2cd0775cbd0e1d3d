/*
 * Finds the controller at the front of a window by stepping down from its root until nothing leads
 * further.
 */
#include "Mornel/Sources/UIKit/UIWindowExtensions.hpp"

namespace Mornel {

std::shared_ptr<UIKit::UIViewController> topViewController(const UIKit::UIWindow& window) {
    auto current = window.rootViewController();
    while (current) {
        // Presentation is checked first, since a presented controller covers even a navigation
        // controller's own stack.
        if (auto presented = current->presentedViewController()) {
            current = presented;
            continue;
        }
        if (auto navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(current)) {
            auto last = navigation->topViewController();
            if (!last) return navigation;
            current = last;
            continue;
        }
        return current;
    }
    return nullptr;
}

} // namespace Mornel
