/*
 * Plays touches and shakes on an emulated phone and checks which of them open the secret menu, and
 * how the floating button behaves. The fixture builds a phone, a window with an ordinary app
 * button, a store and a menu manager whose activation is installed on that window. A recognised
 * gesture dispatches a visibility action, which is counted on its way into the store; the state
 * and the menu on screen follow later, so tests pump until they agree. Each test calls play()
 * before it touches anything.
 */
#include "Mivell/Sources/Common/SystemSingletons/ShakeRecognizingWindow.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Tests/SecretMenu/SecretMenuTestSupport.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

using namespace SecretMenuTests;
using namespace Mivell::Models::SecretMenu;
namespace SM = Mivell::SecretMenu;

namespace {

// An activation whose list also holds the shake.
struct ShakingObserver : Mivell::SecretMenuActivationObserver {
    // Adds to the inherited list instead of replacing it, so the long presses go on working beside
    // the shake.
    std::vector<ActivationGesture> activationGestures() const override {
        auto gestures = SecretMenuActivationObserver::activationGestures();
        gestures.push_back(ActivationGesture::shake());
        return gestures;
    }
};

// The phone with the app's shake-aware window, a store and the installed menu.
class SecretMenuActivation : public SecretMenuFixture {
protected:
    void play(UIKit::PhoneModel phone, bool production, bool withShake = false) {
        // One phone at a time: the last one goes first, with its windows.
        driver.reset();
        // The window and the menu belong to the old phone, so they go before its runner, and the
        // new runner is created only when the old one is gone.
        window.reset();
        menu.reset();
        runner.reset();
        runner = std::make_unique<UIKit::Runner>(phone);
        driver = std::make_unique<UIKit::Driver>(*runner);
        window = std::make_shared<Mivell::ShakeRecognizingWindow>(UIKit::UIScreen::main().bounds());
        window->setRootViewController(root);
        root->view()->addSubview(appButton);
        appButton->setFrame(UIKit::CGRect(300, 700, 80, 80));
        Mornel::on<UIKit::UIButton>(appButton, UIKit::UIControl::Event::touchUpInside(),
                                    [this](std::shared_ptr<UIKit::UIButton>) { ++appTaps; });
        window->makeKeyAndVisible();
        store = makeStore(AppState(), true);
        menu = std::make_shared<Mivell::SecretMenuManager>();
        // Has to be swapped in before installActivation, which sets up the gestures the activator
        // lists.
        if (withShake) menu->activator = std::make_shared<ShakingObserver>();
        manager->services->secretMenuManager = [menu = menu] { return menu; };
        // A screen to open the menu on: without one the opening gives up and
        // the flag falls back at once, before a test could see it.
        menusShown = std::make_shared<std::atomic<int>>(0);
        // The closure holds its own pointer to the counter, and each play() makes a new one, so a
        // menu opened late by the previous phone cannot raise the new count.
        manager->services->showMenu = [shown = menusShown](auto&&...) { ++*shown; };
        Mivell::Models::SecretMenu::Dependencies deps;
        deps.isProduction = production;
        deps.supportFAB = true;
        deps.anyDispatch = [this](Vornic::DispatchablePtr action) {
            // Counts showing and hiding alike, but only what the menu itself sends. Tests that
            // dispatch on the store directly go past this counter.
            if (dynamic_cast<const SM::SetSecretMenuVisibility*>(action.get())) ++activations;
            return store->dispatch(std::move(action));
        };
        menu->installActivation(deps, *window);
        runner->layout();
    }

    bool showing() const { return store->getState()->mivell.secretMenu().isShowingSecretMenu; }
    // Needs a menu installed with supportFAB, as play() does it; without that there is no
    // fabManager to ask.
    bool fabVisible() const { return !menu->fabManager->window.wrappedValue()->isHidden(); }
    UIKit::CGPoint fabCenter() const {
        return menu->fabManager->window.wrappedValue()->rootViewController()->view()->subviews().front()->center();
    }
    // Waits for no particular result, which suits checks that something did not happen. A change
    // that arrives through the store is awaited with pumpUntil and its condition.
    void settle() {
        pumpUntil([] { return true; });
        runner->settle();
    }

