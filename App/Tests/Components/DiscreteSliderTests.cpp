/*
 * Checks a slider that settles on evenly spaced steps between 0 and 100: how a raw value is
 * rounded, where the step markers sit, when a change is reported and which colours apply. A helper
 * builds a styled slider that is already laid out, and the tests then call its event handlers
 * directly in place of real touches. The test that depends on animation swaps the main clock for a
 * manual one, so time passes only when it is advanced.
 */
#include "App/Shared/Components/DiscreteSlider.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/Tests/ReferencePicture.hpp"

#include <gtest/gtest.h>

using namespace Components;

namespace {

// The fields are filled in first and refreshAppearance then applies them; the layout pass lets
// callers read frames at once. A side of 8 with a corner radius of 4 makes each marker a circle,
// and 4 is also the distance from its left edge to its centre.
std::shared_ptr<DiscreteSlider> slider(int steps) {
    auto view = std::make_shared<DiscreteSlider>(UIKit::CGRect{0, 0, 300, 40});
    view->steps = steps;
    view->stepsSideLength = 8;
    view->stepsCornerRadius = 4;
    view->stepsMinimumBackgroundColor = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
    view->stepsMaximumBackgroundColor = UIKit::UIColor::white(0.85, 1);
    view->sliderMinimumTrackColor = UIKit::UIColor::displayP3(0.46, 0.35, 1.0, 1);
    view->sliderMaximumTrackColor = UIKit::UIColor::white(0.85, 1);
    view->refreshAppearance();
    view->layoutIfNeeded();
    return view;
}

// The clock setting is static and outlives a test, so TearDown puts real time back. googletest
// runs TearDown even after a fatal assertion, which keeps later tests off a clock that nobody
// advances.
class ManualTime : public ::testing::Test {
protected:
    void SetUp() override { Dispatch::MainClock::useManualTime(); }
    void TearDown() override { Dispatch::MainClock::useRealTime(); }
};

} // namespace

// The step size is 100 / (steps - 1) cut to a whole number, and the result is a multiple of it.
// Five steps give 25: 37.4 is 1.496 steps and yields 25, while 37.5 is exactly 1.5 and goes up to
// 50. Four steps give 33, so the last step reports 99 and not 100.
TEST(DiscreteSlider, SteppedValuesRoundToTheNearestStepAndTruncateTheStepSize) {
    struct Case {
        int steps;
        float value;
        int reported;
    };
    for (auto [steps, value, reported] : std::initializer_list<Case>{{5, 0, 0},
                                                                     {5, 12.4f, 0},
                                                                     {5, 37.4f, 25},
                                                                     {5, 37.5f, 50},
                                                                     {5, 100, 100},
                                                                     {3, 74, 50},
                                                                     {3, 75, 100},
                                                                     {4, 33.4f, 33},
                                                                     {4, 66.7f, 66},
                                                                     {4, 100, 99}}) {
        auto view = slider(steps);
        EXPECT_EQ(view->steppedValue(value), reported) << steps << " steps, " << value;
    }
}

TEST(DiscreteSlider, MarkersSitUnderTheThumbCentreOfEveryStep) {
    auto view = slider(5);
    ASSERT_EQ(view->sliderSteps().size(), 5u);
    const auto& bar = *view->slider();
    EXPECT_EQ(bar.frame(), (UIKit::CGRect{0, 0, 300, 40}));
    const double thumb = bar.thumbWidth();
    ASSERT_GT(thumb, 0);
    const auto track = bar.trackRect(bar.bounds());
    // The thumb's centre stays half a thumb away from either end, so the track loses that much on
    // each side.
    EXPECT_DOUBLE_EQ(track.origin.x, thumb / 2);
    EXPECT_DOUBLE_EQ(track.size.width, 300 - thumb);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto frame = view->sliderSteps()[i]->frame();
        // Marker i is centred i quarters of the way along the track. For i = 2 that is thumb / 2 +
        // (300 - thumb) / 2 = 150, the slider's middle whatever the thumb's width.
        EXPECT_NEAR(frame.origin.x + 4, thumb / 2 + track.size.width * i / 4, 1e-9) << i;
        // A marker of 8 centred in a height of 40 starts at (40 - 8) / 2 = 16.
        EXPECT_DOUBLE_EQ(frame.origin.y, 16);
        EXPECT_EQ(view->sliderSteps()[i]->layer().cornerRadius, 4);
        // The thumb's centre at the step value is over the marker.
        const auto thumbRect = bar.thumbRect(bar.bounds(), track, 25.0f * i);
        EXPECT_NEAR(thumbRect.origin.x + thumbRect.size.width / 2, frame.origin.x + 4, 0.5) << i;
    }
}

