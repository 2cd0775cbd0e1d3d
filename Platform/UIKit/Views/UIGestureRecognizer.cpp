/*
 * Runs the state machines that turn touches into tap, pan, long-press and pinch gestures. The base
 * class keeps the held touches and the state; subclasses override the touch methods, call the base
 * to add or remove touches, and move on through setState, which sends the actions. Lifts change
 * the state before the touches are removed, so an action can still read location(). Start points
 * are kept in window coordinates. Only reset() brings a recogniser back to possible, so it has to
 * run between gestures.
 */
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

namespace {
CGFloat distance(CGPoint a, CGPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

CGPoint centroid(const UITouches& touches) {
    CGPoint sum;
    for (auto& t : touches) {
        sum.x += t->windowLocation().x;
        sum.y += t->windowLocation().y;
    }
    if (touches.empty()) return sum;
    return {sum.x / touches.size(), sum.y / touches.size()};
}

// A window-space vector expressed in `view`'s coordinates.
CGPoint vectorIn(CGPoint vector, const UIView* view) {
    if (view == nullptr) return vector;
    // Converting both ends and subtracting removes the view's offset: for an unscaled view at
    // (100, 50), the vector (10, 0) becomes (-90, -50) minus (-100, -50), again (10, 0).
    CGPoint origin = view->convertFromWindow({0, 0});
    CGPoint tip = view->convertFromWindow(vector);
    return {tip.x - origin.x, tip.y - origin.y};
}
} // namespace

UIGestureRecognizer::UIGestureRecognizer(const std::shared_ptr<Foundation::NSObject>& target, std::string action) {
    addTarget(target, std::move(action));
}

UIGestureRecognizer::~UIGestureRecognizer() = default;

void UIGestureRecognizer::addTarget(const std::shared_ptr<Foundation::NSObject>& target, std::string action) {
    if (!target) return;
    // The raw pointer serves only for comparison in removeTarget; actions go through the weak one.
    targets_.push_back({target, target.get(), std::move(action)});
}

// A null target or an empty action matches everything, so passing both removes all targets.
void UIGestureRecognizer::removeTarget(const Foundation::NSObject* target, std::string_view action) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Target& t) {
                                      return (target == nullptr || t.identity == target) &&
                                             (action.empty() || t.action == action);
                                  }),
                   targets_.end());
}

void UIGestureRecognizer::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!enabled) {
        // Cancelled is sent while the touches are still held, so the action can read their
        // location; the virtual reset() then clears the subclass's data too.
        if (state_ == State::began || state_ == State::changed) setState(State::cancelled);
        touches_.clear();
        reset();
    }
}

CGPoint UIGestureRecognizer::location(const UIView* view) const {
    CGPoint point = centroid(touches_);
    return view ? view->convertFromWindow(point) : point;
}

CGPoint UIGestureRecognizer::location(const UIView* view, std::size_t index) const {
    if (index >= touches_.size()) return {};
    return touches_[index]->location(view);
}

void UIGestureRecognizer::touchesBegan(const UITouches& touches, const UIEvent&) {
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
}
void UIGestureRecognizer::touchesMoved(const UITouches&, const UIEvent&) {}
void UIGestureRecognizer::touchesEnded(const UITouches& touches, const UIEvent&) {
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}
void UIGestureRecognizer::touchesCancelled(const UITouches& touches, const UIEvent& event) {
    if (state_ == State::began || state_ == State::changed) setState(State::cancelled);
    else if (state_ == State::possible) setState(State::failed);
    UIGestureRecognizer::touchesEnded(touches, event);
}

void UIGestureRecognizer::reset() {
    state_ = State::possible;
    touches_.clear();
}

void UIGestureRecognizer::failBecauseOtherRecognized() {
    if (state_ == State::possible) setState(State::failed);
}

bool UIGestureRecognizer::askToBegin() {
    if (auto d = delegate.lock()) return d->gestureRecognizerShouldBegin(*this);
    return true;
}

void UIGestureRecognizer::beginOrChange() {
    if (state_ != State::possible) {
        setState(State::changed);
        return;
    }
    setState(askToBegin() ? State::began : State::failed);
}

// Sends even when the state stays the same, so each move of a begun gesture reports changed again.
// Possible and failed send nothing. The state is stored first because handlers may read it.
void UIGestureRecognizer::setState(State state) {
    state_ = state;
    if (state == State::began || state == State::changed || state == State::ended || state == State::cancelled)
        sendActions();
}

