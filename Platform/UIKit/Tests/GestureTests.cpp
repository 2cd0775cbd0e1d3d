/*
 * Checks input handling from the finger to the handler: recognisers, their delegates, hit testing,
 * windows, shakes and the keyboard. The touch tests put views or recognisers in a window and send
 * touches through the driver, or straight to the runner when each step matters, then compare what
 * was logged. In the gestures sent step by step, a hold is made by advancing the runner between
 * touches. The logs keep states and touch events in order, so an expected list names a whole
 * sequence.
 */
#include "ActionTarget.hpp"

#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace UIKit;

namespace {

using State = UIGestureRecognizer::State;

// Records the state of the recogniser at every action.
struct StateLog : Foundation::NSObject {
    std::vector<State> states;
    // Optional; runs inside the action, after the state is stored, so a test can read or change
    // the recogniser in the middle of a gesture.
    std::function<void(UIGestureRecognizer&)> inspect;
    bool perform(std::string_view, const std::shared_ptr<Foundation::NSObject>& sender) override {
        // The cast is unchecked, so this target may be given to gesture recognisers only.
        auto& recognizer = static_cast<UIGestureRecognizer&>(*sender);
        states.push_back(recognizer.state());
        if (inspect) inspect(recognizer);
        return true;
    }
};

struct Screen {
    // Declared first because the driver is built from it. Members are destroyed in reverse, so the
    // window and its controller are released before the runner.
    Runner runner;
    Driver driver{runner};
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
    Screen() {
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        runner.layout();
    }
};

// A window that reports shakes, as the framework's shake-aware window does.
struct ShakeWindow : UIWindow {
    using UIWindow::UIWindow;
    int shakes = 0;
    void motionEnded(UIEvent::EventSubtype motion, const UIEvent*) override {
        if (motion == UIEvent::EventSubtype::motionShake) ++shakes;
    }
};

struct TouchLog : UIView {
    using UIView::UIView;
    std::vector<std::string> events;
    void touchesBegan(const UITouches&, const UIEvent*) override { events.push_back("began"); }
    void touchesMoved(const UITouches&, const UIEvent*) override {
        // A run of moves is stored once, so the expected lists do not depend on how many steps the
        // driver splits a pan into.
        if (events.empty() || events.back() != "moved") events.push_back("moved");
    }
    void touchesEnded(const UITouches&, const UIEvent*) override { events.push_back("ended"); }
    void touchesCancelled(const UITouches&, const UIEvent*) override { events.push_back("cancelled"); }
};

} // namespace

TEST(LongPress, NeedsItsTouchesForTheWholeDurationOnTheClock) {
    struct Case {
        int touches;
        double held;
        // Holding for exactly the minimum of 1.0 is enough and 0.9 is not. Two fingers are wanted,
        // so one or three held for 1.0 leave the log empty.
        std::vector<State> expected;
    };
    for (const auto& c : std::vector<Case>{
             {2, 1.0, {State::began, State::ended}},
             {2, 1.5, {State::began, State::ended}},
             {2, 0.9, {}},
             {1, 1.0, {}},
             {3, 1.0, {}},
         }) {
        Screen screen;
        auto log = std::make_shared<StateLog>();
        auto press = std::make_shared<UILongPressGestureRecognizer>(log, "didRequestActivationWith:");
        press->numberOfTouchesRequired = 2;
        press->minimumPressDuration = 1.0;
        screen.window->addGestureRecognizer(press);
        screen.driver.longPress(CGPoint{200, 400}, c.held, c.touches);
        EXPECT_EQ(log->states, c.expected) << c.touches << " touches held " << c.held;
    }
}

