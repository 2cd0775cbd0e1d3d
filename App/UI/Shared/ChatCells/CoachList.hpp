#pragma once

#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <array>
#include <memory>

namespace Onboarding {

// The three coach cells of a pick-a-coach list, stacked from the top of their
// scroll view with a separator (27 pt from the leading edge, 1.5 pt high)
// between each two.
struct CoachList {
    std::array<std::shared_ptr<OnboardingPickCoachCell>, 3> cells;
    std::array<std::shared_ptr<UIKit::UIView>, 2> separators;

    // Frames the cells and separators at `width` and sets the scroll view's
    // content size to the cells' height plus 3 pt.
    void layout(UIKit::UIScrollView& scrollView, UIKit::CGFloat width) const;
};

} // namespace Onboarding