void UIGestureRecognizer::sendActions() {
    // Held through the loop, so an action that drops the last other reference does not destroy the
    // recogniser midway.
    auto self = std::static_pointer_cast<Foundation::NSObject>(weak_from_this().lock());
    // A copy, since an action may add or remove targets and so invalidate iterators of targets_.
    auto targets = targets_;
    for (auto& t : targets)
        if (auto target = t.target.lock()) target->perform(t.action, self);
}

// Tap

void UITapGestureRecognizer::touchesBegan(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    for (auto& t : touches) starts_.push_back(t->windowLocation());
    maxTouches_ = std::max(maxTouches_, numberOfTouches());
    if (maxTouches_ > numberOfTouchesRequired && state() == State::possible) setState(State::failed);
}

void UITapGestureRecognizer::touchesMoved(const UITouches&, const UIEvent&) {
    if (state() != State::possible) return;
    // Measured from the touch-down point, so small steps add up: one finger making four moves of 3
    // points in one direction reaches 12 and fails, while exactly 10 passes.
    for (std::size_t i = 0; i < touches().size() && i < starts_.size(); ++i)
        if (distance(touches()[i]->windowLocation(), starts_[i]) > 10) setState(State::failed);
}

void UITapGestureRecognizer::touchesEnded(const UITouches& touches, const UIEvent& event) {
    if (state() == State::possible) {
        for (std::size_t i = 0; i < this->touches().size() && i < starts_.size(); ++i)
            if (distance(this->touches()[i]->windowLocation(), starts_[i]) > 10) setState(State::failed);
    }
    // The lifting touches are still counted by the base here, so matching that count means no
    // finger stays down.
    bool last = touches.size() >= numberOfTouches();
    if (last && state() == State::possible) {
        // A two-finger tap made with one finger has a maximum of 1 and fails without the delegate
        // being asked.
        if (maxTouches_ == numberOfTouchesRequired && askToBegin()) setState(State::ended);
        else setState(State::failed);
    }
    // The location stays readable in the action: touches leave afterwards.
    UIGestureRecognizer::touchesEnded(touches, event);
}

void UITapGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    starts_.clear();
    maxTouches_ = 0;
}

// Pan

void UIPanGestureRecognizer::touchesBegan(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (numberOfTouches() > maximumNumberOfTouches) {
        if (state() == State::began || state() == State::changed) setState(State::ended);
        else setState(State::failed);
        return;
    }
    // A new finger shifts the centroid: with one at (100, 100), another landing at (200, 100)
    // moves it to (150, 100). Starting again from there keeps those 50 points out of the
    // translation and the velocity.
    start_ = last_ = centroid(this->touches());
    lastTime_ = event.timestamp();
    velocity_ = {};
}

void UIPanGestureRecognizer::touchesMoved(const UITouches&, const UIEvent& event) {
    if (state() == State::failed || state() == State::cancelled) return;
    CGPoint now = centroid(touches());
    double dt = event.timestamp() - lastTime_;
    // Events with equal timestamps keep the former velocity instead of dividing by zero. A move of
    // 12 points in 0.016 s gives 750 points per second.
    if (dt > 0) velocity_ = {(now.x - last_.x) / dt, (now.y - last_.y) / dt};
    last_ = now;
    lastTime_ = event.timestamp();
    if (state() == State::possible &&
        (numberOfTouches() < minimumNumberOfTouches || distance(now, start_) < 10))
        return;
    beginOrChange();
}

void UIPanGestureRecognizer::touchesEnded(const UITouches& touches, const UIEvent& event) {
    bool last = touches.size() >= numberOfTouches();
    if (last) {
        if (state() == State::began || state() == State::changed) setState(State::ended);
        else if (state() == State::possible) setState(State::failed);
    }
    UIGestureRecognizer::touchesEnded(touches, event);
}

void UIPanGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    start_ = last_ = velocity_ = {};
}

// Uses the stored points, not the live touches, so it stays readable after the fingers lift, until
// reset().
CGPoint UIPanGestureRecognizer::translation(const UIView* view) const {
    return vectorIn({last_.x - start_.x, last_.y - start_.y}, view);
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView* view) {
    // The start moves so that the present translation reads `translation`.
    CGPoint inWindow = translation;
    if (view != nullptr) {
        CGPoint origin = view->convert(CGPoint{0, 0}, nullptr);
        CGPoint tip = view->convert(translation, nullptr);
        inWindow = {tip.x - origin.x, tip.y - origin.y};
    }
    // With last_ at (150, 100), setting (0, 0) puts start_ there, and a later centroid at (160,
    // 100) reads as (10, 0).
    start_ = {last_.x - inWindow.x, last_.y - inWindow.y};
}

