#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/UIKit/Views/UIResponder.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UIWindow;
class UIApplication;

// A scene of the application; window scenes hold windows.
class UIScene : public UIResponder {
public:
    enum class ActivationState { unattached = -1, foregroundActive = 0, foregroundInactive = 1, background = 2 };
    ActivationState activationState() const { return state_; }
    void setActivationState(ActivationState state) { state_ = state; }

private:
    ActivationState state_ = ActivationState::unattached;
};

class UIWindowScene : public UIScene {
public:
    // The windows of this scene, in the order they were made.
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    // The way the scene's interface is turned; the runner turns it as the
    // controller on screen and the device's orientation ask.
    UIInterfaceOrientation interfaceOrientation() const { return orientation_; }
    void setInterfaceOrientation(UIInterfaceOrientation orientation) { orientation_ = orientation; }

private:
    UIInterfaceOrientation orientation_ = UIInterfaceOrientation::portrait;
};

// What a web page or a link handed to the app carries.
struct NSUserActivity {
    std::string activityType;
    std::optional<Foundation::URL> webpageURL;
};

// The application's delegate: the app's answers to the system.
class UIApplicationDelegate : public UIResponder {
public:
    using LaunchOptions = std::map<std::string, std::any>;
    using OpenURLOptions = std::map<std::string, std::any>;

    virtual bool willFinishLaunching(UIApplication&, const LaunchOptions&) { return true; }
    virtual bool didFinishLaunching(UIApplication&, const LaunchOptions&) { return true; }
    virtual bool open(UIApplication&, const Foundation::URL&, const OpenURLOptions&) { return false; }
    virtual bool continueUserActivity(UIApplication&, const NSUserActivity&) { return false; }
    virtual void didRegisterForRemoteNotifications(UIApplication&, const Foundation::Data& deviceToken) { (void)deviceToken; }
    virtual void didFailToRegisterForRemoteNotifications(UIApplication&, const Foundation::Error& error) { (void)error; }
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations(UIApplication&, const UIWindow* window) {
        (void)window;
        return UIInterfaceOrientationMask::allButUpsideDown();
    }
    virtual void applicationDidBecomeActive(UIApplication&) {}
    virtual void applicationWillResignActive(UIApplication&) {}
    virtual void applicationDidEnterBackground(UIApplication&) {}
    virtual void applicationWillEnterForeground(UIApplication&) {}
    virtual void applicationDidReceiveMemoryWarning(UIApplication&) {}
    virtual void applicationWillTerminate(UIApplication&) {}
};

// The application object: its delegate, state, windows and scenes, and the
// system services reached through it (opening URLs, remote notifications,
// background tasks). One per process, used on the main thread.
class UIApplication : public UIResponder {
public:
    enum class State { active = 0, inactive = 1, background = 2 };
    using BackgroundTaskIdentifier = std::uint64_t;
    static constexpr BackgroundTaskIdentifier invalidBackgroundTask = 0;

    // Notification names.
    static constexpr const char* didFinishLaunchingNotification = "UIApplicationDidFinishLaunchingNotification";
    static constexpr const char* didBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
    static constexpr const char* willResignActiveNotification = "UIApplicationWillResignActiveNotification";
    static constexpr const char* didEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
    static constexpr const char* willEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
    static constexpr const char* didReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
    static constexpr const char* willTerminateNotification = "UIApplicationWillTerminateNotification";
    static constexpr const char* currentLocaleDidChangeNotification = "NSCurrentLocaleDidChangeNotification";
    static constexpr const char* keyboardWillShowNotification = "UIKeyboardWillShowNotification";
    static constexpr const char* keyboardDidShowNotification = "UIKeyboardDidShowNotification";
    static constexpr const char* keyboardWillHideNotification = "UIKeyboardWillHideNotification";
    static constexpr const char* keyboardDidHideNotification = "UIKeyboardDidHideNotification";
    static constexpr const char* keyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
    static constexpr const char* keyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
    // The keyboard's height in points.
    static constexpr CGFloat keyboardHeight = 336;

