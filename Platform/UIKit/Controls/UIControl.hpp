#pragma once

#include "Platform/UIKit/Views/UIView.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace UIKit {

// A view that reports user actions by sending a message (a selector) to
// target objects, for sets of control events. The control does not keep its
// targets alive.
class UIControl : public UIView {
public:
    // Control events as bits of an unsigned integer.
    struct Event {
        using RawValue = std::uint64_t;
        RawValue rawValue = 0;

        static constexpr Event touchDown() { return {1u << 0}; }
        static constexpr Event touchDownRepeat() { return {1u << 1}; }
        static constexpr Event touchDragInside() { return {1u << 2}; }
        static constexpr Event touchDragOutside() { return {1u << 3}; }
        static constexpr Event touchDragEnter() { return {1u << 4}; }
        static constexpr Event touchDragExit() { return {1u << 5}; }
        static constexpr Event touchUpInside() { return {1u << 6}; }
        static constexpr Event touchUpOutside() { return {1u << 7}; }
        static constexpr Event touchCancel() { return {1u << 8}; }
        static constexpr Event valueChanged() { return {1u << 12}; }
        static constexpr Event primaryActionTriggered() { return {1u << 13}; }
        static constexpr Event editingDidBegin() { return {1u << 16}; }
        static constexpr Event editingChanged() { return {1u << 17}; }
        static constexpr Event editingDidEnd() { return {1u << 18}; }
        static constexpr Event editingDidEndOnExit() { return {1u << 19}; }
        static constexpr Event allTouchEvents() { return {0x0FFFu}; }
        static constexpr Event allEditingEvents() { return {0x000F0000u}; }
        static constexpr Event allEvents() { return {0xFFFFFFFFu}; }

        constexpr bool intersects(Event other) const { return (rawValue & other.rawValue) != 0; }
        friend constexpr Event operator|(Event a, Event b) { return {a.rawValue | b.rawValue}; }
        friend constexpr Event operator&(Event a, Event b) { return {a.rawValue & b.rawValue}; }
        friend constexpr bool operator==(Event, Event) = default;
    };
    using Events = Event;

    explicit UIControl(CGRect frame = CGRect());

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { highlighted_ = highlighted; }

    // Touches become control events: touch down, drag inside or outside, and
    // touch up inside or outside (or cancel). A disabled control takes no touches.
    void touchesBegan(const UITouches& touches, const UIEvent* event) override;
    void touchesMoved(const UITouches& touches, const UIEvent* event) override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;
    void touchesCancelled(const UITouches& touches, const UIEvent* event) override;

    // From now on `action` is sent to `target` when an event of `events` happens.
    // Adding the same target and action again adds the new events to it.
    void addTarget(const std::shared_ptr<Foundation::NSObject>& target, std::string action, Events events);
    // Stops sending `action` to `target` for `events` (other events stay).
    void removeTarget(const Foundation::NSObject* target, std::string_view action, Events events);
    // The live targets, each once.
    std::vector<std::shared_ptr<Foundation::NSObject>> allTargets() const;
    // The actions sent to `target` for any event of `events`.
    std::vector<std::string> actions(const Foundation::NSObject* target, Events events) const;

    // Sends the action of every registration whose events meet `events`, in
    // the order they were registered, with this control as the sender.
    void sendActions(Events events);

private:
    struct Registration {
        std::weak_ptr<Foundation::NSObject> target;
        const Foundation::NSObject* identity;
        std::string action;
        Events events;
    };

    bool insideTouch(const UITouches& touches) const;

    bool enabled_ = true;
    bool highlighted_ = false;
    std::vector<Registration> registrations_;
};

} // namespace UIKit
