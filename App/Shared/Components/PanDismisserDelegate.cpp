/*
 * Drives a pull-down-to-close gesture. The recogniser's action arrives through perform, userDidPan
 * turns it into plain numbers, and handlePan moves the views. The frame saved when the gesture
 * begins is the base for every later step until release clears it. Views are held weakly, so each
 * use locks them first and skips those that are gone.
 */
#include "App/Shared/Components/PanDismisserDelegate.hpp"

#include <algorithm>

namespace Components {

PanDismisserDelegate::PanDismisserDelegate(const std::vector<std::shared_ptr<UIKit::UIView>>& containerViews,
                                           const std::shared_ptr<UIKit::UIView>& backgroundView,
                                           std::function<void()> onClose)
    : backgroundView_(backgroundView), onClose_(std::move(onClose)) {
    for (const auto& view : containerViews) containerViews_.push_back({view});
}

// The first container is the reference for the whole gesture. It must be alive and have a
// superview, because userDidPan measures the finger in that superview's coordinates; otherwise the
// pan is ignored.
std::shared_ptr<UIKit::UIView> PanDismisserDelegate::firstContainer() const {
    if (containerViews_.empty()) return nullptr;
    auto view = containerViews_.front().view.lock();
    return view && view->superview() ? view : nullptr;
}

void PanDismisserDelegate::userDidPan(const UIKit::UIPanGestureRecognizer& sender) {
    auto first = firstContainer();
    if (!first) return;
    auto superview = first->superview();
    handlePan(sender.state(), sender.translation(superview.get()).y, sender.velocity(superview.get()).y);
}

void PanDismisserDelegate::handlePan(UIKit::UIGestureRecognizer::State state, UIKit::CGFloat translationY,
                                     UIKit::CGFloat velocityY) {
    using State = UIKit::UIGestureRecognizer::State;
    auto first = firstContainer();
    if (!first) return;
    const UIKit::CGRect frame = originalContainerFrame_.value_or(first->frame());
    // An upward drag counts as no pull, so the sheet can't rise above its starting place.
    const UIKit::CGFloat pulled = std::max<UIKit::CGFloat>(translationY, 0);
    switch (state) {
    case State::began: originalContainerFrame_ = first->frame(); break;
    case State::changed: {
        // Translation is the total since the start, so offsets are taken from the saved frame and
        // don't add up. A 400-point sheet pulled by 100 leaves the background at alpha 0.75.
        if (auto background = backgroundView_.lock()) background->setAlpha(1 - pulled / frame.size.height);
        for (const auto& box : containerViews_)
            if (auto view = box.view.lock())
                view->setFrame({frame.origin.x, frame.origin.y + pulled, frame.size.width, frame.size.height});
        break;
    }
    case State::ended:
    case State::cancelled:
    case State::failed: {
        // Both limits are strict: a 400-point sheet released at exactly 200 points springs back
        // unless its velocity is above 2000. Cancelled and failed gestures are judged the same
        // way.
        if (pulled / frame.size.height > 0.5 || velocityY > 2000) {
            if (onClose_) onClose_();
        } else if (auto original = originalContainerFrame_) {
            std::weak_ptr<UIKit::UIView> background = backgroundView_;
            auto containers = containerViews_;
            // The block holds weak views and its own copy of the frame, so it needs neither this
            // object nor the member that is reset below.
            UIKit::UIView::animate(0.3, [background, containers, original = *original] {
                if (auto view = background.lock()) view->setAlpha(1);
                for (const auto& box : containers)
                    if (auto view = box.view.lock()) view->setFrame(original);
            });
        }
        originalContainerFrame_.reset();
        break;
    }
    default: break;
    }
}

bool PanDismisserDelegate::respondsTo(std::string_view selector) const {
    return selector == panAction || Foundation::NSObject::respondsTo(selector);
}

bool PanDismisserDelegate::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector != panAction) return Foundation::NSObject::perform(selector, argument);
    // An argument of another type is ignored, yet the action still counts as handled.
    if (auto pan = std::dynamic_pointer_cast<UIKit::UIPanGestureRecognizer>(argument)) userDidPan(*pan);
    return true;
}

} // namespace Components
