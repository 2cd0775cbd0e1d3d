/*
 * Checks view controllers in a running emulated phone: finding the top one, alerts, tab bars,
 * presentations, navigation bars and stacked windows, along with the pasteboard, the share sheet
 * and size classes. Controllers are told apart by title, and the Driver finds and taps views by
 * text or identifier as a user would. Unanimated changes can be read at once, whereas an animated
 * presentation or dismissal finishes only when the runner's clock is advanced by the transition's
 * duration. Expected frames are worked out from a 390 by 844 screen and its safe area.
 */
#include "ActionTarget.hpp"

#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIBarButtonItem.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace UIKit;

namespace {

// The title is how the tests recognise a controller in their results.
std::shared_ptr<UIViewController> named(const std::string& title) {
    auto controller = std::make_shared<UIViewController>();
    controller->setTitle(title);
    return controller;
}

// The root is set before the window is shown, so its appearance calls have already been made when
// this returns. Callers hold the returned window for as long as they need it on screen.
std::shared_ptr<UIWindow> showWindow(std::shared_ptr<UIViewController> root) {
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->setRootViewController(std::move(root));
    window->makeKeyAndVisible();
    return window;
}

// Records its appearance calls as "<title>.<call>".
struct Recording : UIViewController {
    // Keeps a reference to the log, so several controllers can write into one vector and their
    // calls can be compared in order. The vector has to outlive them.
    explicit Recording(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void viewWillAppear(bool) override { log_.push_back(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { log_.push_back(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { log_.push_back(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { log_.push_back(name_ + ".didDisappear"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

} // namespace

TEST(TopMostWalk, TakesTheKeyWindowOfTheActiveSceneAndFollowsPresentations) {
    struct Case {
        const char* name;
        const char* version;
        std::vector<UIScene::ActivationState> scenes;
        int keyScene;       // the scene holding the key window
        int presentations;  // chain of presented controllers above the root
        bool hasRoot;
        const char* expected;
    };
    using S = UIScene::ActivationState;
    for (const auto& c : std::vector<Case>{
             {"active scene, root only", "17.0", {S::foregroundActive}, 0, 0, true, "root"},
             {"two presented", "17.0", {S::foregroundActive}, 0, 2, true, "presented2"},
             {"inactive scene skipped", "17.0", {S::foregroundInactive, S::foregroundActive}, 1, 1, true, "presented1"},
             {"background scene skipped", "13.0", {S::background, S::foregroundActive}, 1, 0, true, "root"},
             {"key window in an inactive scene", "17.0", {S::foregroundActive, S::foregroundInactive}, 1, 0, true, "none"},
             {"before 13 the key window", "12.4", {S::background}, 0, 1, true, "presented1"},
             {"no root", "17.0", {S::foregroundActive}, 0, 0, false, "none"},
         }) {
        // The system version is part of the phone model, because the expected answer depends on
        // it: the 12.4 row finds the key window although its only scene is in the background.
        Runner runner(PhoneModel{{390, 844}, 3, {47, 0, 34, 0}, UIUserInterfaceIdiom::phone, c.version});
        std::vector<std::shared_ptr<UIWindowScene>> scenes;
        std::vector<std::shared_ptr<UIWindow>> windows;
        for (auto state : c.scenes) {
            // Nothing is launched in this test, so the scenes are made and connected by hand, each
            // with one window of its own.
            auto scene = std::make_shared<UIWindowScene>();
            scene->setActivationState(state);
            UIApplication::shared().connectScene(scene);
            auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
            window->setWindowScene(scene);
            if (c.hasRoot) window->setRootViewController(named("root"));
            scenes.push_back(scene);
            windows.push_back(window);
        }
        // Only one window is made key. In the row whose key window sits in an inactive scene the
        // active scene has a window too, but it is not key, so the answer is "none".
        windows[static_cast<std::size_t>(c.keyScene)]->makeKeyAndVisible();
        auto top = windows[static_cast<std::size_t>(c.keyScene)]->rootViewController();
        // Each controller is presented from the one before it: two presentations give root,
        // presented1, presented2. In the row without a root, top is null, and its count of zero
        // keeps the loop from using it.
        for (int i = 1; i <= c.presentations; ++i) {
            auto next = named("presented" + std::to_string(i));
            top->present(next, false);
            top = next;
        }
        auto found = topMostViewController(UIApplication::shared());
        EXPECT_EQ(found ? found->title() : "none", c.expected) << c.name;
    }
}

// Titles tell how far the walk went. Tab bars end it, while navigation controllers are entered,
// both as the window's root and when presented.
TEST(TopWalk, SkipsDismissingControllersAndEntersNavigationButNotTabs) {
    Runner runner;
    auto navigation = UINavigationController::rootViewController(named("first"));
    navigation->pushViewController(named("second"), false);
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setTitle("tabs");
    // The selected tab holds a navigation controller with two screens, so a walk that entered tabs
    // would answer "second" here instead of "tabs".
    tabs->setViewControllers({navigation, named("other")}, false);

    auto window = showWindow(tabs);
    EXPECT_EQ(topViewController(*window)->title(), "tabs") << "tab bars are not entered";

    window->setRootViewController(navigation);
    EXPECT_EQ(topViewController(*window)->title(), "second") << "the navigation stack's last child";

    window->setRootViewController(tabs);
    auto sheetStack = UINavigationController::rootViewController(named("sheetRoot"));
    sheetStack->pushViewController(named("sheetTop"), false);
    tabs->present(sheetStack, false);
    EXPECT_EQ(topViewController(*window)->title(), "sheetTop") << "a presented navigation controller is entered";

    // An animated dismissal leaves the sheet attached until the transition ends, and in that
    // interval the walk has to stop at the tabs. Unanimated, the interval could not be observed.
    tabs->dismiss(true);
    ASSERT_TRUE(sheetStack->isBeingDismissed());
    EXPECT_EQ(topViewController(*window)->title(), "tabs") << "a controller being dismissed is passed over";
    runner.advance(UIViewController::transitionDuration);
    EXPECT_EQ(tabs->presentedViewController(), nullptr);
    EXPECT_FALSE(sheetStack->isBeingDismissed());

    auto empty = std::make_shared<UINavigationController>();
    empty->setTitle("empty");
    window->setRootViewController(empty);
    // With no child to enter, the navigation controller itself is the answer.
    EXPECT_EQ(topViewController(*window)->title(), "empty");
}

// Each button is tried in a fresh phone, as a tap closes the alert.
TEST(Alerts, ButtonsKeepTheirOrderAndATapRunsTheHandlerThenDismisses) {
    struct Case {
        const char* tapped;
        const char* ran;
    };
    for (auto c : std::initializer_list<Case>{{"Cancel", "cancel"}, {"Copy", "copy"}, {"Delete", "delete"}}) {
        Runner runner;
        Driver driver(runner);
        auto root = named("root");
        auto window = showWindow(root);
        auto alert = std::make_shared<UIAlertController>("Title", "Message", UIAlertController::Style::alert);
        std::vector<std::string> ran;
        std::vector<bool> presentedDuringHandler;
        auto add = [&](const char* title, UIAlertAction::Style style, const char* tag) {
            // The tag is captured by value because it is a parameter of add, which has returned
            // long before the button is tapped. The rest is captured by reference; this also keeps
            // the alert from owning itself through its own action.
            alert->addAction(std::make_shared<UIAlertAction>(title, style, [&, tag](UIAlertAction&) {
                ran.push_back(tag);
                // Notes the state at the moment the handler runs, since by the time tap returns
                // the dismissal has begun.
                presentedDuringHandler.push_back(root->presentedViewController() == alert && !alert->isBeingDismissed());
            }));
        };
        add("Cancel", UIAlertAction::Style::cancel, "cancel");
        add("Copy", UIAlertAction::Style::defaultStyle, "copy");
        add("Delete", UIAlertAction::Style::destructive, "delete");
        root->present(alert, true);
        runner.advance(UIViewController::transitionDuration);

        std::vector<std::pair<std::string, int>> buttons;
        // The style is compared as a number: default is 0, cancel 1 and destructive 2. Cancel was
        // added first and must stay first, in the list and on the screen.
        for (auto& action : alert->actions()) buttons.emplace_back(*action->title(), static_cast<int>(action->style()));
        EXPECT_EQ(buttons, (std::vector<std::pair<std::string, int>>{{"Cancel", 1}, {"Copy", 0}, {"Delete", 2}}));
        auto cancel = driver.findByText("Cancel"), copy = driver.findByText("Copy"), del = driver.findByText("Delete");
        ASSERT_TRUE(cancel && copy && del);
        EXPECT_LT(driver.screenCenter(*cancel).y, driver.screenCenter(*copy).y) << "buttons on screen in order";
        EXPECT_LT(driver.screenCenter(*copy).y, driver.screenCenter(*del).y);

        ASSERT_TRUE(driver.tap(c.tapped));
        // The list must hold exactly one tag, so this also fails if another button's handler ran
        // or the same one ran twice.
        EXPECT_EQ(ran, (std::vector<std::string>{c.ran})) << c.tapped;
        EXPECT_EQ(presentedDuringHandler, (std::vector<bool>{true})) << "the handler runs before the dismissal";
        EXPECT_TRUE(alert->isBeingDismissed());
        // The dismissal is animated, so the alert stays presented until the clock has moved on by
        // the whole transition.
        runner.advance(UIViewController::transitionDuration);
        EXPECT_EQ(root->presentedViewController(), nullptr) << c.tapped;
        EXPECT_EQ(driver.findByText("Delete"), nullptr);
    }
}

TEST(Alerts, TextFieldsTakeTypedTextAndDisabledButtonsDoNothing) {
    Runner runner;
    Driver driver(runner);
    auto root = named("root");
    auto window = showWindow(root);
    auto alert = std::make_shared<UIAlertController>("Name", std::nullopt, UIAlertController::Style::alert);
    alert->addTextField([](UIAlertTextField& field) {
        field.placeholder = "Your name";
        field.setAccessibilityIdentifier("name");
    });
    std::string submitted;
    // The field's text is read when the handler runs, so it includes what was typed after the
    // action was made.
    auto ok = std::make_shared<UIAlertAction>("OK", UIAlertAction::Style::defaultStyle,
                                              [&](UIAlertAction&) { submitted = alert->textFields()[0]->text; });
    ok->isEnabled = false;
    alert->addAction(ok);
    root->present(alert, false);
    // tap succeeds although the button is disabled, so its result does not show that an action
    // ran. The next line checks that.
    ASSERT_TRUE(driver.tap("OK"));
    EXPECT_EQ(root->presentedViewController(), alert) << "a disabled button neither runs nor dismisses";
    // The tap gives the field the focus, which typing needs.
    ASSERT_TRUE(driver.tap("name"));
    EXPECT_TRUE(driver.type("Ada"));
    // The action is already on screen, so enabling it has to reach the button that is shown.
    ok->isEnabled = true;
    ASSERT_TRUE(driver.tap("OK"));
    EXPECT_EQ(submitted, "Ada");
}

TEST(TabBar, BarFrameAndItemImageInsetsFollowTheSafeAreaAndIdiom) {
    // A tab bar laid out the way the main tab bar does it: 54 points plus the
    // bottom safe area, images moved down on devices with a home indicator.
    struct MainTabs : UITabBarController {
        void viewWillLayoutSubviews() override {
            // The default layout goes first, because it places the bar and would otherwise
            // overwrite the frame set below.
            UITabBarController::viewWillLayoutSubviews();
            CGFloat bottom = view()->safeAreaInsets().bottom;
            CGFloat height = 54 + bottom;
            auto bar = tabBar();
            // The longer side of the view is taken as the height: 844 - 88 = 756 with a bottom
            // inset of 34, and 844 - 54 = 790 without one.
            bar->setFrame(CGRect(bar->frame().minX(), std::max(view()->bounds().width(), view()->bounds().height()) - height,
                                 bar->frame().width(), height));
            // Opposite insets at top and bottom shift the image without changing its height: {10,
            // 0, -10, 0} moves it down by 10. The safe area is tested before the idiom, so a pad
            // with a bottom inset would get 10 as well.
            UIEdgeInsets insets = bottom > 0 ? UIEdgeInsets{10, 0, -10, 0}
                                  : UIDevice::current().userInterfaceIdiom() == UIUserInterfaceIdiom::pad
                                      ? UIEdgeInsets{}
                                      : UIEdgeInsets{5, 0, -5, 0};
            for (auto& item : bar->items()) item->imageInsets = insets;
        }
    };
    // The pad row, with no insets, puts the image's top at 12. The other two follow from it: 12 +
    // 5 = 17 and 12 + 10 = 22.
    struct Case {
        UIEdgeInsets safeArea;
        UIUserInterfaceIdiom idiom;
        CGRect bar;
        CGFloat imageTop;
    };
    for (auto c : std::initializer_list<Case>{
             {{47, 0, 34, 0}, UIUserInterfaceIdiom::phone, {0, 756, 390, 88}, 22},
             {{20, 0, 0, 0}, UIUserInterfaceIdiom::phone, {0, 790, 390, 54}, 17},
             {{20, 0, 0, 0}, UIUserInterfaceIdiom::pad, {0, 790, 390, 54}, 12},
         }) {
        Runner runner(PhoneModel{{390, 844}, 3, c.safeArea, c.idiom, ""});
        auto tabs = std::make_shared<MainTabs>();
        tabs->setViewControllers({named("profile"), named("home"), named("poses")}, false);
        tabs->setSelectedIndex(1);
        auto window = showWindow(tabs);
        runner.layout();
        EXPECT_EQ(tabs->tabBar()->frame(), c.bar) << c.safeArea.bottom;
        // The tab's bottom inset is the whole bar, 88 points in the first row. The bar's height
        // already includes the 34 of the home indicator, so they are not added again.
        EXPECT_EQ(tabs->selectedViewController()->view()->safeAreaInsets().bottom, c.bar.height())
            << "a tab's content keeps clear of the bar";
        for (std::size_t i = 0; i < 3; ++i) {
            CGRect image = tabs->tabBar()->imageFrame(i);
            EXPECT_EQ(image.minY(), c.imageTop) << i;
            EXPECT_EQ(image.height(), 25) << "the insets move the image without resizing it";
        }
    }
}

TEST(TabBar, ATabsViewEndsAtAnOpaqueBarAndCoversTheScreenUnderATranslucentOne) {
    // A subclass that makes the bar taller after the default layout, as the
    // app's main tab bar does: the tab's view follows the bar's final frame.
    struct TallBar : UITabBarController {
        void viewWillLayoutSubviews() override {
            UITabBarController::viewWillLayoutSubviews();
            auto bar = tabBar();
            // 54 + 34 = 88 on this phone.
            const CGFloat height = 54 + view()->safeAreaInsets().bottom;
            bar->setFrame(CGRect(0, view()->bounds().height() - height, view()->bounds().width(), height));
        }
    };
    for (const bool translucent : {false, true}) {
        Runner runner(PhoneModel{{390, 844}, 3, {47, 0, 34, 0}, UIUserInterfaceIdiom::phone, ""});
        auto tabs = std::make_shared<TallBar>();
        // Set before the window is shown, so the first layout already knows whether the content
        // ends at the bar or runs under it.
        tabs->tabBar()->isTranslucent = translucent;
        tabs->setViewControllers({named("profile"), named("home")}, false);
        auto window = showWindow(tabs);
        runner.layout();
        const CGRect expected = translucent ? CGRect(0, 0, 390, 844) : CGRect(0, 0, 390, 844 - 88);
        EXPECT_EQ(tabs->selectedViewController()->view()->frame(), expected) << translucent;
        // The second tab's view is first laid out after the switch, so it has to receive the bar's
        // final frame and not the default one.
        tabs->setSelectedIndex(1);
        runner.layout();
        EXPECT_EQ(tabs->selectedViewController()->view()->frame(), expected) << "after a change of tab, " << translucent;
    }
}

TEST(TabBar, TapsSelectThroughTheDelegateAndAppearanceFollows) {
    std::vector<std::string> log;
    struct Delegate : UITabBarControllerDelegate {
        std::vector<std::string>& log;
        explicit Delegate(std::vector<std::string>& l) : log(l) {}
        // Refuses by title, so only the controller called "locked" cannot be chosen. The refusal
        // itself is not logged.
        bool shouldSelect(UITabBarController&, const std::shared_ptr<UIViewController>& c) override {
            return c->title() != "locked";
        }
        void didSelect(UITabBarController&, const std::shared_ptr<UIViewController>& c) override {
            log.push_back("didSelect " + c->title());
        }
        // Returning null supplies no animation of its own. The log entry shows that the tab bar
        // asked, and for which pair of controllers.
        std::shared_ptr<Foundation::NSObject> animationControllerForTransition(
            UITabBarController&, const std::shared_ptr<UIViewController>& from,
            const std::shared_ptr<UIViewController>& to) override {
            log.push_back("transition " + from->title() + ">" + to->title());
            return nullptr;
        }
    };
    Runner runner;
    Driver driver(runner);
    auto a = std::make_shared<Recording>("a", log);
    auto b = std::make_shared<Recording>("b", log);
    a->setTitle("a");
    b->setTitle("b");
    auto locked = named("locked");
    // The identifiers are what the driver taps; they are given to the items before the tab bar
    // takes the controllers.
    for (auto& [c, id] : std::vector<std::pair<std::shared_ptr<UIViewController>, std::string>>{
             {a, "tab.a"}, {b, "tab.b"}, {locked, "tab.locked"}})
        c->tabBarItem()->accessibilityIdentifier = id;
    auto tabs = std::make_shared<UITabBarController>();
    auto delegate = std::make_shared<Delegate>(log);
    tabs->delegate = delegate;
    tabs->setViewControllers({a, b, locked}, false);
    auto window = showWindow(tabs);
    EXPECT_EQ(log, (std::vector<std::string>{"a.willAppear", "a.didAppear"}));
    log.clear();
    ASSERT_TRUE(driver.tap("tab.b"));
    // The delegate is asked for an animation before any appearance call. Both "will" calls then
    // come before both "did" calls, the leaving controller first in each pair, and the selection
    // is reported last.
    EXPECT_EQ(log, (std::vector<std::string>{"transition a>b", "a.willDisappear", "b.willAppear", "a.didDisappear",
                                             "b.didAppear", "didSelect b"}));
    log.clear();
    ASSERT_TRUE(driver.tap("tab.locked"));
    // The refused tap logs nothing: no transition, no appearance call and no didSelect.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(tabs->selectedViewController(), b);
    ASSERT_TRUE(driver.tap("tab.b"));
    EXPECT_EQ(log, (std::vector<std::string>{"didSelect b"})) << "re-selecting reports without a transition";
}

// A full-screen presentation takes the root's view away, so the root gets disappearance calls. The
// other two styles leave it in view and it hears nothing.
TEST(Presentation, AppearanceCallsFollowTheStyleAndTheClock) {
    struct Case {
        UIModalPresentationStyle style;
        bool coversRoot;
    };
    for (auto c : std::initializer_list<Case>{{UIModalPresentationStyle::fullScreen, true},
                                              {UIModalPresentationStyle::overFullScreen, false},
                                              {UIModalPresentationStyle::automatic, false}}) {
        Runner runner;
        std::vector<std::string> log;
        auto root = std::make_shared<Recording>("root", log);
        auto modal = std::make_shared<Recording>("modal", log);
        modal->modalPresentationStyle = c.style;
        auto window = showWindow(root);
        // Showing the window has already logged the root's own appearance.
        log.clear();
        int completions = 0;
        // The transition is timed from the start of the refresh it began in.
        const auto now = Dispatch::DispatchTime::now();
        // The time already spent in the current refresh, in seconds. The transition counts from
        // the refresh's start, so if that was 4 ms ago it ends 4 ms sooner than a full duration
        // from now. It has to be measured before present is called.
        const double sinceRefresh =
            static_cast<double>(UIScreen::refreshStart(now).distance(now).totalNanoseconds().value_or(0)) / 1e9;
        root->present(modal, true, [&] { ++completions; });
        EXPECT_TRUE(modal->isBeingPresented());
        std::vector<std::string> will{"modal.willAppear"};
        if (c.coversRoot) will.push_back("root.willDisappear");
        EXPECT_EQ(log, will);
        // Stops one millisecond short of the end and then adds that millisecond, which pins the
        // completion to the exact moment and not merely to some time before it.
        runner.advance(UIViewController::transitionDuration - sinceRefresh - 0.001);
        EXPECT_EQ(completions, 0);
        runner.advance(0.001);
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE(modal->isBeingPresented());
        // The "did" calls follow at the end in the same order as the "will" calls, with the
        // presented controller first.
        std::vector<std::string> all = will;
        all.push_back("modal.didAppear");
        if (c.coversRoot) all.push_back("root.didDisappear");
        EXPECT_EQ(log, all);

        log.clear();
        // The root dismisses what it presented. Without animation all the calls are made before
        // dismiss returns, so the clock is not advanced.
        root->dismiss(false);
        std::vector<std::string> back{"modal.willDisappear"};
        if (c.coversRoot) back.push_back("root.willAppear");
        back.push_back("modal.didDisappear");
        if (c.coversRoot) back.push_back("root.didAppear");
        EXPECT_EQ(log, back);
        EXPECT_EQ(modal->view()->superview(), nullptr);

        // Appearing again calls again.
        log.clear();
        root->present(modal, false);
        // Counts one call and leaves the rest of the order aside, as that was checked above.
        EXPECT_EQ(std::count(log.begin(), log.end(), "modal.willAppear"), 1);
    }
}

TEST(Presentation, ViewFramesFollowTheStyle) {
    Runner runner;
    auto root = named("root");
    auto window = showWindow(root);
    // These insets matter to the sheets only: their top edge is at 57, 10 points below the
    // 47-point inset, which leaves 844 - 57 = 787. The full-screen styles ignore them.
    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    struct Case {
        UIModalPresentationStyle style;
        CGRect frame;
    };
    for (auto c : std::initializer_list<Case>{{UIModalPresentationStyle::fullScreen, {0, 0, 390, 844}},
                                              {UIModalPresentationStyle::overFullScreen, {0, 0, 390, 844}},
                                              {UIModalPresentationStyle::pageSheet, {0, 57, 390, 787}},
                                              {UIModalPresentationStyle::automatic, {0, 57, 390, 787}}}) {
        auto modal = named("modal");
        modal->modalPresentationStyle = c.style;
        root->present(modal, false);
        EXPECT_EQ(modal->view()->frame(), c.frame) << static_cast<int>(c.style);
        EXPECT_EQ(modal->view()->window(), window);
        // The same root presents every case, so each controller has to be gone before the next one
        // is presented.
        root->dismiss(false);
    }
}

TEST(Navigation, BarShowsTheTopTitleAndItsButtonsWork) {
    Runner runner;
    Driver driver(runner);
    auto first = named("First");
    auto second = named("Second");
    auto target = std::make_shared<ActionTarget>();
    second->navigationItem().rightBarButtonItem =
        std::make_shared<UIBarButtonItem>(UIBarButtonItem::SystemItem::done, target, "doneTapped:");
    auto navigation = UINavigationController::rootViewController(first);
    auto window = showWindow(navigation);
    runner.layout();
    ASSERT_TRUE(driver.findByText("First"));
    // Finding the text is not enough, as it could have come from the screen's own view; it has to
    // lie inside the bar.
    EXPECT_TRUE(driver.findByText("First")->isDescendant(*navigation->navigationBar())) << "the bar shows the title";
    // The content starts below the 47-point status bar and the 44-point navigation bar, so 91
    // points are taken off the height.
    EXPECT_EQ(first->view()->frame(), CGRect(0, 47 + 44, 390, 844 - 91));

    navigation->pushViewController(second, true);
    runner.layout();
    ASSERT_TRUE(driver.findByText("Second"));
    EXPECT_TRUE(driver.findByText("Second")->isDescendant(*navigation->navigationBar()));
    // The back button does not carry the first screen's title, so that text is nowhere on screen
    // after the push.
    EXPECT_FALSE(driver.findByText("First"));
    ASSERT_TRUE(driver.tap("Done"));
    EXPECT_EQ(target->received, (std::vector<std::string>{"doneTapped:"}));
    ASSERT_TRUE(driver.tap("navigation.back"));
    // The stack changes as soon as the button is tapped; no time has to pass before the top
    // controller is read.
    EXPECT_EQ(navigation->topViewController(), first);

    navigation->setNavigationBarHidden(true, false);
    runner.layout();
    // With the bar hidden the view also gets the 47 points under the status bar, not just the
    // bar's 44.
    EXPECT_EQ(first->view()->frame(), CGRect(0, 0, 390, 844));
    EXPECT_EQ(driver.findByText("First"), nullptr);
}

// The title is centred on the bar; a longer one that would run under
// "Done" moves aside, whole, and one too long even for the room between
// the buttons is cut to that room.
TEST(Navigation, TheTitleIsCentredOnTheBarAndKeepsClearOfTheButtons) {
    Runner runner;
    Driver driver(runner);
    auto screen = named("Settings");
    auto target = std::make_shared<ActionTarget>();
    screen->navigationItem().rightBarButtonItem =
        std::make_shared<UIBarButtonItem>(UIBarButtonItem::SystemItem::done, target, "doneTapped:");
    auto navigation = UINavigationController::rootViewController(screen);
    auto window = showWindow(navigation);
    runner.layout();
    auto done = driver.findByText("Done");
    ASSERT_TRUE(done);
    // An off-screen label that gives the width a text needs. The checks below hold only while it
    // measures in the same font as the bar's title.
    UILabel measure;
    auto naturalWidth = [&](const std::string& text) {
        measure.setText(text);
        // The width offered is far more than any title here needs, so the answer is the text's own
        // width.
        return measure.sizeThatFits({1e6, 44}).width;
    };
    // Converted to the bar's coordinates, so that it can be compared with the title's position
    // there.
    const CGRect doneFrame = done->convert(done->bounds(), navigation->navigationBar().get());
    // A button can be wider than its text, so the text's left edge is taken from the middle. A
    // button from 330 to 390 with 40 points of text gives 360 - 20 = 340.
    const CGFloat doneTextLeft = doneFrame.midX() - naturalWidth("Done") / 2;
    // Words added until the title, centred, would end under "Done"'s text.
    std::string moved = "0.0.0-development - 0 - Zave";
    while ((390 + naturalWidth(moved)) / 2 <= doneTextLeft) moved += " Staff";
    // The loop stops once a centred title would pass that edge. If the edge is at 340, this
    // happens above 2 * 340 - 390 = 290 points, while the room between the two 8-point margins is
    // 324. The title must fall between the two widths, or it would not test moving aside without
    // being cut.
    ASSERT_LT(naturalWidth(moved), doneTextLeft - 8 - 8) << "still fits the room";
    // Twice the width is more than the room: over 580 points against 324 in the same figures.
    const std::string cut = moved + moved;

    for (const std::string& title : {std::string("Settings"), moved, cut}) {
        screen->setTitle(title);
        navigation->view()->setNeedsLayout(); // the bar takes the title at its next layout
        runner.layout();
        auto shown = driver.findByText(title);
        ASSERT_TRUE(shown) << title;
        const CGRect frame = shown->frame();
        EXPECT_GE(frame.minX(), 8) << title;
        EXPECT_LE(frame.maxX(), doneTextLeft) << title << ": clear of \"Done\"";
        EXPECT_EQ(frame.height(), 44) << title;
        if (title == "Settings") {
            // 195 is half of the 390-point bar.
            EXPECT_NEAR(frame.midX(), 195, 0.01) << "centred on the bar";
            EXPECT_NEAR(frame.width(), naturalWidth(title), 0.01);
        } else if (title == moved) {
            EXPECT_NEAR(frame.width(), naturalWidth(title), 0.01) << "whole";
            // The title has given up the centre to keep its full width, so it must lie to the left
            // of it.
            EXPECT_LT(frame.midX(), 195) << "moved aside";
        } else {
            EXPECT_LT(frame.width(), naturalWidth(title)) << "cut";
        }
    }
}

// A navigation controller is clear where its top screen is: presented over a
// screen, it shows that screen through; its bar's colour reaches up under the
// status bar only while the bar shows.
TEST(Navigation, TheStackShowsWhatLiesBeneathWhereItsScreenIsClear) {
    Runner runner;
    Driver driver(runner);
    auto root = named("root");
    const UIColor red(1, 0, 0, 1);
    root->view()->setBackgroundColor(red);
    auto window = showWindow(root);
    window->setScreenSafeAreaInsets({47, 0, 34, 0});
    auto sheet = named("sheet");
    sheet->view()->setBackgroundColor(UIColor::clear());
    auto navigation = UINavigationController::rootViewController(sheet);
    navigation->setNavigationBarHidden(true, false);
    // This style keeps the presenting screen in place beneath, so there is something to see
    // through the clear one.
    navigation->modalPresentationStyle = UIModalPresentationStyle::overCurrentContext;
    root->present(navigation, false);
    runner.layout();
    // Takes a new screenshot at each call, so it shows the latest layout. At scale 1 a pixel
    // matches a point, so x and y can be given in points. If the picture cannot be decoded, an
    // empty pixel comes back.
    auto at = [&](int x, int y) {
        auto picture = ImageCodec::decode(Foundation::Data(driver.screenshotPNG(1)));
        return picture ? (*picture)->pixel(x, y) : CGImage::Pixel{};
    };
    // The three heights lie under the status bar, in the middle and near the bottom edge, so a
    // background left in any of these areas shows up.
    for (int y : {20, 400, 800}) {
        const auto pixel = at(195, y);
        EXPECT_EQ(pixel.red, 255) << y;
        // Red alone would not do, as a white background also has red at 255; green at 0 tells them
        // apart.
        EXPECT_EQ(pixel.green, 0) << y;
    }
    navigation->setNavigationBarHidden(false, false);
    runner.layout();
    const auto underStatusBar = at(195, 20);
    // The tolerance of 1 allows for rounding. Green is the telling value here, since it was 0 at
    // this point while the bar was hidden.
    EXPECT_NEAR(underStatusBar.red, 247, 1);
    EXPECT_NEAR(underStatusBar.green, 247, 1) << "the bar's colour";
    EXPECT_EQ(at(195, 400).green, 0) << "the screen beneath still shows through the clear one";
}

TEST(Screenshot, ShowsTheWindowsAboveTheKeyOne) {
    Runner runner;
    Driver driver(runner);
    auto root = named("root");
    root->view()->setBackgroundColor(UIColor(1, 0, 0, 1));
    auto window = showWindow(root);
    // A clear window above the app's holding one small blue button, as a
    // floating button's window does, and a hidden one with a green square.
    auto above = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    // The level, not the order in which the windows were made, is what puts this one above the
    // app's.
    above->setWindowLevel(UIWindow::alertLevel);
    above->setBackgroundColor(UIColor::clear());
    auto button = std::make_shared<UIView>(CGRect(300, 700, 50, 50));
    button->setBackgroundColor(UIColor(0, 0, 1, 1));
    above->addSubview(button);
    // Shows the window without making it key, so the app's window stays the key one, as is checked
    // below.
    above->setHidden(false);
    auto hidden = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    auto square = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
    square->setBackgroundColor(UIColor(0, 1, 0, 1));
    // The square would cover the corner sampled at the end if its window were drawn.
    hidden->addSubview(square);
    hidden->setHidden(true);
    runner.layout();
    ASSERT_TRUE(window->isKeyWindow());
    auto picture = driver.screenshot(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->width(), 390);
    // The middle of the button, which spans 300 to 350 across and 700 to 750 down. The button is
    // opaque, so no red comes through.
    auto blue = picture->pixel(325, 725);
    EXPECT_EQ(blue.blue, 255);
    EXPECT_EQ(blue.red, 0) << "the button above the key window is drawn";
    auto beside = picture->pixel(200, 400);
    EXPECT_EQ(beside.red, 255) << "the app shows through the clear window";
    // Inside the green square's 100 points, where only the red root should be seen.
    auto corner = picture->pixel(50, 50);
    EXPECT_EQ(corner.green, 0) << "a hidden window is not drawn";
}

TEST(Pasteboard, HoldsTheLastString) {
    auto& board = UIPasteboard::general();
    // The pasteboard is shared and may have been changed by earlier tests, so the count is
    // compared with its value here and not with a fixed number.
    auto before = board.changeCount();
    board.setString("copied message");
    EXPECT_EQ(board.string(), "copied message");
    EXPECT_TRUE(board.hasStrings());
    EXPECT_EQ(board.changeCount(), before + 1);
}

TEST(ShareSheet, KeepsItsItemAndClosesWithoutActivity) {
    Runner runner;
    Driver driver(runner);
    auto root = named("root");
    auto window = showWindow(root);
    // The item is wrapped in std::string explicitly; a bare literal would be stored in the
    // std::any as a const char*.
    auto share = std::make_shared<UIActivityViewController>(std::vector<std::any>{std::string("Practice with me")},
                                                           std::vector<std::shared_ptr<Foundation::NSObject>>{});
    std::vector<bool> completions;
    share->completionWithItemsHandler = [&](std::optional<std::string> type, bool completed) {
        // Closing without a choice reports no activity type and false. Recording the calls in a
        // vector also shows that the handler ran exactly once.
        EXPECT_FALSE(type.has_value());
        completions.push_back(completed);
    };
    root->present(share, false);
    EXPECT_NE(driver.findByText("Practice with me"), nullptr);
    ASSERT_TRUE(driver.tap("Close"));
    runner.advance(UIViewController::transitionDuration);
    EXPECT_EQ(completions, (std::vector<bool>{false}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

// The screen is 390 points wide in every row and the pad still reads regular, so the class comes
// from the idiom and not from the width.
TEST(Traits, HorizontalSizeClassFollowsTheIdiomUnlessOverridden) {
    struct Case {
        UIUserInterfaceIdiom idiom;
        std::optional<UIUserInterfaceSizeClass> parentOverride;
        UIUserInterfaceSizeClass expected;
    };
    using C = UIUserInterfaceSizeClass;
    for (auto c : std::initializer_list<Case>{{UIUserInterfaceIdiom::phone, std::nullopt, C::compact},
                                              {UIUserInterfaceIdiom::pad, std::nullopt, C::regular},
                                              {UIUserInterfaceIdiom::pad, C::compact, C::compact}}) {
        Runner runner(PhoneModel{{390, 844}, 3, {}, c.idiom, ""});
        auto tabs = std::make_shared<UITabBarController>();
        auto child = named("child");
        tabs->setViewControllers({child}, false);
        // The override is set on the parent after the child was added, and the child is asked
        // without a window being shown, so the value has to be looked up through the parent when
        // it is read.
        tabs->horizontalSizeClassOverride = c.parentOverride;
        EXPECT_EQ(child->horizontalSizeClass(), c.expected) << "the child reads its parent's override";
    }
}
