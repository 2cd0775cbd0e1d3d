/*
 * Checks the offsets, animation, dragging, paging, keyboard handling and layout of UIScrollView on
 * a simulated screen. Scroller puts one 300 by 400 view with 2000 points of content on a
 * ListScreen. The tests send it pans or raw touches and then move the screen's clock forward by
 * hand, so animation and deceleration finish without real waiting. ScrollLog is the view's
 * delegate and keeps what it reports for the tests to compare. The last test works without a
 * screen and drives layout passes directly.
 */
#include "ListTestSupport.hpp"

#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace UIKit;

namespace {

// Named events keep their order so tests can compare the whole sequence. Scroll calls are only
// counted, because one drag makes many of them.
struct ScrollLog : UIScrollViewDelegate {
    std::vector<std::string> events;
    int scrolls = 0;
    void scrollViewDidScroll(UIScrollView&) override { ++scrolls; }
    void scrollViewWillBeginDragging(UIScrollView&) override { events.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(UIScrollView&, bool decelerate) override {
        events.push_back(decelerate ? "didEndDragging decelerating" : "didEndDragging");
    }
    void scrollViewDidEndDecelerating(UIScrollView&) override { events.push_back("didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(UIScrollView&) override { events.push_back("didEndScrollingAnimation"); }
};

// Takes the keyboard while it is first responder.
struct Field : UIView {
    bool canBecomeFirstResponder() const override { return true; }
};

// With no insets the offset runs from 0 to 2000 - 400 = 1600. The identifier is what the driver
// uses to find the view, and the layout at the end places it before a test touches it.
struct Scroller {
    ListScreen screen;
    std::shared_ptr<UIScrollView> view = std::make_shared<UIScrollView>(CGRect(0, 0, 300, 400));
    std::shared_ptr<ScrollLog> log = std::make_shared<ScrollLog>();
    Scroller() {
        // Automatic adjustment is off, so the offset limits come from the content size and the
        // insets a test sets itself.
        view->contentInsetAdjustmentBehavior = UIScrollViewContentInsetAdjustmentBehavior::never;
        view->setContentSize({300, 2000});
        view->setAccessibilityIdentifier("scroller");
        view->delegate = log;
        screen.root->view()->addSubview(view);
        screen.runner.layout();
    }
};

} // namespace

TEST(ScrollView, OffsetsStayWithinTheContentAndItsInsets) {
    Scroller s;
    s.view->setContentInset({20, 0, 30, 0});
    EXPECT_EQ(s.view->minimumContentOffset(), (CGPoint{0, -20}));
    // The top inset lowers the minimum to -20 and the bottom inset raises the maximum to 2000 + 30
    // - 400 = 1630.
    EXPECT_EQ(s.view->maximumContentOffset(), (CGPoint{0, 2000 + 30 - 400}));
    s.screen.driver.pan("scroller", {0, 300}, 3000);  // pulls down past the top
    s.screen.advance(5);
    EXPECT_EQ(s.view->contentOffset(), (CGPoint{0, -20}));
    // Starts from beyond the end, so the view has to come back to 1630 once the pan is over and
    // the clock has run.
    s.view->setContentOffset({0, 5000});
    s.screen.driver.pan("scroller", {0, -300}, 3000);
    s.screen.advance(5);
    EXPECT_EQ(s.view->contentOffset(), (CGPoint{0, 1630}));
}

TEST(ScrollView, AnOffsetThatIsNotANumberIsNeverTaken) {
    Scroller s;
    s.view->setContentOffset({0, 600});
    // The last pair has a usable y of 10, yet y must stay 600: one bad coordinate refuses the
    // whole offset.
    for (CGPoint offset : {CGPoint{NAN, NAN}, CGPoint{0, INFINITY}, CGPoint{-INFINITY, 10}}) {
        s.view->setContentOffset(offset);
        EXPECT_EQ(s.view->contentOffset(), (CGPoint{0, 600}));
    }
    // A drag whose finger goes to a point that is not a number.
    s.screen.runner.touchesBegan({{1, {100, 300}}});
    s.screen.runner.advance(0.05);
    s.screen.runner.touchesMoved({{1, {100, 200}}});
    s.screen.runner.advance(0.05);
    // The finger has already moved 100 points, so the bad point arrives in the middle of a running
    // drag and is also where the touch ends.
    s.screen.runner.touchesMoved({{1, {NAN, NAN}}});
    s.screen.runner.touchesEnded({{1, {NAN, NAN}}});
    s.screen.advance(3);
    const CGPoint offset = s.view->contentOffset();
    EXPECT_TRUE(std::isfinite(offset.x) && std::isfinite(offset.y)) << offset.x << " " << offset.y;
    EXPECT_NE(s.screen.driver.findByIdentifier("scroller"), nullptr);
}

TEST(ScrollView, AnimatedOffsetMovesWithTheClockAndThenReportsItsEnd) {
    Scroller s;
    s.view->setContentOffset({0, 600}, true);
    EXPECT_EQ(s.view->contentOffset().y, 0);
    // Nothing moves until the clock does. At 0.15 seconds the offset is between the two ends, and
    // at 0.35 in total it has arrived.
    s.screen.runner.advance(0.15);
    EXPECT_GT(s.view->contentOffset().y, 0);
    EXPECT_LT(s.view->contentOffset().y, 600);
    s.screen.runner.advance(0.2);
    EXPECT_EQ(s.view->contentOffset().y, 600);
    EXPECT_EQ(s.log->events, std::vector<std::string>{"didEndScrollingAnimation"});
    // Without the animated flag the offset changes at once, with no clock step.
    s.view->setContentOffset({0, 100});
    EXPECT_EQ(s.view->contentOffset().y, 100);
}

TEST(ScrollView, DraggingDeceleratesOnTheClockWithDelegateCalls) {
    Scroller s;
    s.screen.driver.pan("scroller", {0, -100}, 1000);
    // Read straight after the finger lifts, so the later difference measures the coasting alone
    // and leaves out the drag.
    double released = s.view->contentOffset().y;
    EXPECT_TRUE(s.view->isDecelerating());
    s.screen.advance(0.5);
    double later = s.view->contentOffset().y;
    EXPECT_GT(later, released);
    s.screen.advance(5);
    EXPECT_FALSE(s.view->isDecelerating());
    // 1000 points a second at the normal rate carry about 500 points further.
    EXPECT_NEAR(s.view->contentOffset().y - released, 499, 20);
    EXPECT_EQ(s.log->events, (std::vector<std::string>{"willBeginDragging", "didEndDragging decelerating",
                                                      "didEndDecelerating"}));
    // The exact number of calls depends on the clock's steps, so the test asks just for more than
    // a few.
    EXPECT_GT(s.log->scrolls, 3);
}

TEST(ScrollView, PagingRestsOnWholePagesByVelocity) {
    struct Case {
        double translation, velocity, page;
    };
    // A page is the view's height, 400. A slow drag of 100 falls back to page 0, and 250 points
    // pass the halfway mark. 60 points reach page 1 through their speed, and even 8000 points a
    // second go no further than one page. Pulling down at the top stays on page 0.
    for (auto [translation, velocity, page] : std::initializer_list<Case>{
             {-100, 100, 0}, {-250, 200, 1}, {-60, 1000, 1}, {-60, 8000, 1}, {60, 1000, 0}}) {
        Scroller s;
        s.view->isPagingEnabled = true;
        s.screen.driver.pan("scroller", {0, translation}, velocity);
        s.screen.advance(3);
        EXPECT_EQ(s.view->contentOffset().y, page * 400) << translation << " at " << velocity;
    }
}

TEST(ScrollView, DraggingDismissesTheKeyboardWhenAsked) {
    for (auto mode : {UIScrollViewKeyboardDismissMode::none, UIScrollViewKeyboardDismissMode::onDrag}) {
        Scroller s;
        s.view->keyboardDismissMode = mode;
        auto field = std::make_shared<Field>();
        // The field sits beside the scroll view and not inside it, so it is the drag on the other
        // view that takes the keyboard away.
        s.screen.root->view()->addSubview(field);
        ASSERT_TRUE(field->becomeFirstResponder());
        s.screen.driver.pan("scroller", {0, -100}, 500);
        EXPECT_EQ(field->isFirstResponder(), mode == UIScrollViewKeyboardDismissMode::none);
    }
}

// A list that sizes its content in its own layout, as a collection view does.
struct SelfSizingList : UIScrollView {
    int layouts = 0;
    CGFloat rows = 10;
    void layoutSubviews() override {
        UIScrollView::layoutSubviews();
        ++layouts;
        // Runs in every pass, so a setter that asked for layout on an unchanged value would keep
        // the list laying out for ever. Ten rows give a height of 440.
        setContentSize({bounds().width(), rows * 44});
        setContentInset({0, 0, rows, 0});
    }
};

TEST(ScrollView, LayoutThatSetsTheSameContentSizeAsksForNoFurtherLayout) {
    auto list = std::make_shared<SelfSizingList>();
    list->setFrame(CGRect(0, 0, 320, 200));
    // The first pass gives the content its size, which asks for a pass that places it.
    list->layoutIfNeeded();
    EXPECT_TRUE(list->needsLayout());
    list->layoutIfNeeded();
    EXPECT_EQ(list->layouts, 2);
    EXPECT_FALSE(list->needsLayout()) << "the same size and insets set again mark nothing";
    list->layoutIfNeeded();
    EXPECT_EQ(list->layouts, 2) << "a later pass has nothing to do";
    // A different size still lays the list out again, then settles.
    list->rows = 12;
    // The row count is a plain field that the view cannot watch, so the pass has to be asked for.
    // Pass three sets the height to 528 and asks for another, pass four sets the same values
    // again, and the last call finds nothing to do, which makes four.
    list->setNeedsLayout();
    list->layoutIfNeeded();
    list->layoutIfNeeded();
    list->layoutIfNeeded();
    EXPECT_EQ(list->contentSize().height, 12 * 44);
    EXPECT_EQ(list->layouts, 4);
    EXPECT_FALSE(list->needsLayout());
}
