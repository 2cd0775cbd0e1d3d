#pragma once

#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace UIKit {

// An animation of view properties that starts (after its delay) and runs its
// completions on the main clock. The animation blocks run when it starts, so
// the end values hold from then on.
class UIViewPropertyAnimator : public std::enable_shared_from_this<UIViewPropertyAnimator> {
public:
    enum class Curve { easeInOut, easeIn, easeOut, linear };
    enum class Position { end, start, current };

    UIViewPropertyAnimator(double duration, Curve curve, std::function<void()> animations = {});

    double duration() const { return duration_; }
    Curve curve() const { return curve_; }
    bool isRunning() const { return running_; }
    void addAnimations(std::function<void()> animations);
    void addCompletion(std::function<void(Position)> completion);
    void startAnimation();
    void startAnimation(double afterDelay);
    // Stops; the completions run with `current` unless `withoutFinishing`.
    void stopAnimation(bool withoutFinishing);

private:
    void start(double delay);
    double duration_;
    Curve curve_;
    std::vector<std::function<void()>> animations_;
    std::vector<std::function<void(Position)>> completions_;
    bool running_ = false;
    bool finished_ = false;
    std::uint64_t generation_ = 0;
};

} // namespace UIKit