    std::unique_ptr<UIKit::Runner> runner;
    std::unique_ptr<UIKit::Driver> driver;
    std::shared_ptr<Mivell::ShakeRecognizingWindow> window;
    std::shared_ptr<UIKit::UIViewController> root = std::make_shared<UIKit::UIViewController>();
    std::shared_ptr<UIKit::UIButton> appButton = std::make_shared<UIKit::UIButton>();
    int appTaps = 0;
    std::unique_ptr<Store> store;
    std::shared_ptr<Mivell::SecretMenuManager> menu;
    std::atomic<int> activations{0};
    std::shared_ptr<std::atomic<int>> menusShown;
};

UIKit::PhoneModel phone(std::string version, UIKit::CGFloat bottomInset = 34) {
    UIKit::PhoneModel model;
    model.systemVersion = std::move(version);
    model.safeArea.bottom = bottomInset;
    return model;
}

} // namespace

TEST(SecretMenuActivationDeathTest, AShakeOnAWindowThatCannotTellOneStops) {
    // Configured by hand and installed without a manager, so nothing but the window's type is left
    // to stop it.
    auto observer = std::make_shared<ShakingObserver>();
    Mivell::Models::SecretMenu::Dependencies deps;
    deps.isProduction = true;
    observer->configuration = deps;
    observer->systemVersion = [] { return std::string("16.0"); };
    auto plain = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    EXPECT_DEATH(observer->install(*plain),
                 TestSupport::fatalPattern("Wrong window type for shake recognition") + ": file Mivell/Logger");
}

TEST_F(SecretMenuActivation, LongPressesOpenTheMenuByBuildAndSystem) {
    const UIKit::CGPoint middle(150, 400);
    // Ten points above the bottom edge of an 844-point screen, inside the 34-point bottom inset
    // that forms the strip.
    const UIKit::CGPoint bottomStrip(150, 844 - 10);
    struct Case {
        const char* name;
        bool production;
        std::string system;
        UIKit::CGFloat bottomInset;
        UIKit::CGPoint point;
        int touches;
        double seconds;
        bool opens;
    };
    // Production needs three fingers for two seconds, or four on 13.0; 1.9 seconds is too short.
    // Development takes two fingers for one second anywhere, or one finger for 0.3 seconds on the
    // strip, which has no height when the inset is 0.
    for (const auto& c : std::initializer_list<Case>{
             {"production, four fingers", true, "17.0", 34, middle, 4, 2.0, true},
             {"production, three fingers", true, "17.0", 34, middle, 3, 2.0, true},
             {"production, two fingers", true, "17.0", 34, middle, 2, 1.0, false},
             {"production, lifted early", true, "17.0", 34, middle, 4, 1.9, false},
             {"production on 13.0, three fingers", true, "13.0.1", 34, middle, 3, 2.0, false},
             {"production on 13.0, four fingers", true, "13.0.1", 34, middle, 4, 2.0, true},
             {"development, one finger on the strip", false, "17.0", 34, bottomStrip, 1, 0.3, true},
             {"development, one finger elsewhere", false, "17.0", 34, middle, 1, 0.3, false},
             {"development, two fingers", false, "17.0", 34, middle, 2, 1.0, true},
             {"development without a bottom inset", false, "17.0", 0, bottomStrip, 1, 0.3, false},
         }) {
        play(phone(c.system, c.bottomInset), c.production);
        // play() leaves this counter alone, so the previous case's activation has to be cleared
        // here.
        activations = 0;
        driver->longPress(c.point, c.seconds, c.touches);
        settle();
        EXPECT_EQ(activations.load(), c.opens ? 1 : 0) << c.name;
        if (c.opens) {
            // The flag and the menu follow the dispatch with a delay, so they are waited for,
            // while the activation is already counted after settle().
            EXPECT_TRUE(pumpUntil([&] { return showing() && menusShown->load() == 1; })) << c.name;
        }
    }
}

