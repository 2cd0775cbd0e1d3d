/*
 * Tracks the one first responder and hands unhandled touches and motions along the chain that
 * next() forms. The first responder is a static weak reference, so it is shared by all windows and
 * reads as none once its object is gone. A new first responder makes the former one resign before
 * taking its place, and UIApplication is told after the reference has changed. Touches store
 * window coordinates and convert them to a view's on request.
 */
#include "Platform/UIKit/Views/UIResponder.hpp"

#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

namespace UIKit {

namespace {
std::weak_ptr<UIResponder>& firstResponder() {
    static std::weak_ptr<UIResponder> responder;
    return responder;
}

CGPoint inView(CGPoint windowPoint, const UIView* view) {
    if (view == nullptr) return windowPoint;
    return view->convertFromWindow(windowPoint);
}
} // namespace

CGPoint UITouch::location(const UIView* view) const { return inView(location_, view); }
CGPoint UITouch::previousLocation(const UIView* view) const { return inView(previous_, view); }

void UITouch::update(Phase phase, CGPoint windowLocation, double timestamp) {
    // A new touch has no earlier point, so both locations are equal. This has to run before
    // location_ is overwritten.
    previous_ = phase == Phase::began ? windowLocation : location_;
    location_ = windowLocation;
    phase_ = phase;
    timestamp_ = timestamp;
}

void UITouch::attach(const std::shared_ptr<UIWindow>& window, const std::shared_ptr<UIView>& view) {
    window_ = window;
    view_ = view;
}

UIResponder::~UIResponder() = default;

bool UIResponder::isFirstResponder() const { return firstResponder().lock().get() == this; }

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return firstResponder().lock(); }

bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    // The weak reference needs a shared owner, so an object not held by a shared_ptr cannot become
    // first responder.
    auto self = std::dynamic_pointer_cast<UIResponder>(weak_from_this().lock());
    if (!self) return false;
    auto former = firstResponder().lock();
    // A refusal leaves everything as it was. With the base resignFirstResponder() the application
    // hears of a switch twice: former to null, then former to this.
    if (former && !former->resignFirstResponder()) return false;
    firstResponder() = self;
    UIApplication::shared().firstResponderDidChange(former.get(), self.get());
    return true;
}

bool UIResponder::resignFirstResponder() {
    // Not being first counts as success, as there is nothing to give up.
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    firstResponder().reset();
    UIApplication::shared().firstResponderDidChange(this, nullptr);
    return true;
}

// The base versions of the touch and motion methods only forward; at the end of the chain the
// event is dropped. An override that does not call its base stops it there.
void UIResponder::touchesBegan(const UITouches& touches, const UIEvent* event) {
    if (auto n = next()) n->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouches& touches, const UIEvent* event) {
    if (auto n = next()) n->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouches& touches, const UIEvent* event) {
    if (auto n = next()) n->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouches& touches, const UIEvent* event) {
    if (auto n = next()) n->touchesCancelled(touches, event);
}
void UIResponder::motionBegan(UIEvent::EventSubtype motion, const UIEvent* event) {
    if (auto n = next()) n->motionBegan(motion, event);
}
void UIResponder::motionEnded(UIEvent::EventSubtype motion, const UIEvent* event) {
    if (auto n = next()) n->motionEnded(motion, event);
}
void UIResponder::motionCancelled(UIEvent::EventSubtype motion, const UIEvent* event) {
    if (auto n = next()) n->motionCancelled(motion, event);
}

bool UIResponder::respondsTo(std::string_view selector) const {
    return selector == "resignFirstResponder" || NSObject::respondsTo(selector);
}

bool UIResponder::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) {
    if (selector == "resignFirstResponder") {
        resignFirstResponder();
        // True means the selector was handled, even if the responder refused to resign.
        return true;
    }
    return NSObject::perform(selector, argument);
}

} // namespace UIKit
