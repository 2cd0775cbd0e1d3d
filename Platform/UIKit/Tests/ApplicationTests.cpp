/*
 * Drives the emulated application through launch, background and foreground, links, background
 * tasks, remote notifications and the responder chain. The delegate and the notification observer
 * append to one shared log, so a single comparison checks the order between the two kinds of
 * message. Each test creates its Runner before it touches UIApplication::shared(), and work
 * answered later is let through with runner.settle() before the results are read.
 */
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using namespace UIKit;

namespace {

// Holds the log by reference, so the vector has to outlive the delegate. The window is kept as a
// member because it is created during launch and the test compares it with the key window
// afterwards.
struct Delegate : UIApplicationDelegate {
    std::vector<std::string>& log;
    std::shared_ptr<UIWindow> window;
    explicit Delegate(std::vector<std::string>& l) : log(l) {}
    bool willFinishLaunching(UIApplication&, const LaunchOptions&) override {
        log.push_back("willFinishLaunching");
        return true;
    }
    bool didFinishLaunching(UIApplication&, const LaunchOptions&) override {
        log.push_back("didFinishLaunching");
        window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
        window->setRootViewController(std::make_shared<UIViewController>());
        window->makeKeyAndVisible();
        return true;
    }
    bool open(UIApplication&, const Foundation::URL& url, const OpenURLOptions&) override {
        log.push_back("open " + url.absoluteString());
        return url.absoluteString().rfind("zave://", 0) == 0;
    }
    bool continueUserActivity(UIApplication&, const NSUserActivity& activity) override {
        log.push_back("activity " + (activity.webpageURL ? activity.webpageURL->absoluteString() : "none"));
        return true;
    }
    // Logs the token's byte count, so a token of {1, 2, 3} reads "registered 3".
    void didRegisterForRemoteNotifications(UIApplication&, const Foundation::Data& token) override {
        log.push_back("registered " + std::to_string(token.count()));
    }
    void didFailToRegisterForRemoteNotifications(UIApplication&, const Foundation::Error&) override {
        log.push_back("registration failed");
    }
    void applicationDidBecomeActive(UIApplication&) override { log.push_back("didBecomeActive"); }
    void applicationWillResignActive(UIApplication&) override { log.push_back("willResignActive"); }
    void applicationDidEnterBackground(UIApplication&) override { log.push_back("didEnterBackground"); }
    void applicationWillEnterForeground(UIApplication&) override { log.push_back("willEnterForeground"); }
};

// Listens for every notification name and keeps those that begin with "UIApplication". That prefix
// has 13 characters, so substr(13) turns "UIApplicationDidBecomeActiveNotification" into
// "DidBecomeActiveNotification". The closure captures this, so the object must stay where it was
// built.
struct Observed {
    std::vector<std::string>& log;
    std::shared_ptr<Foundation::NSObject> token;
    explicit Observed(std::vector<std::string>& l) : log(l) {
        token = Foundation::NotificationCenter::defaultCenter().addObserver(
            std::nullopt, nullptr, nullptr, [this](const Foundation::Notification& n) {
                if (n.name.rfind("UIApplication", 0) == 0) log.push_back("posted " + n.name.substr(13));
            });
    }
    // The default centre outlives the test, so without this it would go on calling a closure whose
    // object and log are gone.
    ~Observed() { Foundation::NotificationCenter::defaultCenter().removeObserver(token.get()); }
};

// The text must be a valid URL, as the optional result is dereferenced directly.
Foundation::URL url(const char* text) { return *Foundation::URL::string(text); }

} // namespace

TEST(Runner, LaunchesAndMovesThroughTheLifecycleInTheSystemsOrder) {
    Runner runner;
    std::vector<std::string> log;
    // Declared after the log it writes to, so it is destroyed first, and before the launch, so it
    // hears the launch notification.
    Observed observed(log);
    auto delegate = std::make_shared<Delegate>(log);
    EXPECT_TRUE(runner.launch(delegate));
    auto& app = UIApplication::shared();
    EXPECT_EQ(app.delegate(), delegate);
    EXPECT_EQ(app.applicationState(), UIApplication::State::active);
    EXPECT_EQ(app.keyWindow(), delegate->window);
    ASSERT_EQ(app.connectedScenes().size(), 1u);
    EXPECT_EQ(app.connectedScenes()[0]->activationState(), UIScene::ActivationState::foregroundActive);
    // connectedScenes() hands out plain scenes, and the window list belongs to UIWindowScene. The
    // delegate gave its window no scene, yet the window is expected in this one.
    auto scene = std::dynamic_pointer_cast<UIWindowScene>(app.connectedScenes()[0]);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->windows(), (std::vector<std::shared_ptr<UIWindow>>{delegate->window}));
    // Where a step has both, the delegate is called before the notification is posted.
    EXPECT_EQ(log, (std::vector<std::string>{"willFinishLaunching", "didFinishLaunching", "posted DidFinishLaunchingNotification",
                                             "didBecomeActive", "posted DidBecomeActiveNotification"}));

    log.clear();
    // One call covers two steps: the application resigns active and then enters the background, so
    // the round trip logs eight entries.
    runner.enterBackground();
    EXPECT_EQ(app.applicationState(), UIApplication::State::background);
    EXPECT_EQ(scene->activationState(), UIScene::ActivationState::background);
    runner.enterForeground();
    EXPECT_EQ(app.applicationState(), UIApplication::State::active);
    EXPECT_EQ(log, (std::vector<std::string>{"willResignActive", "posted WillResignActiveNotification",
                                             "didEnterBackground", "posted DidEnterBackgroundNotification",
                                             "willEnterForeground", "posted WillEnterForegroundNotification",
                                             "didBecomeActive", "posted DidBecomeActiveNotification"}));

    log.clear();
    EXPECT_TRUE(runner.openURL(url("zave://class/today")));
    // The delegate's refusal comes back as the result of openURL, but the link was still
    // delivered, which is why the log below holds it.
    EXPECT_FALSE(runner.openURL(url("https://example.org/")));
    EXPECT_TRUE(runner.continueUserActivity({"browsing", std::nullopt}));
    EXPECT_EQ(log, (std::vector<std::string>{"open zave://class/today", "open https://example.org/", "activity none"}));
}

