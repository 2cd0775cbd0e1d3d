/*
 * Checks which way the interface faces as screens are presented and dismissed and as the device is
 * turned. App is launched in a Runner and shows a root Screen; a second Screen, presented over it,
 * brings its own orientation mask, preferred orientation and autorotation answer. The tests then
 * compare the orientation, window size and view frames with what those answers allow. Time or
 * settling has to pass between a change and its checks.
 */
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace UIKit;

namespace {

// A view with a bar along its bottom edge, laid out from its bounds.
class BarView : public UIView {
public:
    // The bar is only created here; Screen::loadView makes it a subview.
    BarView() : bar(std::make_shared<UIView>()) {
        setBackgroundColor(UIColor::white());
        bar->setBackgroundColor(UIColor(0, 0, 1, 1));
    }
    // Works from the current bounds, so a turn moves the bar: in bounds 390 high it starts at 350,
    // in bounds 844 high at 804.
    void layoutSubviews() override {
        ++layouts;
        bar->setFrame(CGRect(0, bounds().height() - 40, bounds().width(), 40));
    }
    std::shared_ptr<UIView> bar;
    int layouts = 0;
};

// A controller that allows the orientations it is given.
class Screen : public UIViewController {
public:
    Screen(UIInterfaceOrientationMask mask, UIInterfaceOrientation preferred = UIInterfaceOrientation::portrait,
           bool autorotates = true)
        : mask_(mask), preferred_(preferred), autorotates_(autorotates) {}
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return mask_; }
    UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override { return preferred_; }
    bool shouldAutorotate() const override { return autorotates_; }
    // The unchecked cast holds because loadView below returns a BarView.
    std::shared_ptr<BarView> barView() { return std::static_pointer_cast<BarView>(view()); }

protected:
    std::shared_ptr<UIView> loadView() override {
        auto view = std::make_shared<BarView>();
        view->addSubview(view->bar);
        return view;
    }

private:
    UIInterfaceOrientationMask mask_;
    UIInterfaceOrientation preferred_;
    bool autorotates_;
};

// An app whose window shows a portrait screen; it allows every orientation
// and leaves the choice to the screens.
class App : public UIApplicationDelegate {
public:
    // The window is made here, so app->window is null until the app has launched. The root is read
    // at this point too, which lets a test swap it before launching.
    bool didFinishLaunching(UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return true;
    }
    // With the app allowing everything, a turn that is refused was refused by a screen.
    UIInterfaceOrientationMask supportedInterfaceOrientations(UIApplication&, const UIWindow*) override {
        return UIInterfaceOrientationMask::all();
    }
    std::shared_ptr<Screen> root = std::make_shared<Screen>(UIInterfaceOrientationMask::portrait());
    std::shared_ptr<UIWindow> window;
};

// Goes through the PNG the driver gives and decodes it again, so the sizes checked are those of
// the finished picture. At scale 1 a pixel is a point. Gives null when decoding fails.
std::shared_ptr<const CGImage> picture(const Driver& driver) {
    auto decoded = ImageCodec::decode(Foundation::Data(driver.screenshotPNG(1)));
    return decoded ? *decoded : nullptr;
}

} // namespace

TEST(Orientation, ALandscapeOnlyScreenTurnsTheWindowAndItsPictureAndTurnsBackWhenItGoes) {
    Runner runner;
    Driver driver(runner);
    auto app = std::make_shared<App>();
    ASSERT_TRUE(runner.launch(app));
    auto scene = app->window->windowScene();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->interfaceOrientation(), UIInterfaceOrientation::portrait);

    // The mask allows both landscape sides; the preferred orientation settles which one is taken,
    // as the device starts upright.
    auto player = std::make_shared<Screen>(UIInterfaceOrientationMask::landscape(), UIInterfaceOrientation::landscapeLeft);
    player->modalPresentationStyle = UIModalPresentationStyle::overFullScreen;
    app->root->present(player, true);
    // The presentation is animated, so a second passes before anything is checked.
    runner.advance(1);

    EXPECT_EQ(scene->interfaceOrientation(), UIInterfaceOrientation::landscapeLeft);
    EXPECT_EQ(runner.interfaceOrientation(), UIInterfaceOrientation::landscapeLeft);
    // Device and interface name opposite sides: turning the device to its right puts the interface
    // in landscapeLeft.
    EXPECT_EQ(UIDevice::current().orientation(), UIDeviceOrientation::landscapeRight) << "the phone is held as the screen shows";
    EXPECT_EQ(runner.screenSize(), (CGSize{844, 390}));
    EXPECT_EQ(UIScreen::main().bounds(), CGRect(0, 0, 844, 390));
    EXPECT_EQ(app->window->bounds(), CGRect(0, 0, 844, 390));
    // The 47 points at the top in portrait become 47 on both sides in landscape, and the bottom
    // inset goes from 34 to 21.
    EXPECT_EQ(app->window->screenSafeAreaInsets(), (UIEdgeInsets{0, 47, 21, 47}));
    EXPECT_EQ(player->view()->frame(), CGRect(0, 0, 844, 390));
    EXPECT_EQ(player->barView()->bar->frame(), CGRect(0, 350, 844, 40)) << "laid out again in the new bounds";
    // The root's own mask is portrait only, yet it is resized with the window while the player
    // above it decides.
    EXPECT_EQ(app->root->view()->frame(), CGRect(0, 0, 844, 390)) << "the screen below turns too";
    auto landscape = picture(driver);
    ASSERT_TRUE(landscape);
    EXPECT_EQ(landscape->width(), 844);
    EXPECT_EQ(landscape->height(), 390);

    player->dismiss(true);
    runner.advance(1);
    // Nothing turns the device by hand here: with the player gone, the portrait-only root decides
    // again and both interface and device go back.
    EXPECT_EQ(scene->interfaceOrientation(), UIInterfaceOrientation::portrait);
    EXPECT_EQ(UIDevice::current().orientation(), UIDeviceOrientation::portrait);
    EXPECT_EQ(app->window->bounds(), CGRect(0, 0, 390, 844));
    EXPECT_EQ(app->window->screenSafeAreaInsets(), (UIEdgeInsets{47, 0, 34, 0}));
    EXPECT_EQ(app->root->barView()->bar->frame(), CGRect(0, 804, 390, 40));
    auto portrait = picture(driver);
    ASSERT_TRUE(portrait);
    EXPECT_EQ(portrait->width(), 390);
    EXPECT_EQ(portrait->height(), 844);
}