TEST_F(ManualTime, TapsAndDragsSnapToAStepAndReportItAfterTheAnimation) {
    auto view = slider(5);
    std::vector<int> reports;
    view->valueChanged = [&](int value) { reports.push_back(value); };
    const double thumb = view->slider()->thumbWidth();

    view->sliderTapped(UIKit::UIGestureRecognizer::State::began, 150);
    // One second is well beyond the animation, so a report caused by the began state would have
    // arrived by now.
    Dispatch::MainClock::advance(1.0);
    EXPECT_TRUE(reports.empty()) << "a tap acts when it ends";

    struct Case {
        double x;
        int reported;
    };
    // The first two taps land 3 points outside the track, before its start and after its end, and
    // are held to 0 and 100.
    for (auto [x, reported] : std::initializer_list<Case>{{thumb / 2 - 3, 0}, {300 - thumb / 2 + 3, 100}, {150, 50}}) {
        view->sliderTapped(UIKit::UIGestureRecognizer::State::ended, x);
        Dispatch::MainClock::advance(0.29);
        EXPECT_EQ(view->slider()->value(), reported) << "the slider moves at once";
        // The count is taken 0.29 seconds after the tap and compared at 0.31. A report that came
        // too early, too late or twice would fail.
        const auto before = reports.size();
        Dispatch::MainClock::advance(0.02);
        ASSERT_EQ(reports.size(), before + 1) << x;
        EXPECT_EQ(reports.back(), reported) << x;
    }

    // 63 is 2.52 steps of 25 and rounds to step 3, which is 75. The value has to be set first,
    // because sliderValueChanged takes no argument.
    view->slider()->setValue(63);
    view->sliderValueChanged();
    Dispatch::MainClock::advance(0.3);
    EXPECT_EQ(reports.back(), 75);
    EXPECT_EQ(view->slider()->value(), 75);
}

TEST(DiscreteSlider, MarkersUpToTheThumbTakeTheMinimumColour) {
    auto view = slider(5);
    view->slider()->setValue(50);
    view->sliderContinuousValueChanged();
    // At 50 the thumb is exactly on marker 2, and a marker the thumb has just reached already
    // counts: 0, 1 and 2 change colour, 3 and 4 do not.
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(view->sliderSteps()[i]->backgroundColor(),
                  i <= 2 ? view->stepsMinimumBackgroundColor : view->stepsMaximumBackgroundColor)
            << i;
    EXPECT_EQ(view->slider()->thumbTintColor(), UIKit::UIColor::white());
    EXPECT_EQ(view->slider()->minimumTrackTintColor(), view->sliderMinimumTrackColor);

    auto plain = std::make_shared<DiscreteSlider>(UIKit::CGRect{0, 0, 200, 30});
    plain->steps = 3;
    // Without a minimum colour, even a marker that has been reached falls back to
    // stepsBackgroundColor.
    plain->stepsMinimumBackgroundColor.reset();
    plain->thumbImage = std::make_shared<UIKit::UIImage>();
    plain->refreshAppearance();
    EXPECT_EQ(plain->sliderSteps()[0]->backgroundColor(), plain->stepsBackgroundColor);
    EXPECT_FALSE(plain->slider()->thumbTintColor()) << "a thumb image keeps the tint off";
    EXPECT_EQ(plain->slider()->thumbImages.size(), 4u);
    EXPECT_EQ(plain->slider()->maximumValue(), 100);
}

TEST(DiscreteSlider, MatchesItsReferencePicture) {
    auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 320, 100});
    host->setBackgroundColor(UIKit::UIColor::white());
    // The two sliders cover y 10 to 50 and 55 to 95, so they fit the 100-point host without
    // overlapping.
    for (auto [steps, value, y] : std::initializer_list<std::tuple<int, float, double>>{{5, 50, 10}, {4, 0, 55}}) {
        auto view = slider(steps);
        view->setFrame({10, y, 300, 40});
        view->slider()->setValue(value);
        view->sliderContinuousValueChanged();
        host->addSubview(view);
    }
    expectMatchesReference(*host, "discrete-sliders");
}
