/*
 * Checks a bottom sheet built on BlurrableView, using an emulated phone whose clock moves only
 * when the test advances it. The local Sheet supplies layout and content, while the base class
 * supplies the blur, the overlay, the container and the gestures. Setting a model leads through
 * update to transitionVisibility, which animates only when the visibility flag changes. Gestures
 * take the other way: they end in two closures that the fixture counts, and the model stays as it
 * was. The fixture must launch the app before it places the sheet, since the window exists only
 * from then on.
 */
#include "App/Shared/Components/BlurrableView.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace Components;

namespace {

struct SheetVM {
    bool shouldUIBeVisible = false;
    // Gives the model something besides the flag that can change, to show that such a change
    // starts no animation.
    int other = 0;
};

// A sheet 400 points high, on screen at the bottom while visible, below the
// screen while hidden.
struct Sheet : BlurrableView<SheetVM> {
    static constexpr UIKit::CGFloat height = 400;
    std::shared_ptr<UIKit::UIView> content = std::make_shared<UIKit::UIView>();
    int layouts = 0;
    void setup() override {
        setupBlur();
        contentContainer()->addSubview(content);
    }
    void style() override { styleBlur(); }
    // Passes on the old model because the transition compares its flag with the new one. For the
    // first model it is empty, and nothing is animated.
    void update(const std::optional<SheetVM>& oldModel) override { transitionVisibility(oldModel); }
    void layoutSubviews() override {
        ++layouts;
        const auto size = bounds().size;
        blurBackground()->setFrame(bounds());
        blurBackgroundOverlay()->setFrame(bounds());
        // A sheet without a model counts as hidden. Testing model() first also keeps the flag from
        // being read through an empty optional.
        const bool visible = model() && model()->shouldUIBeVisible;
        // On a screen 812 high the container lies at y 412 while visible (812 - 400) and at 812,
        // just below the edge, while hidden. The move between the two comes from laying out again
        // inside the animation.
        contentContainer()->setFrame({0, visible ? size.height - height : size.height, size.width, height});
        content->setFrame({20, 20, size.width - 40, 100});
    }
};

struct App : UIKit::UIApplicationDelegate {
    std::shared_ptr<UIKit::UIWindow> window;
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
        window->setRootViewController(std::make_shared<UIKit::UIViewController>());
        window->makeKeyAndVisible();
        return true;
    }
};

// A phone of 375 × 812 showing a sheet that has risen, counting its closures.
struct OnScreen {
    UIKit::Runner runner{[] {
        UIKit::PhoneModel phone;
        phone.screenSize = {375, 812};
        phone.scale = 1;
        return phone;
    }()};
    // Refers to the runner, so it has to be declared after it: members are built in the order of
    // their declaration.
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app = std::make_shared<App>();
    std::shared_ptr<Sheet> sheet = Sardel::makeView<Sheet>();
    int pans = 0;
    int taps = 0;

    OnScreen() {
        runner.launch(app);
        sheet->setFrame(app->window->bounds());
        app->window->rootViewController()->view()->addSubview(sheet);
        // Both closures capture this, so the fixture must stay where it was built and not be
        // copied or moved.
        sheet->didPanDownContainer = [this] { ++pans; };
        sheet->didTapBackground = [this] { ++taps; };
        // The hidden model comes first so that the visible one is a real change of the flag.
        // Advancing by 0.3 then lets the rise finish, and each test starts with the sheet at rest.
        sheet->setModel(SheetVM{false});
        sheet->setModel(SheetVM{true});
        driver.advance(0.3);
        sheet->layoutIfNeeded();
    }
};

} // namespace

