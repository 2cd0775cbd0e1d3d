/*
 * Tests the button that keeps a look per state and the view that paints a gradient. The button
 * tests launch an application whose window holds one button, set its enabled and highlighted flags
 * by hand, call refresh and then read the look back; taps go through the driver, which finds the
 * button by its accessibility identifier. The gradient test needs no application: it makes a view
 * on its own, gives it a gradient and resizes it.
 */
#include "Platform/SardelElements/Button.hpp"
#include "Platform/SardelElements/GradientView.hpp"

#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace UIKit;
using SardelElements::Button;

struct App : UIApplicationDelegate {
    // Keeps the window, and with it the views, alive for as long as the test holds the delegate.
    std::shared_ptr<UIWindow> window;
    // Made together with the delegate and not at launch; the launch callback puts it in the
    // window.
    std::shared_ptr<Button> button = std::make_shared<Button>(CGRect{20, 100, 200, 50});
    bool didFinishLaunching(UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        auto root = std::make_shared<UIViewController>();
        button->setAccessibilityIdentifier("elements.button");
        root->view()->addSubview(button);
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return true;
    }
};

TEST(SardelButton, LookFollowsTheStateAndTheHandlerRunsOnTouchUpInside) {
    Runner runner;
    Driver driver(runner);
    auto app = std::make_shared<App>();
    ASSERT_TRUE(runner.launch(app));
    auto& button = *app->button;
    const UIColor blue(0.1, 0.2, 0.9, 1), grey(0.5, 0.5, 0.5, 1);
    button.setBackgroundColor(blue, Button::State::normal);
    button.setBackgroundColor(grey, Button::State::disabled);
    button.setTitle("Start", Button::State::normal);

    struct Case {
        bool enabled, highlighted;
        Button::State state;
        UIColor background;
        CGFloat alpha;
    };
    // No highlighted background was set, so that row expects the normal blue at the highlighted
    // opacity of 0.01. Disabled has its own grey.
    for (const auto& c : std::initializer_list<Case>{{true, false, Button::State::normal, blue, 1},
                                                     {true, true, Button::State::highlighted, blue, 0.01},
                                                     {false, false, Button::State::disabled, grey, 1}}) {
        button.setEnabled(c.enabled);
        button.setHighlighted(c.highlighted);
        button.refresh();
        EXPECT_EQ(button.state(), c.state);
        EXPECT_EQ(button.backgroundColor(), c.background);
        EXPECT_DOUBLE_EQ(button.alpha(), c.alpha);
        EXPECT_EQ(button.displayedText(), "Start") << "a state without a title shows the normal one";
    }

    // The last row left the button disabled, and in that state it would ignore the tap below.
    button.setEnabled(true);
    button.setHighlighted(false);
    button.refresh();
    int taps = 0;
    button.onTouchUpInside([&] { ++taps; });
    ASSERT_TRUE(driver.tap("elements.button"));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(button.state(), Button::State::normal) << "the highlight ends with the touch";
    button.setEnabled(false);
    driver.tap("elements.button");
    EXPECT_EQ(taps, 1) << "a disabled button takes no touches";
}

TEST(SardelButton, AStyledTitleIsDrawnByItsLabelInsideTheInsetsPerState) {
    Runner runner;
    auto app = std::make_shared<App>();
    ASSERT_TRUE(runner.launch(app));
    auto& button = *app->button;
    const auto styled = [](const std::string& text) {
        NSAttributes white;
        white.foregroundColor = UIColor::white();
        return NSAttributedString(text, white);
    };
    button.setAttributedTitle(styled("Remind Me"), Button::State::normal);
    button.setAttributedTitle(styled("Wait"), Button::State::disabled);
    button.setContentInsets({0, 10, 0, 10});
    // Runs a layout pass before the label's frame is read.
    runner.layout();

    const auto& label = button.titleLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview().get(), &button);
    EXPECT_EQ(button.displayedText(), "") << "the label draws the title, the button no second copy";
    // The insets run top, left, bottom, right. The button is 200 wide, so 10 on each side leaves
    // 180 starting at x = 10, and the height stays 50.
    EXPECT_EQ(label->frame(), CGRect(10, 0, 180, 50));
    struct Case {
        bool enabled, highlighted;
        std::string shown;
    };
    // Highlighted has no styled title of its own and shows "Remind Me" from normal, while disabled
    // shows its own.
    for (const auto& c : std::initializer_list<Case>{{true, false, "Remind Me"}, {true, true, "Remind Me"}, {false, false, "Wait"}}) {
        button.setEnabled(c.enabled);
        button.setHighlighted(c.highlighted);
        button.refresh();
        // Stops the test when the label has no text, since the next line dereferences it.
        ASSERT_TRUE(label->attributedText());
        EXPECT_EQ(label->attributedText()->string(), c.shown) << c.enabled << c.highlighted;
    }
    button.setEnabled(true);
    button.setHighlighted(false);
    button.refresh();
    // The size offered is far larger than the short title, so the title is measured without being
    // squeezed.
    const CGSize title = label->sizeThatFits({1000, 1000});
    EXPECT_GT(title.width, 0);
    // The 20 is the left and right insets together; top and bottom are 0. Both sides are rounded
    // up to whole points.
    EXPECT_EQ(button.sizeThatFits({1000, 1000}), CGSize(std::ceil(title.width + 20), std::ceil(title.height)))
        << "the button fits its title and its insets";
}

TEST(SardelGradient, PaintsOverItsBoundsWithThePredefinedOrGivenPoints) {
    struct Case {
        SardelElements::Gradient gradient;
        CGPoint start, end;
    };
    const UIColor clear(1, 1, 1, 0), black(0, 0, 0, 0.6);
    // The rows cover the default direction, the other predefined one, and given points with stops.
    // The first two have no stops, so the layer must have none either.
    for (const auto& c : std::initializer_list<Case>{
             {SardelElements::Gradient::make({clear, black}), {0.5, 0}, {0.5, 1}},
             {SardelElements::Gradient::make({clear, black}, SardelElements::Gradient::Direction::leftToRight), {0, 0.5}, {1, 0.5}},
             {SardelElements::Gradient::make({clear, black}, {0.2, 0.1}, {0.8, 0.9}, std::vector<CGFloat>{0, 0.7}), {0.2, 0.1}, {0.8, 0.9}},
         }) {
        // A new view for each row, so that no row sees the gradient of the one before.
        SardelElements::GradientView view(CGRect{0, 0, 100, 40});
        view.setGradient(c.gradient);
        EXPECT_EQ(view.gradientLayer().colors, c.gradient.colors);
        EXPECT_EQ(view.gradientLayer().locations, c.gradient.locations);
        EXPECT_EQ(view.gradientLayer().startPoint, c.start);
        EXPECT_EQ(view.gradientLayer().endPoint, c.end);
        view.setFrame(CGRect{0, 0, 300, 90});
        // The layer gets its size in layoutSubviews, so the pass has to run before its frame is
        // compared with the new 300 by 90.
        view.layoutIfNeeded();
        EXPECT_EQ(view.gradientLayer().frame, (CGRect{0, 0, 300, 90})) << "the gradient follows the bounds";
    }
}

} // namespace
