/*
 * Stacks the coach cells by their own measured heights, so it has to run again when a selection
 * changes one.
 */
#include "App/UI/Shared/ChatCells/CoachList.hpp"

namespace Onboarding {

void CoachList::layout(UIKit::UIScrollView& scrollView, UIKit::CGFloat width) const {
    constexpr UIKit::CGFloat separatorInset = 27, separatorHeight = 1.5;
    UIKit::CGFloat y = 0, cellsHeight = 0;
    for (std::size_t index = 0; index < cells.size(); ++index) {
        const UIKit::CGFloat height = cells[index]->sizeThatFits({width, 1e6}).height;
        cells[index]->setFrame({0, y, width, height});
        y += height;
        cellsHeight += height;
        if (index < separators.size()) {
            separators[index]->setFrame({separatorInset, y, width - separatorInset, separatorHeight});
            y += separatorHeight;
        }
    }
    // The 3 is the two separators of 1.5: cells of 100, 100 and 200 start at 0, 101.5 and 203 and
    // end at 403.
    scrollView.setContentSize({width, cellsHeight + 3});
}

} // namespace Onboarding