    static UIApplication& shared();
    static std::shared_ptr<UIApplication> sharedObject();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<UIApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    State applicationState() const { return state_; }
    // Sets the state (the runner does as the app moves; tests may too).
    void setApplicationState(State state) { state_ = state; }

    std::shared_ptr<UIWindow> keyWindow() const;
    std::vector<std::shared_ptr<UIWindow>> windows() const;
    const std::vector<std::shared_ptr<UIScene>>& connectedScenes() const { return scenes_; }
    void connectScene(const std::shared_ptr<UIScene>& scene) { scenes_.push_back(scene); }
    void disconnectAllScenes() { scenes_.clear(); }

    // Opening URLs. By default nothing can open a URL and open() only records
    // and logs it; with the setting ZAVE_OPEN_URLS=desktop, web and mail
    // links go to the desktop (xdg-open) and count as opened. Tests replace
    // the two answers.
    using URLAnswer = std::function<bool(const Foundation::URL&)>;
    void open(const Foundation::URL& url, const UIApplicationDelegate::OpenURLOptions& options = {},
              std::function<void(bool)> completion = {});
    bool canOpenURL(const Foundation::URL& url) const;
    void setURLAnswers(URLAnswer canOpen, URLAnswer open);
    const std::vector<std::string>& openedURLs() const { return opened_; }

    // Remote notifications: there is no push service here. Registration asks
    // the token source (none by default) and tells the delegate, on the main
    // queue, of the token or of the failure.
    void registerForRemoteNotifications();
    int remoteNotificationRegistrations() const { return registrations_; }
    void setRemoteNotificationTokenSource(std::function<std::optional<Foundation::Data>()> source) {
        tokenSource_ = std::move(source);
    }

    // Background tasks: identifiers from 1; ending an unknown one does nothing.
    // These may be called from any thread.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    BackgroundTaskIdentifier beginBackgroundTask(const std::string& name, std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t runningBackgroundTasks() const;
    // What the system does when background time runs out: every running
    // task's expiration handler runs (the tasks stay until ended).
    void expireBackgroundTasks();

    // Sends `action` to `target`, or along the responder chain from the first
    // responder when there is no target; whether someone took it.
    bool sendAction(std::string_view action, const std::shared_ptr<Foundation::NSObject>& target,
                    const std::shared_ptr<Foundation::NSObject>& sender);

    // The orientations the window may take: the delegate's answer.
    UIInterfaceOrientationMask supportedInterfaceOrientations(const UIWindow* window);

    bool isIdleTimerDisabled = false;

    // Called as the first responder changes: posts the keyboard
    // notifications when a text input gains or loses focus.
    void firstResponderDidChange(UIResponder* former, UIResponder* current);
    bool isKeyboardShown() const { return keyboardShown_; }

    // Back to the state of a new process (for tests and the runner).
    void reset();

private:
    std::shared_ptr<UIApplicationDelegate> delegate_;
    State state_ = State::inactive;
    std::vector<std::shared_ptr<UIScene>> scenes_;
    URLAnswer canOpen_;
    URLAnswer open_;
    std::vector<std::string> opened_;
    int registrations_ = 0;
    std::function<std::optional<Foundation::Data>()> tokenSource_;
    mutable std::mutex tasksMutex_;
    std::map<BackgroundTaskIdentifier, std::function<void()>> tasks_;
    BackgroundTaskIdentifier lastTask_ = 0;
    bool keyboardShown_ = false;
};

// The controller on top of the key window of the foreground-active window
// scene (from OS version 13; before it, of the key window): the root, then
// down the presented controllers. None without a window or root.
std::shared_ptr<UIViewController> topMostViewController(const UIApplication& application);
// The controller on top of `window`: the root, then down the presented
// controllers unless one is being dismissed, and into a navigation
// controller's last child; tab bar controllers are not entered.
std::shared_ptr<UIViewController> topViewController(const UIWindow& window);

} // namespace UIKit
