#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace Components {

// A change drawn a refresh at a time on the main clock. The toolkit's
// animation blocks set their end values at once; a screen that must show
// the way there (a sheet sliding, a card returning to its place) plays its
// picture here: `step` gets the eased progress (0 to 1) at the start of each
// refresh until `duration` has passed, the last call with 1, then `finished`
// runs. With animations off, or no duration, step(1) and `finished` run at
// once.
class FrameSteps : public std::enable_shared_from_this<FrameSteps> {
public:
    static std::shared_ptr<FrameSteps> start(double duration, std::function<void(double)> step,
                                             std::function<void()> finished = {});
    // Goes to the end at once: step(1), then `finished`. Nothing after the end.
    void finish();
    bool isRunning() const { return !ended_; }

    // The smooth ease of the toolkit's own transitions.
    static double eased(double t);

private:
    void next();
    void tick();

    double duration_ = 0;
    std::function<void(double)> step_;
    std::function<void()> finished_;
    std::uint64_t began_ = 0;
    std::uint64_t ends_ = 0;
    bool ended_ = false;
};

// Draws `view` moving from `before` (its frame before a change, in its
// superview) to its frame now, over `duration`; none when it did not move.
// The view's transform must be the identity.
std::shared_ptr<FrameSteps> slideFrom(const std::shared_ptr<UIKit::UIView>& view, UIKit::CGRect before,
                                      double duration);

// The map that takes a view of `from` (a frame in its superview) onto `to`,
// by `progress` (0: none, 1: all the way), after the view's own `base`
// transform (which must hold no translation).
UIKit::CGAffineTransform transformToward(const UIKit::CGAffineTransform& base, UIKit::CGRect from, UIKit::CGRect to,
                                         double progress);

// A view's part in a matched transition: the view, its frame in the window
// and the frame of its partner in the window.
struct MatchedView {
    std::shared_ptr<UIKit::UIView> view;
    UIKit::CGRect frame;
    UIKit::CGRect partner;
    UIKit::CGAffineTransform base;
};

// The views of `leaving`'s tree that carry a transition id that a view of
// `partners`' tree carries too, each with its partner's frame in the window.
std::vector<MatchedView> matchedViews(UIKit::UIView& leaving, UIKit::UIView& partners);

} // namespace Components
