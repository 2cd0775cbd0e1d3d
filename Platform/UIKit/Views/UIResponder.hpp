#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UIView;
class UIWindow;
class UIEvent;

// One finger on the screen: where it is and was (in window coordinates), the
// view it started in, its phase and the time of its last change (seconds on
// the main clock).
class UITouch : public Foundation::NSObject {
public:
    enum class Phase { began, moved, stationary, ended, cancelled };

    Phase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // The location in `view`'s coordinates (the window's when null).
    CGPoint location(const UIView* view) const;
    CGPoint previousLocation(const UIView* view) const;

    // Set by the runner that delivers the touch.
    void update(Phase phase, CGPoint windowLocation, double timestamp);
    void attach(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view);
    CGPoint windowLocation() const { return location_; }

private:
    Phase phase_ = Phase::began;
    double timestamp_ = 0;
    int tapCount_ = 1;
    CGPoint location_;
    CGPoint previous_;
    std::weak_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
};

using UITouches = std::vector<std::shared_ptr<UITouch>>;

// What happened: touches, or a motion such as a shake.
class UIEvent : public Foundation::NSObject {
public:
    enum class EventType { touches, motion, presses, remoteControl };
    enum class EventSubtype { none, motionShake };

    UIEvent(EventType type, EventSubtype subtype, double timestamp, UITouches touches = {})
        : type_(type), subtype_(subtype), timestamp_(timestamp), touches_(std::move(touches)) {}

    EventType type() const { return type_; }
    EventSubtype subtype() const { return subtype_; }
    double timestamp() const { return timestamp_; }
    const UITouches& allTouches() const { return touches_; }

private:
    EventType type_;
    EventSubtype subtype_;
    double timestamp_;
    UITouches touches_;
};

// An object in the responder chain: touches and motions it does not handle go
// to the next responder; one responder at a time is the first responder (the
// one that gets typed text).
class UIResponder : public Foundation::NSObject {
public:
    ~UIResponder() override;

    // The responder that gets what this one passes on; none at the end.
    virtual std::shared_ptr<UIResponder> next() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder when it may be; the former one resigns.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIResponder> currentFirstResponder();

    virtual void touchesBegan(const UITouches& touches, const UIEvent* event);
    virtual void touchesMoved(const UITouches& touches, const UIEvent* event);
    virtual void touchesEnded(const UITouches& touches, const UIEvent* event);
    virtual void touchesCancelled(const UITouches& touches, const UIEvent* event);

    virtual void motionBegan(UIEvent::EventSubtype motion, const UIEvent* event);
    virtual void motionEnded(UIEvent::EventSubtype motion, const UIEvent* event);
    virtual void motionCancelled(UIEvent::EventSubtype motion, const UIEvent* event);

    bool respondsTo(std::string_view selector) const override;
    // "resignFirstResponder" is answered by every responder.
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;
};

// A responder that takes typed text (a text field, a text view).
class UIKeyInput {
public:
    virtual ~UIKeyInput() = default;
    virtual bool hasText() const = 0;
    // Typed text; a return key arrives as "\n".
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
};

} // namespace UIKit
