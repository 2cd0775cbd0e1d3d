#pragma once

#include "Platform/AnimationPlayer/Animation.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace AnimationPlayer {

enum class LoopMode { playOnce, loop };

// A view that plays an animation, fitted into its bounds keeping its
// proportions. Frames follow the main clock: while playing, the view moves
// to the frame that the time since play() calls for, at the animation's
// frame rate (under manual time, only as the clock is advanced). A view
// without an animation (a missing file) stays empty, and playing it does
// nothing. Made with std::make_shared, used on the main thread.
class AnimationView : public UIKit::UIView {
public:
    // The animation `name` of the bundle (none: the main one) through the cache.
    explicit AnimationView(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle = nullptr,
                           AnimationCache* cache = &AnimationCache::shared());
    explicit AnimationView(std::shared_ptr<const Animation> animation);

    const std::shared_ptr<const Animation>& animation() const { return animation_; }
    LoopMode loopMode() const { return loopMode_; }
    void setLoopMode(LoopMode mode) { loopMode_ = mode; }

    // Plays on from the current frame (from the start after the last frame of a single play).
    void play();
    // Stops where it is.
    void pause();
    // Stops and goes back to the first frame.
    void stop();
    bool isAnimationPlaying() const { return playing_; }
    // The frame shown, 0 to frameCount - 1.
    int currentFrame() const { return frame_; }
    void setCurrentFrame(int frame);

    void layoutSubviews() override;

private:
    void scheduleTick();
    void tick(std::uint64_t generation);
    void showFrame();

    std::shared_ptr<const Animation> animation_;
    std::vector<std::shared_ptr<UIKit::CAShapeLayer>> arcs_;
    LoopMode loopMode_ = LoopMode::playOnce;
    bool playing_ = false;
    int frame_ = 0;
    double startedAt_ = 0;       // main-clock seconds of frame 0 of the present play
    std::uint64_t generation_ = 0;  // ticks of an earlier play or a stop are ignored
};

} // namespace AnimationPlayer