CGPoint UIPanGestureRecognizer::velocity(const UIView* view) const { return vectorIn(velocity_, view); }

// Long press

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() = default;

void UILongPressGestureRecognizer::touchesBegan(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    for (auto& t : touches) starts_.push_back(t->windowLocation());
    if (state() != State::possible) return;
    if (numberOfTouches() > numberOfTouchesRequired) {
        setState(State::failed);
        return;
    }
    if (numberOfTouches() < numberOfTouchesRequired) return;
    // Each press gets its own number, which outdates earlier timers. With 0.5 s required, a press
    // at 0 lifted at 0.2 and a second press at 0.3 would otherwise begin at 0.5, after only 0.2 s.
    std::uint64_t generation = ++generation_;
    // Weak, so a pending timer does not keep the recogniser alive.
    std::weak_ptr<Foundation::NSObject> weak = weak_from_this();
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + minimumPressDuration,
                                               [weak, generation] {
                                                   if (auto self = weak.lock())
                                                       static_cast<UILongPressGestureRecognizer&>(*self).timerFired(generation);
                                               });
}

void UILongPressGestureRecognizer::timerFired(std::uint64_t generation) {
    if (generation != generation_ || state() != State::possible || !isEnabled()) return;
    if (numberOfTouches() != numberOfTouchesRequired) return;
    if (!askToBegin()) {
        setState(State::failed);
        return;
    }
    setState(State::began);
}

void UILongPressGestureRecognizer::touchesMoved(const UITouches&, const UIEvent&) {
    if (state() == State::possible) {
        for (std::size_t i = 0; i < touches().size() && i < starts_.size(); ++i)
            if (distance(touches()[i]->windowLocation(), starts_[i]) > allowableMovement) {
                ++generation_;
                setState(State::failed);
                return;
            }
    } else if (state() == State::began || state() == State::changed) {
        // Once the press has begun, movement has no limit and only reports changed.
        setState(State::changed);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouches& touches, const UIEvent& event) {
    // The first finger to lift ends the press, even if others stay down.
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible) {
        ++generation_;
        setState(State::failed);
    }
    UIGestureRecognizer::touchesEnded(touches, event);
}

void UILongPressGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    starts_.clear();
    // Outdates a timer that is still pending, also when setEnabled(false) leads here.
    ++generation_;
}

// Pinch

CGFloat UIPinchGestureRecognizer::distance() const {
    if (touches().size() < 2) return 0;
    // Qualified because the member distance() hides the free function.
    return UIKit::distance(touches()[0]->windowLocation(), touches()[1]->windowLocation());
}

void UIPinchGestureRecognizer::touchesBegan(const UITouches& touches, const UIEvent& event) {
    UIGestureRecognizer::touchesBegan(touches, event);
    if (numberOfTouches() == 2) {
        startDistance_ = distance();
        lastTime_ = event.timestamp();
    }
}

void UIPinchGestureRecognizer::touchesMoved(const UITouches&, const UIEvent& event) {
    // Two fingers on the same point give a start distance of 0, which the scale cannot be divided
    // by.
    if (numberOfTouches() < 2 || startDistance_ <= 0) return;
    if (state() == State::failed || state() == State::cancelled) return;
    // Fingers that were 100 points apart and are now 150 apart give 1.5.
    CGFloat next = distance() / startDistance_;
    double dt = event.timestamp() - lastTime_;
    if (dt > 0) velocity = (next - scale) / dt;
    lastTime_ = event.timestamp();
    scale = next;
    // A change under one percent does not begin the gesture: from 100 points, 100.5 is ignored and
    // 102 begins it.
    if (state() == State::possible && std::fabs(next - 1) < 0.01) return;
    beginOrChange();
}

void UIPinchGestureRecognizer::touchesEnded(const UITouches& touches, const UIEvent& event) {
    if (state() == State::began || state() == State::changed) setState(State::ended);
    else if (state() == State::possible) setState(State::failed);
    UIGestureRecognizer::touchesEnded(touches, event);
}

void UIPinchGestureRecognizer::reset() {
    UIGestureRecognizer::reset();
    // Zero makes touchesMoved ignore moves until a second finger lands again.
    startDistance_ = 0;
    velocity = 0;
}

} // namespace UIKit
