/*
 * Launching the delegate builds a window whose tab bar holds a navigation stack around the home
 * screen and, beside it, the settings screen. A tap on a home button reaches a closure through a
 * target object, and the closure pushes the detail screen or presents the alert, whose destructive
 * choice writes into the home screen's status label. Home and detail make their views on load and
 * size them later from the bounds. Tests find views by the identifiers and texts set here.
 */
#pragma once

// A small app for driving the phone end to end: a tab bar with a navigation
// stack (home → detail), an alert on home, and a settings tab.

#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <functional>
#include <memory>
#include <string>

namespace SampleApp {

using namespace UIKit;

// `text` is read afresh on every displayedText() call, so assigning the field is enough to change
// what the label reports.
struct Label : UIView {
    explicit Label(std::string text) : text(std::move(text)) {}
    std::string text;
    std::string displayedText() const override { return text; }
};

// Lets a closure serve as a control's target. The selector name and the sender are ignored, and
// perform() returns true even when `run` is empty.
struct Action : Foundation::NSObject {
    std::function<void()> run;
    bool perform(std::string_view, const std::shared_ptr<Foundation::NSObject>&) override {
        if (run) run();
        return true;
    }
};

struct Button : UIControl {
    Button(std::string title, std::string identifier, std::function<void()> tapped)
        : title(std::move(title)), action(std::make_shared<Action>()) {
        setAccessibilityIdentifier(std::move(identifier));
        action->run = std::move(tapped);
        addTarget(action, "tapped:", Event::touchUpInside());
        setBackgroundColor(UIColor(0.20, 0.40, 0.85, 1));
        layer().cornerRadius = 10;
    }
    std::string title;
    std::shared_ptr<Action> action;
    std::string displayedText() const override { return title; }
};

struct DetailVC : UIViewController {
    DetailVC() { setTitle("Detail"); }
    std::shared_ptr<UIView> card;
    void viewDidLoad() override {
        view()->setBackgroundColor(UIColor::white());
        card = std::make_shared<UIView>();
        card->setAccessibilityIdentifier("detail.card");
        card->setBackgroundColor(UIColor(0.95, 0.60, 0.20, 1));
        card->layer().cornerRadius = 16;
        card->layer().borderWidth = 3;
        card->layer().borderColor = UIColor(0.55, 0.30, 0.05, 1);
        view()->addSubview(card);
    }
    void viewDidLayoutSubviews() override {
        CGRect b = view()->bounds();
        // In a view 390 wide the card is 390 - 80 = 310 wide, leaving 40 on either side.
        card->setFrame(CGRect(40, 40, b.width() - 80, 200));
    }
};

struct HomeVC : UIViewController {
    HomeVC() {
        setTitle("Home");
        tabBarItem()->accessibilityIdentifier = "tab.home";
    }
    std::shared_ptr<Label> welcome, status;
    std::shared_ptr<Button> next, alert;
    // Goes up each time home is about to appear: 1 after launch, 2 after coming back from the
    // detail screen.
    int appearances = 0;

    void viewDidLoad() override {
        view()->setBackgroundColor(UIColor(0.93, 0.95, 0.98, 1));
        welcome = std::make_shared<Label>("Welcome");
        status = std::make_shared<Label>("");
        status->setAccessibilityIdentifier("home.status");
        // Captures a raw `this`, since a shared pointer would close a cycle through the button and
        // its action. The controller must be inside a navigation stack when this runs.
        next = std::make_shared<Button>("Next", "home.next", [this] {
            navigationController()->pushViewController(std::make_shared<DetailVC>(), true);
        });
        alert = std::make_shared<Button>("Delete all", "home.alert", [this] { showAlert(); });
        alert->setBackgroundColor(UIColor(0.85, 0.25, 0.25, 1));
        // The list type is spelled out because labels and buttons have different pointer types,
        // from which no common one is deduced. This is also the views' order in the tree.
        for (auto v : std::initializer_list<std::shared_ptr<UIView>>{welcome, next, alert, status})
            view()->addSubview(v);
    }
    void viewWillAppear(bool) override { ++appearances; }
    void viewDidLayoutSubviews() override {
        CGRect b = view()->bounds();
        welcome->setFrame(CGRect(20, 24, b.width() - 40, 30));
        next->setFrame(CGRect(20, 74, b.width() - 40, 44));
        // Each top follows from the row above plus a gap of 16: 74 + 44 + 16 = 134, then 134 + 44
        // + 16 = 194.
        alert->setFrame(CGRect(20, 134, b.width() - 40, 44));
        status->setFrame(CGRect(20, 194, b.width() - 40, 30));
    }
    void showAlert() {
        auto controller = std::make_shared<UIAlertController>("Delete all?", "This cannot be undone.",
                                                              UIAlertController::Style::alert);
        controller->addAction(std::make_shared<UIAlertAction>("Cancel", UIAlertAction::Style::cancel, nullptr));
        controller->addAction(std::make_shared<UIAlertAction>("Delete", UIAlertAction::Style::destructive,
                                                              [this](UIAlertAction&) { status->text = "Deleted"; }));
        present(controller, true);
    }
};

struct SettingsVC : UIViewController {
    SettingsVC() {
        setTitle("Settings");
        tabBarItem()->accessibilityIdentifier = "tab.settings";
    }
    void viewDidLoad() override {
        view()->setBackgroundColor(UIColor::white());
        CGFloat y = 80;
        for (const char* row : {"Notifications", "Privacy", "About"}) {
            auto label = std::make_shared<Label>(row);
            // Rows start at 80, 132 and 184, leaving gaps of 8. The width is fixed, not taken from
            // the bounds: 390 less 16 on each side is 358.
            label->setFrame(CGRect(16, y, 358, 44));
            label->setBackgroundColor(UIColor::white(0.96, 1));
            label->layer().borderWidth = 0.5;
            label->layer().borderColor = UIColor::white(0.8, 1);
            view()->addSubview(label);
            y += 52;
        }
    }
};

struct AppDelegate : UIApplicationDelegate {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<HomeVC> home;
    std::shared_ptr<UITabBarController> tabs;

    bool didFinishLaunching(UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIWindow>(UIScreen::main().bounds());
        home = std::make_shared<HomeVC>();
        auto stack = UINavigationController::rootViewController(home);
        // The tab bar's child is the stack, not home, so the tab's title and identifier are set on
        // the stack's own item.
        stack->tabBarItem()->title = "Home";
        stack->tabBarItem()->accessibilityIdentifier = "tab.home";
        auto settings = std::make_shared<SettingsVC>();
        settings->tabBarItem()->title = "Settings";
        tabs = std::make_shared<UITabBarController>();
        tabs->setViewControllers({stack, settings}, false);
        window->setRootViewController(tabs);
        window->makeKeyAndVisible();
        return true;
    }
};

} // namespace SampleApp