TEST(LongPress, DelegateMayRefuseAndMovingTooFarFails) {
    struct Refusing : UIGestureRecognizerDelegate {
        // The hold itself is not hindered; the refusal keeps the recogniser from beginning, so its
        // action is not sent at all.
        bool gestureRecognizerShouldBegin(UIGestureRecognizer&) override { return false; }
    };
    Screen screen;
    auto log = std::make_shared<StateLog>();
    auto press = std::make_shared<UILongPressGestureRecognizer>(log, "pressed:");
    screen.window->addGestureRecognizer(press);
    auto refusing = std::make_shared<Refusing>();
    press->delegate = refusing;
    screen.driver.longPress(CGPoint{100, 100}, 1, 1);
    EXPECT_TRUE(log->states.empty());

    // Without the delegate only the movement can stop the press. The finger travels 15 points
    // before the clock runs, and the wait that follows no longer starts it.
    press->delegate.reset();
    screen.runner.touchesBegan({{1, {100, 100}}});
    screen.runner.touchesMoved({{1, {100, 115}}});
    screen.runner.advance(1);
    screen.runner.touchesEnded({{1, {100, 115}}});
    EXPECT_TRUE(log->states.empty());
}

TEST(Pan, ReportsTranslationAndVelocity) {
    Screen screen;
    auto panned = std::make_shared<UIView>(CGRect(0, 100, 390, 400));
    // Half scale makes one point in the window two points in this view, so 120 across the window
    // is 120 / 0.5 = 240 here.
    panned->setTransform(CGAffineTransform::scale(0.5, 0.5));
    screen.root->view()->addSubview(panned);
    auto log = std::make_shared<StateLog>();
    std::vector<CGPoint> translations, velocities, scaledTranslations;
    log->inspect = [&](UIGestureRecognizer& r) {
        auto& pan = static_cast<UIPanGestureRecognizer&>(r);
        translations.push_back(pan.translation(nullptr));
        velocities.push_back(pan.velocity(nullptr));
        scaledTranslations.push_back(pan.translation(panned.get()));
    };
    auto pan = std::make_shared<UIPanGestureRecognizer>(log, "handlePan:");
    screen.root->view()->addGestureRecognizer(pan);
    // The path is 60 * sqrt(5) long, about 134 points, and the speed 300 * sqrt(5), about 671, so
    // the move takes 0.2 seconds. That gives 120 / 0.2 = 600 across and -60 / 0.2 = -300 upwards.
    screen.driver.pan(CGPoint{100, 300}, CGVector{120, -60}, 600 * std::hypot(2.0, 1.0) / 2);
    ASSERT_GE(log->states.size(), 3u);
    EXPECT_EQ(log->states.front(), State::began);
    EXPECT_EQ(log->states.back(), State::ended);
    EXPECT_NEAR(translations.back().x, 120, 1e-6);
    EXPECT_NEAR(translations.back().y, -60, 1e-6);
    EXPECT_NEAR(velocities.back().x, 600, 1e-3);
    EXPECT_NEAR(velocities.back().y, -300, 1e-3);
    EXPECT_NEAR(scaledTranslations.back().x, 240, 1e-6) << "in a view drawn at half size the move is twice as long";

    // Setting the translation to zero measures the rest of the move from there.
    log->states.clear();
    translations.clear();
    log->inspect = [&](UIGestureRecognizer& r) {
        auto& p = static_cast<UIPanGestureRecognizer&>(r);
        // Stored before the reset, so the first entry is the distance covered when the pan began.
        // If that were 10, the last would be 60 - 10 = 50.
        translations.push_back(p.translation(nullptr));
        if (p.state() == State::began) p.setTranslation({0, 0}, nullptr);
    };
    screen.driver.pan(CGPoint{100, 300}, CGVector{0, 60}, 600);
    EXPECT_NEAR(translations.back().y, 60 - translations.front().y, 1e-6);
}

TEST(Pan, TouchCountsOutsideTheLimitsFail) {
    Screen screen;
    auto log = std::make_shared<StateLog>();
    auto pan = std::make_shared<UIPanGestureRecognizer>(log, "handlePan:");
    pan->minimumNumberOfTouches = 2;
    screen.window->addGestureRecognizer(pan);
    screen.driver.pan(CGPoint{100, 300}, CGVector{100, 0}, 500, 1);
    EXPECT_TRUE(log->states.empty());
    screen.driver.pan(CGPoint{100, 300}, CGVector{100, 0}, 500, 2);
    EXPECT_EQ(log->states.front(), State::began);
}

