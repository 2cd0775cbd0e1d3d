/*
 * Turns touches into control events and sends them as named messages to registered targets. The
 * touch handlers work out whether the finger is inside, keep highlighted_ in step with that, and
 * pass the resulting events to sendActions, which performs the matching registrations. A
 * registration holds its target weakly and also keeps the raw address for comparison, so dead
 * targets are skipped when read and swept out in removeTarget.
 */
#include "Platform/UIKit/Controls/UIControl.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>

namespace UIKit {

UIControl::UIControl(CGRect frame) : UIView(frame) {}

// Only the first touch is looked at, and an empty set counts as outside. For bounds of 100 by 40,
// the area runs from -70 to 170 across and from -70 to 110 down.
bool UIControl::insideTouch(const UITouches& touches) const {
    if (touches.empty()) return false;
    // The platform's touch area reaches a little beyond the bounds.
    return bounds().insetBy(-70, -70).contains(touches.front()->location(this));
}

void UIControl::touchesBegan(const UITouches&, const UIEvent*) {
    if (!enabled_) return;
    highlighted_ = true;
    sendActions(Event::touchDown());
}

void UIControl::touchesMoved(const UITouches& touches, const UIEvent*) {
    if (!enabled_) return;
    bool inside = insideTouch(touches);
    // Compared with the old highlighted_ before it is overwritten, so enter and exit go out only
    // on a crossing, ahead of the inside or outside event for the same move.
    if (inside != highlighted_) sendActions(inside ? Event::touchDragEnter() : Event::touchDragExit());
    highlighted_ = inside;
    sendActions(inside ? Event::touchDragInside() : Event::touchDragOutside());
}

void UIControl::touchesEnded(const UITouches& touches, const UIEvent*) {
    if (!enabled_) return;
    // Cleared before sending, so an action that reads isHighlighted() on release already sees
    // false.
    highlighted_ = false;
    if (insideTouch(touches)) sendActions(Event::touchUpInside());
    else sendActions(Event::touchUpOutside());
}

void UIControl::touchesCancelled(const UITouches&, const UIEvent*) {
    // Done even when disabled, so a control that was disabled during the touch does not stay
    // highlighted.
    highlighted_ = false;
    if (enabled_) sendActions(Event::touchCancel());
}

void UIControl::addTarget(const std::shared_ptr<Foundation::NSObject>& target, std::string action, Events events) {
    Runtime::precondition(target != nullptr, "A control action needs a target");
    for (auto& registration : registrations_) {
        // The address alone is not enough: a new object may get the address of a dead target, and
        // the expiry check keeps it from inheriting that registration.
        if (registration.identity == target.get() && registration.action == action &&
            !registration.target.expired()) {
            // Merging keeps the registration's place in the sending order and avoids a second
            // message. Touch down (1) joined with touch up inside (64) gives 65 in one entry.
            registration.events = registration.events | events;
            return;
        }
    }
    registrations_.push_back({target, target.get(), std::move(action), events});
}

void UIControl::removeTarget(const Foundation::NSObject* target, std::string_view action, Events events) {
    for (auto& registration : registrations_) {
        if (registration.identity == target && registration.action == action)
            registration.events = Events{registration.events.rawValue & ~events.rawValue};
    }
    // An entry goes once its last event bit is cleared: 65 without 64 leaves 1 and stays. Expired
    // entries of other targets are swept out here too.
    std::erase_if(registrations_, [](const Registration& r) { return r.events.rawValue == 0 || r.target.expired(); });
}

std::vector<std::shared_ptr<Foundation::NSObject>> UIControl::allTargets() const {
    std::vector<std::shared_ptr<Foundation::NSObject>> targets;
    for (const auto& registration : registrations_) {
        auto target = registration.target.lock();
        // The search drops repeats, so targets come in the order of their first live registration.
        if (target && std::find(targets.begin(), targets.end(), target) == targets.end()) targets.push_back(target);
    }
    return targets;
}

std::vector<std::string> UIControl::actions(const Foundation::NSObject* target, Events events) const {
    std::vector<std::string> result;
    for (const auto& registration : registrations_) {
        if (registration.identity == target && registration.events.intersects(events) &&
            !registration.target.expired())
            result.push_back(registration.action);
    }
    return result;
}

void UIControl::sendActions(Events events) {
    // A copy: an action may add or remove registrations, or release this control.
    auto keep = shared<UIControl>();
    // Since the loop walks the copy, an action removed meanwhile is still sent in this round, and
    // one added meanwhile waits for the next event.
    auto registrations = registrations_;
    for (const auto& registration : registrations) {
        if (!registration.events.intersects(events)) continue;
        // The locked pointer keeps the target alive until its action returns.
        if (auto target = registration.target.lock()) target->perform(registration.action, keep);
    }
}

} // namespace UIKit