TEST_F(SecretMenuActivation, ThePressOpensOnceWhenItReachesItsDurationAndAppGesturesKeepWorking) {
    play(phone("17.0"), true);
    const std::vector<UIKit::Runner::Finger> fingers{{1, {100, 300}}, {2, {110, 300}}, {3, {120, 300}}};
    runner->touchesBegan(fingers);
    // Exactly the required time with the fingers still down: the press counts on reaching its
    // duration, not on release. The further second and the lifting must not add a second
    // activation.
    runner->advance(2.0);
    settle();
    EXPECT_EQ(activations.load(), 1);  // fingers still down
    runner->advance(1.0);
    runner->touchesEnded(fingers);
    settle();
    EXPECT_EQ(activations.load(), 1);

    // The centre of the app's button, whose frame starts at (300, 700) and is 80 wide and high.
    driver->tap(UIKit::CGPoint(340, 740));
    settle();
    EXPECT_EQ(appTaps, 1);
}

TEST_F(SecretMenuActivation, AShakeOnTheShakeAwareWindowOpensTheMenu) {
    // Production build, so no floating button or one-finger press can be what opens the menu.
    play(phone("17.0"), true, true);
    driver->shake();
    settle();
    EXPECT_EQ(activations.load(), 1);
    EXPECT_TRUE(pumpUntil([&] { return showing(); }));
}

TEST_F(SecretMenuActivation, TheFloatingButtonFollowsThePinAndTheMenu) {
    play(phone("17.0"), false);
    settle();
    EXPECT_FALSE(fabVisible());
    driver->tap(UIKit::CGPoint(340, 740));  // nothing floats above the app
    settle();
    EXPECT_EQ(appTaps, 1);

    store->dispatch(SM::ToggleFABPinnedStatus());
    ASSERT_TRUE(pumpUntil([&] { return fabVisible(); }));
    const auto start = fabCenter();
    // The resting place is 80 points from the right edge and 120 from the bottom, so the centre is
    // (310, 724).
    EXPECT_EQ(start.x, 390 - 80);
    EXPECT_EQ(start.y, 844 - 120);

    // Outside the button the touch reaches the app; on it, it does not.
    driver->tap(UIKit::CGPoint(340, 740));
    // The button reaches 25 points to each side of its centre, from 285 to 335, so a touch at x
    // 340 passes beside it to the app, although the button's window lies on top.
    settle();
    EXPECT_EQ(appTaps, 2);

    // Dragging towards the corner stops with the whole button on screen.
    driver->pan(start, UIKit::CGVector{1000, 1000}, 2000);
    settle();
    // The drag of 1000 points each way is cut off at (365, 819), half a button from both edges.
    EXPECT_EQ(fabCenter().x, 390 - 25);
    EXPECT_EQ(fabCenter().y, 844 - 25);

    // A tap opens the menu and hides the button; closing brings it back where it was.
    driver->tap(fabCenter());
    ASSERT_TRUE(pumpUntil([&] { return showing() && !fabVisible(); }));
    // Sent to the store directly, as if the menu had been closed, so the button must react to the
    // state and not to its own tap.
    store->dispatch(SM::SetSecretMenuVisibility(false));
    ASSERT_TRUE(pumpUntil([&] { return !showing() && fabVisible(); }));
    EXPECT_EQ(fabCenter().x, 390 - 25);

    // Holding does nothing yet; releasing unpins and hides it.
    const std::vector<UIKit::Runner::Finger> finger{{7, fabCenter()}};
    runner->touchesBegan(finger);
    // Long enough to count as a hold, yet the pin must still be set while the finger is down.
    runner->advance(1.0);
    settle();
    EXPECT_TRUE(store->getState()->mivell.secretMenu().isFABPinned);
    runner->touchesEnded(finger);
    ASSERT_TRUE(pumpUntil([&] { return !store->getState()->mivell.secretMenu().isFABPinned && !fabVisible(); }));
    EXPECT_EQ(appTaps, 2);
}

TEST_F(SecretMenuActivation, WithoutTheButtonThereIsNoButtonWindow) {
    play(phone("17.0"), false);
    // A second manager on the same window, so the button made by play() cannot be mistaken for one
    // of its own.
    Mivell::SecretMenuManager other;
    Mivell::Models::SecretMenu::Dependencies deps;
    deps.isProduction = true;
    deps.supportFAB = false;
    deps.anyDispatch = [this](Vornic::DispatchablePtr action) { return store->dispatch(std::move(action)); };
    other.installActivation(deps, *window);
    EXPECT_FALSE(other.fabManager);
}