TEST(Pinch, ScaleIsTheDistanceOverTheStartingDistance) {
    for (double target : {2.0, 0.4}) {
        Screen screen;
        auto log = std::make_shared<StateLog>();
        std::vector<CGFloat> scales;
        log->inspect = [&](UIGestureRecognizer& r) { scales.push_back(static_cast<UIPinchGestureRecognizer&>(r).scale); };
        screen.window->addGestureRecognizer(std::make_shared<UIPinchGestureRecognizer>(log, "pinched:"));
        screen.driver.pinch(CGPoint{195, 400}, target, 0.25);
        ASSERT_FALSE(scales.empty());
        EXPECT_NEAR(scales.back(), target, 1e-9);
        EXPECT_EQ(log->states.back(), State::ended);
    }
}

TEST(Touches, RecognisersCancelViewTouchesAndControlsKeepTheirTaps) {
    Screen screen;
    auto surface = std::make_shared<TouchLog>(CGRect(0, 100, 390, 300));
    screen.root->view()->addSubview(surface);
    auto panLog = std::make_shared<StateLog>();
    auto pan = std::make_shared<UIPanGestureRecognizer>(panLog, "handlePan:");
    surface->addGestureRecognizer(pan);

    screen.driver.tap(CGPoint{100, 200});
    EXPECT_EQ(surface->events, (std::vector<std::string>{"began", "ended"}));
    surface->events.clear();
    screen.driver.pan(CGPoint{100, 200}, CGVector{0, 100}, 500);
    // The view sees the start of the drag before the pan is recognised; then its touch is taken
    // away, and cancelled comes in place of ended.
    EXPECT_EQ(surface->events, (std::vector<std::string>{"began", "moved", "cancelled"}));
    surface->events.clear();
    pan->cancelsTouchesInView = false;
    // With cancelling off, the same drag is left to the view up to its end.
    screen.driver.pan(CGPoint{100, 200}, CGVector{0, 100}, 500);
    EXPECT_EQ(surface->events, (std::vector<std::string>{"began", "moved", "ended"}));

    // A tap recogniser around a control leaves the control's tap alone.
    auto tapLog = std::make_shared<StateLog>();
    screen.root->view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(tapLog, "backgroundTapped:"));
    auto control = std::make_shared<UIControl>(CGRect(20, 600, 100, 44));
    auto target = std::make_shared<ActionTarget>();
    control->addTarget(target, "buttonTapped:", UIControl::Event::touchUpInside());
    screen.root->view()->addSubview(control);
    screen.driver.tap(CGPoint{70, 622});
    EXPECT_EQ(target->received, (std::vector<std::string>{"buttonTapped:"}));
    EXPECT_TRUE(tapLog->states.empty());
    // Outside the surface and the control, so the recogniser on the root view gets the tap; a tap
    // is a single action with the state ended.
    screen.driver.tap(CGPoint{300, 750});
    EXPECT_EQ(tapLog->states, (std::vector<State>{State::ended}));
}