TEST(Application, OpeningURLsIsRecordedAndScriptable) {
    Runner runner;
    auto& app = UIApplication::shared();
    // The variable changes the answers, as the second half of the test shows, so a value inherited
    // from the shell would upset the first half.
    unsetenv("ZAVE_OPEN_URLS");
    std::vector<bool> results;
    EXPECT_FALSE(app.canOpenURL(url("https://example.org/")));
    app.open(url("https://example.org/"), {}, [&](bool opened) { results.push_back(opened); });
    app.open(url("mailto:help@example.org"));
    runner.settle();
    // Two links were opened but only the first passed a completion, so there is one result.
    // openedURLs() lists both, although neither was reported as opened.
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_EQ(app.openedURLs(), (std::vector<std::string>{"https://example.org/", "mailto:help@example.org"}));

    // The first closure answers canOpenURL and the second answers open.
    app.setURLAnswers([](const Foundation::URL& u) { return u.absoluteString().rfind("itms", 0) == 0; },
                      [](const Foundation::URL&) { return true; });
    EXPECT_TRUE(app.canOpenURL(url("itms-apps://review")));
    EXPECT_FALSE(app.canOpenURL(url("https://example.org/")));
    app.open(url("itms-apps://review"), {}, [&](bool opened) { results.push_back(opened); });
    runner.settle();
    EXPECT_EQ(results, (std::vector<bool>{false, true}));

    // On the desktop only web and mail links may leave the app.
    app.setURLAnswers(nullptr, nullptr);
    setenv("ZAVE_OPEN_URLS", "desktop", 1);
    EXPECT_TRUE(app.canOpenURL(url("https://example.org/")));
    // The upper-case scheme checks that schemes are compared without regard to case.
    EXPECT_TRUE(app.canOpenURL(url("MAILTO:help@example.org")));
    EXPECT_FALSE(app.canOpenURL(url("file:///etc/passwd")));
    app.open(url("file:///etc/passwd"), {}, [&](bool opened) { results.push_back(opened); });
    runner.settle();
    // The last result before this was true, so a completion that did not run would fail here too.
    EXPECT_EQ(results.back(), false);

    // Another value keeps links in the app and is reported.
    setenv("ZAVE_OPEN_URLS", "browser", 1);
    // Starts as true so that the false expected below has to come from the call.
    bool canOpen = true;
    auto errors = TestSupport::errorsLoggedBy([&] { canOpen = app.canOpenURL(url("https://example.org/")); });
    // Cleared before the checks, because a failing ASSERT returns at once and would leave the
    // variable set for later tests.
    unsetenv("ZAVE_OPEN_URLS");
    EXPECT_FALSE(canOpen);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find("ZAVE_OPEN_URLS in the environment is \"browser\""), std::string::npos) << errors.front();
}

TEST(Application, BackgroundTasksExpireUntilEnded) {
    Runner runner;
    auto& app = UIApplication::shared();
    std::vector<std::string> expired;
    auto first = app.beginBackgroundTask([&] { expired.push_back("first"); });
    auto second = app.beginBackgroundTask("upload", [&] { expired.push_back("second"); });
    EXPECT_NE(first, UIApplication::invalidBackgroundTask);
    EXPECT_NE(first, second);
    app.endBackgroundTask(first);
    // An identifier that neither call above returned; ending it must leave the second task
    // running.
    app.endBackgroundTask(12345);
    app.expireBackgroundTasks();
    EXPECT_EQ(expired, (std::vector<std::string>{"second"}));
    // Expiring runs the handler but does not end the task: "second" still counts until
    // endBackgroundTask is called for it.
    EXPECT_EQ(app.runningBackgroundTasks(), 1u);
}

TEST(Application, RemoteNotificationRegistrationTellsTheDelegate) {
    Runner runner;
    std::vector<std::string> log;
    runner.launch(std::make_shared<Delegate>(log));
    log.clear();
    auto& app = UIApplication::shared();
    app.registerForRemoteNotifications();
    // Settling here gets the first request answered while no token source is set, which is the
    // failure the log expects. Both requests count as registrations, whatever their outcome.
    runner.settle();
    app.setRemoteNotificationTokenSource([] { return std::optional<Foundation::Data>(Foundation::Data{1, 2, 3}); });
    app.registerForRemoteNotifications();
    runner.settle();
    EXPECT_EQ(log, (std::vector<std::string>{"registration failed", "registered 3"}));
    EXPECT_EQ(app.remoteNotificationRegistrations(), 2);
}

TEST(Application, ResignFirstResponderSentToNobodyReachesTheFocusedInput) {
    Runner runner;
    auto window = std::make_shared<UIWindow>(CGRect(0, 0, 390, 844));
    window->setRootViewController(std::make_shared<UIViewController>());
    window->makeKeyAndVisible();
    auto field = std::make_shared<UIAlertTextField>();
    window->rootViewController()->view()->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // With no target given, the action goes to the first responder, here the field. The result is
    // true because something handled it.
    EXPECT_TRUE(UIApplication::shared().sendAction("resignFirstResponder", nullptr, nullptr));
    EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIApplication::shared().isKeyboardShown());
}
