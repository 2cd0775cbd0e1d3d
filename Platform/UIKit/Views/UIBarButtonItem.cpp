/*
 * Sends the item's action to its weakly held target on a tap, keeping both objects alive for the
 * length of the call.
 */
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace UIKit {

void UIBarButtonItem::tap() {
    if (!enabled_ || !action_) return;
    auto target = target_.lock();
    if (!target) return;
    auto keep = weak_from_this().lock();
    Runtime::precondition(keep != nullptr, "Bar-button items are made with std::make_shared");
    target->perform(*action_, keep);
}

} // namespace UIKit