TEST(Touches, LabelsAndImageViewsTakeNoTouchesUntilTheyAreTurnedOn) {
    Screen screen;
    auto surface = std::make_shared<TouchLog>(CGRect(0, 100, 390, 400));
    screen.root->view()->addSubview(surface);
    auto label = std::make_shared<UILabel>(CGRect(20, 20, 200, 40));
    label->setText("Some text");
    auto picture = std::make_shared<UIImageView>();
    picture->setFrame(CGRect(20, 200, 200, 100));
    // A view inside a picture: cut off from touches with it.
    auto inPicture = std::make_shared<TouchLog>(CGRect(150, 10, 40, 40));
    picture->addSubview(inPicture);
    surface->addSubview(label);
    surface->addSubview(picture);
    auto labelLog = std::make_shared<StateLog>(), pictureLog = std::make_shared<StateLog>();
    label->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(labelLog, "labelTapped:"));
    picture->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(pictureLog, "pictureTapped:"));
    // Window coordinates, with the surface's top at 100: the label covers y 120 to 160 and the
    // picture 300 to 400. The inner view starts at 20 + 150 = 170 and 100 + 200 + 10 = 310, so
    // (190, 330) is its middle and (70, 350) is on the picture alone.
    const CGPoint onLabel{120, 140}, onPicture{70, 350}, onInPicture{190, 330};

    // A touch on any of them goes to the view under them, which holds them.
    for (CGPoint point : {onLabel, onPicture, onInPicture}) {
        EXPECT_EQ(screen.window->hitTest(point, nullptr).get(), surface.get()) << point.x << ", " << point.y;
        screen.driver.tap(point);
    }
    EXPECT_EQ(surface->events, (std::vector<std::string>{"began", "ended", "began", "ended", "began", "ended"}));
    EXPECT_TRUE(inPicture->events.empty());
    EXPECT_TRUE(labelLog->states.empty());
    EXPECT_TRUE(pictureLog->states.empty());

    // Turned on, each takes its own.
    label->setUserInteractionEnabled(true);
    // Turning on the picture is enough for the view inside it, which was cut off only by its
    // parent.
    picture->setUserInteractionEnabled(true);
    EXPECT_EQ(screen.window->hitTest(onLabel, nullptr).get(), label.get());
    EXPECT_EQ(screen.window->hitTest(onPicture, nullptr).get(), picture.get());
    EXPECT_EQ(screen.window->hitTest(onInPicture, nullptr).get(), inPicture.get());
    screen.driver.tap(onLabel);
    screen.driver.tap(onPicture);
    EXPECT_EQ(labelLog->states, (std::vector<State>{State::ended}));
    EXPECT_EQ(pictureLog->states, (std::vector<State>{State::ended}));
}

TEST(Touches, DisablingARecogniserMidGestureCancelsIt) {
    Screen screen;
    auto log = std::make_shared<StateLog>();
    auto pan = std::make_shared<UIPanGestureRecognizer>(log, "handlePan:");
    screen.window->addGestureRecognizer(pan);
    screen.runner.touchesBegan({{1, {100, 100}}});
    screen.runner.touchesMoved({{1, {100, 150}}});
    // Disabling ends the running pan with cancelled. After it is enabled again the same finger
    // must not start a new one, so the next 50 points and the lift add nothing to the log.
    pan->setEnabled(false);
    pan->setEnabled(true);
    screen.runner.touchesMoved({{1, {100, 200}}});
    screen.runner.touchesEnded({{1, {100, 200}}});
    EXPECT_EQ(log->states, (std::vector<State>{State::began, State::cancelled}));
}

TEST(Touches, APassThroughWindowLetsTouchesFallThrough) {
    // A window above the app that only takes touches on its button.
    struct PassThrough : UIWindow {
        using UIWindow::UIWindow;
        std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event) override {
            auto hit = UIWindow::hitTest(point, event);
            // A hit on the window itself means no subview was under the point; returning null then
            // hands the search to the window below. Hits on the button pass unchanged.
            return hit.get() == this ? nullptr : hit;
        }
    };
    Screen screen;
    auto below = std::make_shared<TouchLog>(CGRect(0, 0, 390, 844));
    screen.root->view()->addSubview(below);
    auto overlay = std::make_shared<PassThrough>(CGRect(0, 0, 390, 844));
    // The higher level puts this window in front, so it is asked first and the one below gets only
    // what it declines.
    overlay->setWindowLevel(UIWindow::alertLevel);
    auto button = std::make_shared<TouchLog>(CGRect(300, 700, 60, 60));
    overlay->addSubview(button);
    overlay->setHidden(false);
    screen.driver.tap(CGPoint{100, 100});
    screen.driver.tap(CGPoint{330, 730});
    EXPECT_EQ(below->events, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(button->events, (std::vector<std::string>{"began", "ended"}));
}

