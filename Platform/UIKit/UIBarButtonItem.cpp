/*
 * Delivers a tap to the item's target while that target is still alive.
 */
#include "Platform/UIKit/UIBarButtonItem.hpp"

namespace UIKit {

void UIBarButtonItem::tap() {
    if (!enabled_ || !action_) return;
    auto target = target_.lock();
    if (!target) return;
    auto keep = shared_from_this();
    target->perform(*action_, keep);
}

} // namespace UIKit