TEST(Orientation, TheInterfaceFollowsTheDeviceOnlyWhereTheScreenShownFullScreenAgrees) {
    using O = UIInterfaceOrientation;
    using D = UIDeviceOrientation;
    using Mask = UIInterfaceOrientationMask;
    // One presented screen, the device turns that follow, and the interface orientation and window
    // size that must result. An empty list of turns checks what presenting alone does.
    struct Case {
        const char* name;
        Mask mask;
        O preferred;
        bool autorotates;
        UIModalPresentationStyle style;
        std::vector<D> turns;  // the device's orientations once the screen shows, one after the other
        O expected;
        CGSize size;
    };
    const auto full = UIModalPresentationStyle::fullScreen;
    // In the lying flat case landscapeRight first turns the interface to landscapeLeft, and faceUp
    // then names no side, so that stays. The landscape-only screen may still go from one side to
    // the other, while the sheet's mask and preference are not followed at all.
    for (const auto& c : std::vector<Case>{
             {"turned to its left", Mask::allButUpsideDown(), O::portrait, true, full, {D::landscapeLeft}, O::landscapeRight, {844, 390}},
             {"turned and back", Mask::allButUpsideDown(), O::portrait, true, full, {D::landscapeRight, D::portrait}, O::portrait, {390, 844}},
             {"lying flat keeps the way it was", Mask::allButUpsideDown(), O::portrait, true, full, {D::landscapeRight, D::faceUp}, O::landscapeLeft, {844, 390}},
             {"upside down is not allowed", Mask::allButUpsideDown(), O::portrait, true, full, {D::portraitUpsideDown}, O::portrait, {390, 844}},
             {"a screen that does not autorotate", Mask::allButUpsideDown(), O::portrait, false, full, {D::landscapeLeft}, O::portrait, {390, 844}},
             {"a portrait-only screen", Mask::portrait(), O::portrait, true, full, {D::landscapeLeft}, O::portrait, {390, 844}},
             {"landscape-only, then turned the other way", Mask::landscape(), O::landscapeLeft, true, full, {D::landscapeLeft}, O::landscapeRight, {844, 390}},
             {"landscape-only turns at once", Mask::landscape(), O::landscapeRight, true, full, {}, O::landscapeRight, {844, 390}},
             {"a sheet leaves the choice to the screen below", Mask::landscape(), O::landscapeLeft, true, UIModalPresentationStyle::pageSheet, {}, O::portrait, {390, 844}},
         }) {
        SCOPED_TRACE(c.name);
        Runner runner;
        auto app = std::make_shared<App>();
        // Replaces the portrait-only root before launch. This root would allow landscape, so where
        // a full-screen case stays in portrait the presented screen is the reason.
        app->root = std::make_shared<Screen>(Mask::allButUpsideDown());
        ASSERT_TRUE(runner.launch(app));
        auto shown = std::make_shared<Screen>(c.mask, c.preferred, c.autorotates);
        shown->modalPresentationStyle = c.style;
        app->root->present(shown, false);
        runner.settle();
        // Settles after each turn, so that "turned and back" goes through landscape instead of
        // seeing just the last value.
        for (auto turn : c.turns) {
            UIDevice::current().setOrientation(turn);
            runner.settle();
        }
        EXPECT_EQ(runner.interfaceOrientation(), c.expected);
        // The window must have swapped its sides to match, not merely report the orientation.
        EXPECT_EQ(app->window->bounds().size, c.size);
    }
}
