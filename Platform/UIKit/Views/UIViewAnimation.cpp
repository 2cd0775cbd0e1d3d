/*
 * Applies animation blocks immediately and imitates only the timing of their completions, through
 * the main queue. The static calls share one path: record the request, run the block, schedule the
 * completion. A property animator goes once from waiting through running to finished, and numbers
 * each start so that blocks already queued can tell they are out of date. The records and the
 * count that switches animations off are shared by the whole program.
 */
#include "Platform/UIKit/Views/UIViewAnimation.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"

#include <deque>

namespace UIKit {

namespace {
struct AnimationState {
    // A count rather than a flag, so that leaving an inner performWithoutAnimation keeps
    // animations off until the outer one ends too.
    int disabled = 0;
    std::deque<UIViewAnimationRecord> records;
};

AnimationState& animationState() {
    static AnimationState state;
    return state;
}

void record(UIViewAnimationRecord entry) {
    auto& records = animationState().records;
    records.push_back(entry);
    // The 257th record pushes out the oldest.
    if (records.size() > UIView::keptAnimationRecords) records.pop_front();
}

// Decides when the call is made, after the block has run. With animations off or no time to wait,
// the completion still goes through the main queue instead of being called from here.
void complete(double after, std::function<void(bool)> completion) {
    if (!completion) return;
    if (!UIView::areAnimationsEnabled() || after <= 0) {
        Dispatch::DispatchQueue::main().async([completion = std::move(completion)] { completion(true); });
        return;
    }
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + after,
                                               [completion = std::move(completion)] { completion(true); });
}
} // namespace

void UIView::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion) {
    animate(duration, 0, UIViewAnimationOptions{}, std::move(animations), std::move(completion));
}

void UIView::animate(double duration, double delay, UIViewAnimationOptions options, std::function<void()> animations,
                     std::function<void(bool)> completion) {
    // Recorded before the block runs, so animations started inside it come later in the list.
    record({UIViewAnimationRecord::Kind::animate, duration, delay, options, std::nullopt, std::nullopt});
    if (animations) animations();
    complete(delay + duration, std::move(completion));
}

void UIView::animate(double duration, double delay, CGFloat dampingRatio, CGFloat initialVelocity,
                     UIViewAnimationOptions options, std::function<void()> animations,
                     std::function<void(bool)> completion) {
    record({UIViewAnimationRecord::Kind::spring, duration, delay, options, dampingRatio, initialVelocity});
    if (animations) animations();
    complete(delay + duration, std::move(completion));
}

// The view isn't used: the block itself makes the change.
void UIView::transition(const std::shared_ptr<UIView>&, double duration, UIViewAnimationOptions options,
                        std::function<void()> animations, std::function<void(bool)> completion) {
    record({UIViewAnimationRecord::Kind::transition, duration, 0, options, std::nullopt, std::nullopt});
    if (animations) animations();
    complete(duration, std::move(completion));
}

void UIView::performWithoutAnimation(const std::function<void()>& actions) {
    ++animationState().disabled;
    // The destructor lowers the count even when `actions` throws.
    struct Restore {
        ~Restore() { --animationState().disabled; }
    } restore;
    if (actions) actions();
}

bool UIView::areAnimationsEnabled() { return animationState().disabled == 0; }

std::vector<UIViewAnimationRecord> UIView::recordedAnimations() {
    const auto& records = animationState().records;
    return {records.begin(), records.end()};
}

void UIView::clearRecordedAnimations() { animationState().records.clear(); }

UIViewPropertyAnimator::UIViewPropertyAnimator(double duration, Curve curve, std::function<void()> animations)
    : duration_(duration), curve_(curve) {
    if (animations) animations_.push_back(std::move(animations));
}

void UIViewPropertyAnimator::addAnimations(std::function<void()> animations) {
    if (!animations) return;
    if (running_) animations();
    else animations_.push_back(std::move(animations));
}

void UIViewPropertyAnimator::addCompletion(std::function<void(Position)> completion) {
    if (completion) completions_.push_back(std::move(completion));
}

void UIViewPropertyAnimator::startAnimation() { start(0); }
void UIViewPropertyAnimator::startAnimation(double afterDelay) { start(afterDelay); }

// Does nothing once running or finished. A second start during the delay of the first replaces it:
// the number goes from 1 to 2, and the block queued with 1 returns without acting.
void UIViewPropertyAnimator::start(double delay) {
    if (running_ || finished_) return;
    UIViewAnimationOptions curveOption;
    switch (curve_) {
    case Curve::easeInOut: curveOption = UIViewAnimationOptions::curveEaseInOut(); break;
    case Curve::easeIn: curveOption = UIViewAnimationOptions::curveEaseIn(); break;
    case Curve::easeOut: curveOption = UIViewAnimationOptions::curveEaseOut(); break;
    case Curve::linear: curveOption = UIViewAnimationOptions::curveLinear(); break;
    }
    record({UIViewAnimationRecord::Kind::propertyAnimator, duration_, delay, curveOption, std::nullopt, std::nullopt});
    std::uint64_t generation = ++generation_;
    // Queued blocks don't keep the animator alive; if it is dropped before they run, its
    // completions aren't called.
    std::weak_ptr<UIViewPropertyAnimator> weak = weak_from_this();
    auto begin = [weak, generation] {
        auto self = weak.lock();
        if (!self || self->generation_ != generation || self->finished_) return;
        self->running_ = true;
        // Taken out before the loop. As running_ is already true, a block that calls addAnimations
        // has its addition run at once and the list being walked stays as it is.
        auto animations = std::move(self->animations_);
        self->animations_.clear();
        for (auto& a : animations) a();
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + self->duration_, [weak, generation] {
            auto me = weak.lock();
            if (!me || me->generation_ != generation || me->finished_) return;
            me->running_ = false;
            // Set before the completions run, so a stopAnimation from inside one finds the
            // animator finished and calls nothing again.
            me->finished_ = true;
            auto completions = std::move(me->completions_);
            for (auto& c : completions) c(Position::end);
        });
    };
    // Without a delay the blocks run inside this call, so their end values hold when
    // startAnimation returns.
    if (delay > 0) Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + delay, begin);
    else begin();
}

void UIViewPropertyAnimator::stopAnimation(bool withoutFinishing) {
    // Makes any queued start or end block out of date. An animator stopped before it started also
    // counts as finished and can't be started later.
    ++generation_;
    running_ = false;
    if (finished_) return;
    finished_ = true;
    // Values set by the blocks stay either way; this choice only skips the completions.
    if (withoutFinishing) return;
    auto completions = std::move(completions_);
    for (auto& c : completions) c(Position::current);
}

} // namespace UIKit
