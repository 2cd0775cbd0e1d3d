#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <memory>

namespace Mornel {

// The top-most controller of the window: from the root, follow what each
// controller presents, and into navigation controllers their last
// controller; other containers are not looked into. None without a root.
std::shared_ptr<UIKit::UIViewController> topViewController(const UIKit::UIWindow& window);

// Insets of dy at top and bottom and dx at left and right (UIEdgeInsets(dx:dy:)).
inline UIKit::UIEdgeInsets edgeInsets(UIKit::CGFloat dx, UIKit::CGFloat dy) {
    return {dy, dx, dy, dx};
}
// Insets of one value on all four sides (UIEdgeInsets(_:)).
inline UIKit::UIEdgeInsets edgeInsets(UIKit::CGFloat all) {
    return {all, all, all, all};
}

} // namespace Mornel