TEST(Shake, ReachesTheWindowsMotionHandler) {
    Runner runner;
    Driver driver(runner);
    auto window = std::make_shared<ShakeWindow>(CGRect(0, 0, 390, 844));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    driver.shake();
    EXPECT_EQ(window->shakes, 1);

    // Through the responder chain from a focused text field as well.
    auto field = std::make_shared<UIAlertTextField>();
    root->view()->addSubview(field);
    // Assert, because without focus the second shake would not travel from the field. A count of 2
    // below means that the way up the responder chain reaches the window once, not once per
    // responder.
    ASSERT_TRUE(field->becomeFirstResponder());
    driver.shake();
    EXPECT_EQ(window->shakes, 2);
}

TEST(Keyboard, FocusPostsShowAndHideWithTheFrame) {
    Runner runner;
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    std::vector<std::pair<std::string, std::optional<CGRect>>> seen;
    auto& center = Foundation::NotificationCenter::defaultCenter();
    auto token = center.addObserver(std::nullopt, nullptr, nullptr, [&](const Foundation::Notification& n) {
        // The observer is registered without a name, so other notifications arrive here too and
        // are dropped.
        if (n.name.find("Keyboard") == std::string::npos) return;
        auto it = n.userInfo.find(UIApplication::keyboardFrameEndUserInfoKey);
        // Stays empty if the key is missing or holds another type, as the pointer form of any_cast
        // returns null instead of throwing; the comparison below then fails.
        std::optional<CGRect> frame;
        if (it != n.userInfo.end())
            if (auto* rect = std::any_cast<CGRect>(&it->second)) frame = *rect;
        seen.emplace_back(n.name, frame);
    });
    auto field = std::make_shared<UIAlertTextField>();
    root->view()->addSubview(field);
    auto plain = std::make_shared<UIView>();
    root->view()->addSubview(plain);
    EXPECT_FALSE(plain->becomeFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(root->view()->endEditing(true));
    EXPECT_FALSE(field->isFirstResponder());
    // The centre outlives the test and the observer writes to the local seen, so it must be
    // removed before the test returns.
    center.removeObserver(token.get());
    using Seen = std::vector<std::pair<std::string, std::optional<CGRect>>>;
    // A keyboard 336 high on a screen of 844 starts at 844 - 336 = 508. Hidden, it keeps its size
    // and lies just below the screen at 844.
    EXPECT_EQ(seen, (Seen{{"UIKeyboardWillShowNotification", CGRect(0, 508, 390, 336)},
                          {"UIKeyboardDidShowNotification", CGRect(0, 508, 390, 336)},
                          {"UIKeyboardWillHideNotification", CGRect(0, 844, 390, 336)},
                          {"UIKeyboardDidHideNotification", CGRect(0, 844, 390, 336)}}));
}

TEST(Touches, RecognisersGoOnTogetherOnlyWhenADelegateAllows) {
    struct Together : UIGestureRecognizerDelegate {
        bool shouldRecognizeSimultaneously(UIGestureRecognizer&, UIGestureRecognizer&) override { return true; }
    };
    for (bool allowed : {false, true}) {
        Screen screen;
        auto panLog = std::make_shared<StateLog>(), pressLog = std::make_shared<StateLog>();
        auto pan = std::make_shared<UIPanGestureRecognizer>(panLog, "panned:");
        auto press = std::make_shared<UILongPressGestureRecognizer>(pressLog, "pressed:");
        // Large enough that the 50-point move does not fail the press, which leaves the running
        // pan as the one thing that can stop it.
        press->allowableMovement = 1000;
        auto together = std::make_shared<Together>();
        // Only the press has a delegate; consent from one side is enough.
        if (allowed) press->delegate = together;
        screen.root->view()->addGestureRecognizer(pan);
        screen.window->addGestureRecognizer(press);
        screen.runner.touchesBegan({{1, {100, 100}}});
        // The pan begins on this move, before the clock has run, so the press comes second and
        // needs the permission.
        screen.runner.touchesMoved({{1, {100, 150}}});
        screen.runner.advance(1);
        screen.runner.touchesEnded({{1, {100, 150}}});
        EXPECT_EQ(panLog->states, (std::vector<State>{State::began, State::ended})) << allowed;
        EXPECT_EQ(pressLog->states.empty(), !allowed) << allowed;
    }
}