TEST(BlurrableView, LayersStylesAndAHiddenStartWithoutBlur) {
    auto sheet = Sardel::makeView<Sheet>();
    ASSERT_EQ(sheet->subviews().size(), 3u);
    EXPECT_EQ(sheet->subviews()[0], sheet->blurBackgroundOverlay()) << "the overlay lies behind the blur";
    EXPECT_EQ(sheet->subviews()[1], sheet->blurBackground());
    EXPECT_EQ(sheet->subviews()[2], sheet->contentContainer());
    EXPECT_EQ(sheet->content->superview(), sheet->contentContainer()) << "the sheet's own views go into the container";
    EXPECT_TRUE(sheet->panDelegate() && sheet->backgroundDismisserDelegate());
    ASSERT_EQ(sheet->contentContainer()->gestureRecognizers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<UIKit::UIPanGestureRecognizer>(sheet->contentContainer()->gestureRecognizers()[0]));
    ASSERT_EQ(sheet->blurBackground()->gestureRecognizers().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<UIKit::UITapGestureRecognizer>(sheet->blurBackground()->gestureRecognizers()[0]));

    EXPECT_EQ(sheet->backgroundColor(), UIKit::UIColor::clear());
    EXPECT_EQ(sheet->blurBackgroundOverlay()->backgroundColor(), UIKit::UIColor::white(0, 0.2));
    EXPECT_EQ(sheet->contentContainer()->backgroundColor(), UIKit::UIColor::white(1, 0.9));
    EXPECT_EQ(sheet->contentContainer()->layer().cornerRadius, 15);

    // The record of animations is shared by all views, so it is emptied before the step under
    // test.
    UIKit::UIView::clearRecordedAnimations();
    sheet->setModel(SheetVM{false});
    EXPECT_TRUE(UIKit::UIView::recordedAnimations().empty()) << "the first model has nothing to change from";
    EXPECT_FALSE(sheet->blurBackground()->effect());
    EXPECT_EQ(sheet->blurBackgroundOverlay()->alpha(), 1);
}

TEST(BlurrableView, AChangeOfTheFlagAnimatesBlurAndPlaceForAThirdOfASecond) {
    OnScreen screen;
    auto& sheet = *screen.sheet;
    struct Case {
        bool visible;
        std::optional<UIKit::UIBlurEffect> effect;
        double overlayAlpha;
        double containerY;
    };
    // The fixture starts visible, so hiding has to be the first row: each row then flips the flag.
    // The loop ends visible with the light blur, which the checks after it rely on.
    for (const auto& c : std::initializer_list<Case>{{false, std::nullopt, 0, 812},
                                                    {true, UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light}, 1, 412}}) {
        UIKit::UIView::clearRecordedAnimations();
        sheet.setModel(SheetVM{c.visible});
        ASSERT_EQ(UIKit::UIView::recordedAnimations().size(), 1u) << c.visible;
        const auto record = UIKit::UIView::recordedAnimations()[0];
        EXPECT_EQ(record.duration, 0.3);
        EXPECT_EQ(record.delay, 0);
        EXPECT_EQ(record.options, UIKit::UIViewAnimationOptions{});
        // The effect already has its final value here, before any time has passed, while the
        // overlay and the container are still on their way.
        EXPECT_EQ(sheet.blurBackground()->effect(), c.effect) << c.visible;
        // Laid out inside the animation; drawn on the way there for 0.3 s.
        const double from = c.visible ? 812 : 412;
        screen.driver.advance(0.15);
        // Halfway between 412 and 812 is about 612, so a distance above 100 from both ends proves
        // a movement without fixing its curve.
        EXPECT_GT(std::abs(sheet.contentContainer()->frame().origin.y - from), 100) << c.visible;
        EXPECT_GT(std::abs(sheet.contentContainer()->frame().origin.y - c.containerY), 100) << c.visible;
        EXPECT_NEAR(sheet.blurBackgroundOverlay()->alpha(), 0.5, 0.3) << c.visible;
        // Together with the 0.15 above this makes 0.31, just past the duration of 0.3.
        screen.driver.advance(0.16);
        EXPECT_EQ(sheet.blurBackgroundOverlay()->alpha(), c.overlayAlpha) << c.visible;
        EXPECT_EQ(sheet.contentContainer()->frame().origin.y, c.containerY) << c.visible;
        EXPECT_TRUE(sheet.contentContainer()->transform().isIdentity());
        EXPECT_FALSE(sheet.fadingBlur());

        // The same flag again (other fields may change): no animation, no blur change.
        UIKit::UIView::clearRecordedAnimations();
        // Dark serves as a marker, since neither row uses it: if setting the same flag touched the
        // blur, the marker would be gone.
        sheet.blurBackground()->setEffect(UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::dark});
        sheet.setModel(SheetVM{c.visible, 5});
        EXPECT_TRUE(UIKit::UIView::recordedAnimations().empty());
        EXPECT_EQ(sheet.blurBackground()->effect(), UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::dark});
        sheet.blurBackground()->setEffect(c.effect);
    }
    // Without a model the blur stays as it is.
    sheet.updateBlur(SheetVM{false});
    sheet.setModel(std::nullopt);
    sheet.updateBlur(SheetVM{false});
    EXPECT_EQ(sheet.blurBackground()->effect(), UIKit::UIBlurEffect{UIKit::UIBlurEffect::Style::light});
}

