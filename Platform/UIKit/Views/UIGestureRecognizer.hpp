#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIResponder.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UIView;
class UIGestureRecognizer;

// Answers a recogniser's questions; every answer is yes by default except
// simultaneous recognition.
class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
    virtual bool shouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) { return false; }
    virtual bool shouldReceive(UIGestureRecognizer&, const UITouch&) { return true; }
};

// Turns the touches of the view it is attached to (and of the views below it)
// into a gesture. Actions are messages (selector names such as
// "handleTap:") sent to targets, which are not kept alive, with the
// recogniser as the argument. Touches reach recognisers before views; once a
// recogniser recognises, the others fail unless a delegate lets them go on
// together, and with `cancelsTouchesInView` the view gets touchesCancelled.
class UIGestureRecognizer : public Foundation::NSObject {
public:
    enum class State { possible, began, changed, ended, cancelled, failed };

    UIGestureRecognizer() = default;
    UIGestureRecognizer(const std::shared_ptr<Foundation::NSObject>& target, std::string action);
    ~UIGestureRecognizer() override;

    void addTarget(const std::shared_ptr<Foundation::NSObject>& target, std::string action);
    void removeTarget(const Foundation::NSObject* target, std::string_view action);

    State state() const { return state_; }
    std::shared_ptr<UIView> view() const { return view_.lock(); }
    bool isEnabled() const { return enabled_; }
    // Disabling a recogniser in the middle of a gesture cancels it.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView = true;
    bool delaysTouchesBegan = false;
    bool delaysTouchesEnded = true;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate;

    // The centroid of the touches, in `view`'s coordinates (the window's when null).
    virtual CGPoint location(const UIView* view) const;
    CGPoint location(const UIView* view, std::size_t touchIndex) const;
    std::size_t numberOfTouches() const { return touches_.size(); }

    // Fed by the runner.
    virtual void touchesBegan(const UITouches& touches, const UIEvent& event);
    virtual void touchesMoved(const UITouches& touches, const UIEvent& event);
    virtual void touchesEnded(const UITouches& touches, const UIEvent& event);
    virtual void touchesCancelled(const UITouches& touches, const UIEvent& event);
    // Back to possible once every touch of a gesture has ended.
    virtual void reset();

    // Set by the runner: another recogniser recognised first and this one may
    // not go on with it.
    void failBecauseOtherRecognized();

protected:
    // Moves to `state` and sends the actions where the state calls for it.
    void setState(State state);
    const UITouches& touches() const { return touches_; }
    // Whether the delegate lets the gesture begin.
    bool askToBegin();
    // A continuous gesture moved: it begins (or fails when the delegate
    // refuses) from possible, and changes once begun.
    void beginOrChange();

private:
    friend class UIView;
    struct Target {
        std::weak_ptr<Foundation::NSObject> target;
        const Foundation::NSObject* identity;
        std::string action;
    };
    void sendActions();

    State state_ = State::possible;
    bool enabled_ = true;
    std::weak_ptr<UIView> view_;
    std::vector<Target> targets_;
    UITouches touches_;
};

// One tap of a number of fingers: recognised when they lift without moving
// more than 10 points.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    std::size_t numberOfTouchesRequired = 1;

    void touchesBegan(const UITouches& touches, const UIEvent& event) override;
    void touchesMoved(const UITouches& touches, const UIEvent& event) override;
    void touchesEnded(const UITouches& touches, const UIEvent& event) override;
    void reset() override;

private:
    std::vector<CGPoint> starts_;
    std::size_t maxTouches_ = 0;
};

// Fingers that move: begins once they have moved 10 points, reports the
// translation from where they touched down and the velocity of the last move.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    std::size_t minimumNumberOfTouches = 1;
    std::size_t maximumNumberOfTouches = SIZE_MAX;

    CGPoint translation(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    // Points per second in `view`'s coordinates.
    CGPoint velocity(const UIView* view) const;

    void touchesBegan(const UITouches& touches, const UIEvent& event) override;
    void touchesMoved(const UITouches& touches, const UIEvent& event) override;
    void touchesEnded(const UITouches& touches, const UIEvent& event) override;
    void reset() override;

private:
    CGPoint start_;        // window coordinates
    CGPoint last_;
    double lastTime_ = 0;
    CGPoint velocity_;     // window points per second
};

// Fingers held still: begins when the required number of touches has been
// down for the minimum duration (on the main clock) without moving more than
// the allowable movement; changes as they move, ends when they lift.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;
    std::size_t numberOfTouchesRequired = 1;
    double minimumPressDuration = 0.5;
    CGFloat allowableMovement = 10;

    void touchesBegan(const UITouches& touches, const UIEvent& event) override;
    void touchesMoved(const UITouches& touches, const UIEvent& event) override;
    void touchesEnded(const UITouches& touches, const UIEvent& event) override;
    void reset() override;

private:
    void timerFired(std::uint64_t generation);
    std::vector<CGPoint> starts_;
    std::uint64_t generation_ = 0;
};

// Two fingers moving apart or together: the scale is the distance between
// them over the distance when the gesture began.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    CGFloat scale = 1;
    // Scale per second.
    CGFloat velocity = 0;

    void touchesBegan(const UITouches& touches, const UIEvent& event) override;
    void touchesMoved(const UITouches& touches, const UIEvent& event) override;
    void touchesEnded(const UITouches& touches, const UIEvent& event) override;
    void reset() override;

private:
    CGFloat distance() const;
    CGFloat startDistance_ = 0;
    double lastTime_ = 0;
};

} // namespace UIKit
