/*
 * Applies frame rules to one small view inside a fixed parent and compares the whole frame
 * afterwards, so a rule that moves an edge it should keep fails too. The first test is a table of
 * rules whose results are plain arithmetic on the parent's bounds or a sibling's frame. The fitted
 * size has its own test because its numbers come from measured text.
 */
#include "Platform/LayoutHelper/LayoutHelper.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace UIKit;

TEST(LayoutHelperRules, FramesFromTheSuperviewAndSiblings) {
    // The parent's origin is not zero, so a rule reading its frame instead of its bounds would
    // fail: fill would give (50, 60) instead of (0, 0).
    auto parent = std::make_shared<UIView>(CGRect(50, 60, 300, 200));
    auto anchor = std::make_shared<UIView>(CGRect(20, 30, 100, 40));
    auto lower = std::make_shared<UIView>(CGRect(0, 150, 300, 20));
    auto view = std::make_shared<UIView>(CGRect(5, 6, 50, 10));
    for (const auto& v : {anchor, lower, view}) parent->addSubview(v);
    struct Case {
        const char* rule;
        std::function<void()> apply;
        CGRect frame;
    };
    // Insets run top, left, bottom, right: 300 - 20 - 40 leaves a width of 240, and 200 - 10 - 30
    // a height of 160. With no room, the gap from 170 up to 30 is negative and the height stops at
    // 0.
    for (const auto& c : std::vector<Case>{
             {"pin with insets", [&] { LayoutHelper::pinToEdges(*view, {10, 20, 30, 40}); }, CGRect(20, 10, 240, 160)},
             {"fill", [&] { LayoutHelper::fill(*view); }, CGRect(0, 0, 300, 200)},
             {"fixed size", [&] { LayoutHelper::setSize(*view, {70, 80}); }, CGRect(5, 6, 70, 80)},
             {"percentages", [&] { LayoutHelper::setPercentSize(*view, 0.5, 0.25); }, CGRect(5, 6, 150, 50)},
             {"centre", [&] { LayoutHelper::centerInSuperview(*view); }, CGRect(125, 95, 50, 10)},
             {"centre x", [&] { LayoutHelper::centerHorizontally(*view); }, CGRect(125, 6, 50, 10)},
             {"max width", [&] { LayoutHelper::setMaxWidthCentered(*view, 400, 16); }, CGRect(16, 6, 268, 10)},
             {"max width narrower", [&] { LayoutHelper::setMaxWidthCentered(*view, 100); }, CGRect(100, 6, 100, 10)},
             {"below", [&] { LayoutHelper::below(*view, *anchor, 8); }, CGRect(5, 78, 50, 10)},
             {"above", [&] { LayoutHelper::above(*view, *anchor, 4); }, CGRect(5, 16, 50, 10)},
             {"after", [&] { LayoutHelper::after(*view, *anchor, 12); }, CGRect(132, 6, 50, 10)},
             {"before", [&] { LayoutHelper::before(*view, *anchor, 5); }, CGRect(-35, 6, 50, 10)},
             {"between", [&] { LayoutHelper::between(*view, *anchor, *lower, 10, 10); }, CGRect(5, 80, 50, 60)},
             {"between, no room", [&] { LayoutHelper::between(*view, *lower, *anchor); }, CGRect(5, 170, 50, 0)},
         }) {
        // The cases share one view, so each must start from the same frame.
        view->setFrame(CGRect(5, 6, 50, 10));
        c.apply();
        EXPECT_EQ(view->frame(), c.frame) << c.rule;
    }
    // A view on its own keeps its frame.
    auto alone = std::make_shared<UIView>(CGRect(1, 2, 3, 4));
    LayoutHelper::fill(*alone);
    LayoutHelper::centerInSuperview(*alone);
    EXPECT_EQ(alone->frame(), CGRect(1, 2, 3, 4));
}

TEST(LayoutHelperRules, FittedSizeComesFromTheMeasuredText) {
    auto parent = std::make_shared<UIView>(CGRect(0, 0, 300, 300));
    auto label = std::make_shared<UILabel>(CGRect(10, 10, 0, 0));
    label->setNumberOfLines(0);
    label->setFont(UIFont::named("Muli-Regular", 16));
    label->setText("Find a comfortable seat and let your shoulders drop");
    parent->addSubview(label);
    // The width of 120 is a limit: the label ends up 109 wide, and its origin stays.
    LayoutHelper::sizeToFit(*label, 120);
    EXPECT_EQ(label->frame(), CGRect(10, 10, 109, 101));
}