TEST(BlurrableView, TapsAndPansDismissOnceOrSpringBack) {
    struct Case {
        const char* label;
        // The container is 400 high, so half its height is 200. A pan of 260 passes that and
        // dismisses; one of 80 doesn't, but does so through its speed of 4000; 120 at 400 has
        // neither. The content covers y 432 to 532, so the pans from 450 start on it and still
        // reach the container's recognizer.
        std::function<void(UIKit::Driver&, Sheet&)> gesture;
        int taps, pans;
    };
    // The container is 400 high at y 412; its top area is at y 450.
    for (const auto& c : std::initializer_list<Case>{
             {"tap on the background", [](UIKit::Driver& d, Sheet&) { d.tap(UIKit::CGPoint{187, 200}); }, 1, 0},
             {"tap inside the container", [](UIKit::Driver& d, Sheet&) { d.tap(UIKit::CGPoint{187, 700}); }, 0, 0},
             {"tap on the sheet's content", [](UIKit::Driver& d, Sheet&) { d.tap(UIKit::CGPoint{187, 480}); }, 0, 0},
             {"pan past half the height", [](UIKit::Driver& d, Sheet&) { d.pan(UIKit::CGPoint{187, 450}, {0, 260}, 500); }, 0, 1},
             {"fast flick", [](UIKit::Driver& d, Sheet&) { d.pan(UIKit::CGPoint{187, 450}, {0, 80}, 4000); }, 0, 1},
             {"short slow pan", [](UIKit::Driver& d, Sheet&) { d.pan(UIKit::CGPoint{187, 450}, {0, 120}, 400); }, 0, 0},
             {"pan upwards", [](UIKit::Driver& d, Sheet&) { d.pan(UIKit::CGPoint{187, 450}, {0, -150}, 600); }, 0, 0}}) {
        OnScreen screen;
        c.gesture(screen.driver, *screen.sheet);
        screen.driver.advance(0.3);
        EXPECT_EQ(screen.taps, c.taps) << c.label;
        EXPECT_EQ(screen.pans, c.pans) << c.label;
        // The closures only count and leave the model visible, so even after a tap on the
        // background the sheet must still be at 412. After a dismissing pan its place isn't
        // checked.
        if (c.pans == 0) {
            screen.sheet->layoutIfNeeded();
            EXPECT_EQ(screen.sheet->contentContainer()->frame().origin.y, 412) << c.label << ": back in place";
            EXPECT_EQ(screen.sheet->blurBackground()->alpha(), 1) << c.label;
        }
    }
}

TEST(BlurrableView, UnsetClosuresAndAGoneSheetDoNothing) {
    OnScreen screen;
    screen.sheet->didTapBackground = nullptr;
    screen.sheet->didPanDownContainer = nullptr;
    screen.driver.tap(UIKit::CGPoint{187, 200});
    screen.driver.pan(UIKit::CGPoint{187, 450}, {0, 300}, 500);
    EXPECT_EQ(screen.taps + screen.pans, 0);

    int calls = 0;
    auto sheet = Sardel::makeView<Sheet>();
    sheet->setFrame({0, 0, 375, 812});
    sheet->didTapBackground = [&] { ++calls; };
    sheet->didPanDownContainer = [&] { ++calls; };
    auto tap = sheet->backgroundDismisserDelegate();
    auto pan = sheet->panDelegate();
    // Gives the container its height of 400, so that the pan below is measured against a real
    // size.
    sheet->layoutIfNeeded();
    // The delegates are held separately and outlive the sheet, so they must cope with its absence
    // when called.
    sheet.reset();
    tap->didTapBackground();
    // 500 is more than half of 400 and 5000 is faster than the flick above, so a living sheet
    // would have been dismissed.
    pan->handlePan(UIKit::UIGestureRecognizer::State::ended, 500, 5000);
    EXPECT_EQ(calls, 0);
}
