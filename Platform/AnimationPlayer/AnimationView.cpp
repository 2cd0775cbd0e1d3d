/*
 * Turns a parsed animation into one stroked shape layer per arc and moves those layers along the
 * main clock. play() fixes a start time and schedules a tick; each tick works out the frame from
 * the elapsed time, redraws through showFrame() and schedules the next, so a late tick skips
 * frames instead of slowing the animation. The generation counter ties a queued tick to the play
 * that scheduled it.
 */
#include "Platform/AnimationPlayer/AnimationView.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace AnimationPlayer {

AnimationView::AnimationView(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle,
                             AnimationCache* cache)
    : AnimationView(AnimationPlayer::named(name, bundle, cache)) {}

AnimationView::AnimationView(std::shared_ptr<const Animation> animation) : animation_(std::move(animation)) {
    setContentMode(UIKit::UIViewContentMode::scaleAspectFit);
    if (!animation_) return;
    for (const auto& arc : animation_->layers) {
        auto shape = std::make_shared<UIKit::CAShapeLayer>();
        shape->fillColor.reset();
        shape->strokeColor = arc.color;
        shape->opacity = arc.opacity;
        arcs_.push_back(shape);
        layer().addSublayer(shape);
    }
    showFrame();
}

void AnimationView::play() {
    if (!animation_ || playing_) return;
    // Only a finished single play rewinds: of 10 frames, frame 9 starts again at 0, while a pause
    // at frame 4 goes on from 4.
    if (frame_ >= animation_->frameCount - 1 && loopMode_ == LoopMode::playOnce) frame_ = 0;
    playing_ = true;
    // Backdates the start so that the elapsed time already covers the current frame: at 10 frames
    // per second, frame 4 puts it 0.4 seconds ago.
    startedAt_ = Dispatch::MainClock::seconds() - frame_ / animation_->framesPerSecond;
    ++generation_;
    scheduleTick();
}

void AnimationView::pause() {
    playing_ = false;
    // A queued tick is not withdrawn; the new number makes it do nothing. Without it, a quick
    // pause and play would leave two chains of ticks running.
    ++generation_;
}

void AnimationView::stop() {
    pause();
    setCurrentFrame(0);
}

void AnimationView::setCurrentFrame(int frame) {
    if (!animation_) return;
    frame_ = std::clamp(frame, 0, animation_->frameCount - 1);
    if (playing_) startedAt_ = Dispatch::MainClock::seconds() - frame_ / animation_->framesPerSecond;
    showFrame();
}

void AnimationView::scheduleTick() {
    // Held weakly, so a pending tick does not keep a discarded view alive.
    std::weak_ptr<AnimationView> weak = shared<AnimationView>();
    std::uint64_t generation = generation_;
    auto interval = Dispatch::DispatchTimeInterval::fromSeconds(1 / animation_->framesPerSecond);
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + interval, [weak, generation] {
        if (auto view = weak.lock()) view->tick(generation);
    });
}

void AnimationView::tick(std::uint64_t generation) {
    if (generation != generation_ || !playing_) return;
    // A small margin keeps a tick that lands on a frame's boundary on that frame.
    double elapsed = Dispatch::MainClock::seconds() - startedAt_;
    long frame = static_cast<long>(std::floor(elapsed * animation_->framesPerSecond + 1e-6));
    if (loopMode_ == LoopMode::loop) {
        frame %= animation_->frameCount;
    } else if (frame >= animation_->frameCount - 1) {
        // A single play ends as soon as its last frame is reached, without waiting for that
        // frame's own interval to pass.
        frame_ = animation_->frameCount - 1;
        playing_ = false;
        showFrame();
        return;
    }
    frame_ = static_cast<int>(frame);
    showFrame();
    scheduleTick();
}

void AnimationView::layoutSubviews() {
    UIKit::UIView::layoutSubviews();
    showFrame();
}

// Each arc in the animation's canvas, scaled to fit the bounds and centred.
void AnimationView::showFrame() {
    if (!animation_) return;
    const auto& canvas = animation_->size;
    UIKit::CGRect box = bounds();
    UIKit::CGFloat scale = std::min(box.width() / canvas.width, box.height() / canvas.height);
    UIKit::CGRect fitted(box.minX() + (box.width() - canvas.width * scale) / 2,
                         box.minY() + (box.height() - canvas.height * scale) / 2, canvas.width * scale,
                         canvas.height * scale);
    constexpr double radians = std::numbers::pi / 180;
    // arcs_ was filled in the order of the layers, so one index serves both.
    for (std::size_t i = 0; i < arcs_.size(); ++i) {
        const auto& arc = animation_->layers[i];
        double start = animation_->startAngle(arc, frame_);
        auto& shape = *arcs_[i];
        shape.frame = fitted;
        shape.lineWidth = arc.lineWidth * scale;
        // The path is relative to the layer's frame, so it is scaled but not shifted: a 40 by 40
        // canvas in an 80 by 80 view moves a centre of 20 to 40.
        shape.path = UIKit::UIBezierPath::arc({arc.center.x * scale, arc.center.y * scale}, arc.radius * scale,
                                              start * radians, (start + arc.sweep) * radians, true);
    }
}

} // namespace AnimationPlayer
