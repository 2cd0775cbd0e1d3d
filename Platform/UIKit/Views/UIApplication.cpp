/*
 * Carries out the application object's services: opening URLs, push registration, background
 * tasks, action dispatch and keyboard notifications, and finds the controller on top. URL
 * completions and push results are sent to the main queue, so they arrive after the call that
 * asked for them has queued them. The background task table has its own mutex, and expiration
 * handlers run outside it because they call back into the same table. The two searches at the end
 * start from a window's root controller and walk down.
 */
#include "Platform/UIKit/Views/UIApplication.hpp"

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Settings.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

extern char** environ;

namespace UIKit {

namespace {

// Only links a desktop handles as links go out; anything else (files,
// custom schemes) could start programs.
bool desktopScheme(const Foundation::URL& url) {
    const std::string& text = url.absoluteString();
    auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = text.substr(0, colon);
    // The scheme is compared in lower case, so "MAILTO:" passes as "mailto". The unsigned char
    // parameter matters, since tolower() is undefined for negative values other than EOF.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool openOnDesktop(const Foundation::URL& url) {
    std::string program = "xdg-open";
    std::string argument = url.absoluteString();
    // The URL is passed as one argument with no shell between, so characters such as & or ; in it
    // are not interpreted by one.
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Blocks the caller until xdg-open exits, which also reaps the child. Only a normal exit with
    // status 0 counts as opened.
    if (waitpid(pid, &status, 0) < 0) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::vector<std::shared_ptr<UIWindow>> UIWindowScene::windows() const {
    std::vector<std::shared_ptr<UIWindow>> mine;
    for (auto& window : UIWindow::allWindows())
        if (window->windowScene().get() == this) mine.push_back(window);
    return mine;
}

std::shared_ptr<UIApplication> UIApplication::sharedObject() {
    // The pointer is allocated and not deleted, so the application stays usable while other static
    // objects are destroyed at exit.
    static auto* application = new std::shared_ptr<UIApplication>(std::make_shared<UIApplication>());
    return *application;
}

UIApplication& UIApplication::shared() { return *sharedObject(); }

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const { return UIWindow::allWindows(); }

void UIApplication::open(const Foundation::URL& url, const UIApplicationDelegate::OpenURLOptions&,
                         std::function<void(bool)> completion) {
    // Recorded before anything tries to open it, so openedURLs() also lists the URLs that failed.
    opened_.push_back(url.absoluteString());
    bool opened = false;
    // An installed answer decides alone: when it gives false, the desktop is not tried.
    if (open_) {
        opened = open_(url);
    } else if (Runtime::Settings::environment().opensURLsOnDesktop && desktopScheme(url)) {
        opened = openOnDesktop(url);
    }
    Runtime::Log::write(Runtime::Log::Level::info, "UIKit", "UIApplication",
                        "Open URL " + url.absoluteString() + (opened ? " (opened)" : " (recorded)"));
    if (completion)
        Dispatch::DispatchQueue::main().async([completion = std::move(completion), opened] { completion(opened); });
}

bool UIApplication::canOpenURL(const Foundation::URL& url) const {
    if (canOpen_) return canOpen_(url);
    return Runtime::Settings::environment().opensURLsOnDesktop && desktopScheme(url);
}

void UIApplication::setURLAnswers(URLAnswer canOpen, URLAnswer open) {
    canOpen_ = std::move(canOpen);
    open_ = std::move(open);
}

void UIApplication::registerForRemoteNotifications() {
    ++registrations_;
    // The source is asked at once, but the delegate is looked up when the block runs, so one set
    // in between is still told. With no delegate by then, the result is dropped.
    auto token = tokenSource_ ? tokenSource_() : std::nullopt;
    Dispatch::DispatchQueue::main().async([token] {
        auto& app = UIApplication::shared();
        auto delegate = app.delegate();
        if (!delegate) return;
        if (token) delegate->didRegisterForRemoteNotifications(app, *token);
        else
            delegate->didFailToRegisterForRemoteNotifications(
                app, Foundation::Error("UIKit", 3010, "Remote notifications are not available here"));
    });
}

UIApplication::BackgroundTaskIdentifier UIApplication::beginBackgroundTask(std::function<void()> handler) {
    return beginBackgroundTask("", std::move(handler));
}

UIApplication::BackgroundTaskIdentifier UIApplication::beginBackgroundTask(const std::string&,
                                                                            std::function<void()> handler) {
    std::lock_guard guard(tasksMutex_);
    // Incrementing first makes the first identifier 1 and leaves 0 for invalidBackgroundTask.
    tasks_.emplace(++lastTask_, std::move(handler));
    return lastTask_;
}

void UIApplication::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    // Declared outside the locked block so that it is destroyed after the guard. Destroying what
    // it captured may run code that calls back into the task table, and the mutex is not
    // recursive. Ending a task does not call its handler.
    std::function<void()> handler;
    {
        std::lock_guard guard(tasksMutex_);
        auto found = tasks_.find(identifier);
        if (found == tasks_.end()) return;
        handler = std::move(found->second);
        tasks_.erase(found);
    }
    // What the handler holds is let go without the lock held.
}

std::size_t UIApplication::runningBackgroundTasks() const {
    std::lock_guard guard(tasksMutex_);
    return tasks_.size();
}

void UIApplication::expireBackgroundTasks() {
    std::map<BackgroundTaskIdentifier, std::function<void()>> tasks;
    {
        std::lock_guard guard(tasksMutex_);
        tasks = tasks_;
    }
    // The handlers end their tasks, so they run without the lock held.
    for (auto& [id, handler] : tasks) {
        bool running = false;
        {
            std::lock_guard guard(tasksMutex_);
            // An earlier handler may have ended this task: if the handler of 1 also ends 2, the
            // handler of 2 is skipped. Tasks begun by a handler are not in the copy and wait for
            // the next call.
            running = tasks_.count(id) != 0;
        }
        if (handler && running) handler();
    }
}

bool UIApplication::sendAction(std::string_view action, const std::shared_ptr<Foundation::NSObject>& target,
                               const std::shared_ptr<Foundation::NSObject>& sender) {
    // A given target is the only one asked; the responder chain is not tried if it declines.
    if (target) return target->perform(action, sender);
    // The first responder that knows the action ends the search, even if its perform() gives
    // false.
    for (auto responder = UIResponder::currentFirstResponder(); responder; responder = responder->next())
        if (responder->respondsTo(action)) return responder->perform(action, sender);
    return false;
}

UIInterfaceOrientationMask UIApplication::supportedInterfaceOrientations(const UIWindow* window) {
    if (delegate_) return delegate_->supportedInterfaceOrientations(*this, window);
    return UIInterfaceOrientationMask::allButUpsideDown();
}

void UIApplication::firstResponderDidChange(UIResponder* former, UIResponder* current) {
    // A null responder casts to null, so losing focus with no successor counts as not wanting the
    // keyboard.
    bool wantsKeyboard = dynamic_cast<UIKeyInput*>(current) != nullptr;
    // Moving between two text inputs changes nothing and posts nothing.
    if (wantsKeyboard == keyboardShown_) return;
    // Set before posting, so observers that ask isKeyboardShown() get the new state.
    keyboardShown_ = wantsKeyboard;
    CGRect screen = UIScreen::main().bounds();
    // On a screen 800 points high, the shown frame starts at 800 - 336 = 464 and the hidden one at
    // 800, just below the edge.
    CGRect frame = wantsKeyboard ? CGRect(0, screen.height() - keyboardHeight, screen.width(), keyboardHeight)
                                 : CGRect(0, screen.height(), screen.width(), keyboardHeight);
    std::map<std::string, std::any> info{{keyboardFrameEndUserInfoKey, frame},
                                         {keyboardAnimationDurationUserInfoKey, 0.25}};
    auto& center = Foundation::NotificationCenter::defaultCenter();
    center.post(wantsKeyboard ? keyboardWillShowNotification : keyboardWillHideNotification, nullptr, info);
    // Follows the "will" notification directly; the 0.25 in the info is not waited for.
    center.post(wantsKeyboard ? keyboardDidShowNotification : keyboardDidHideNotification, nullptr, info);
    (void)former;
}

void UIApplication::reset() {
    delegate_.reset();
    state_ = State::inactive;
    scenes_.clear();
    canOpen_ = nullptr;
    open_ = nullptr;
    opened_.clear();
    registrations_ = 0;
    tokenSource_ = nullptr;
    {
        std::lock_guard guard(tasksMutex_);
        // Handlers are dropped without being run. Numbering restarts at 1, so an identifier from
        // before the reset may later name a different task.
        tasks_.clear();
        lastTask_ = 0;
    }
    // Only the flag changes; no hide notification is posted.
    keyboardShown_ = false;
    isIdleTimerDisabled = false;
}

std::shared_ptr<UIViewController> topMostViewController(const UIApplication& application) {
    std::shared_ptr<UIWindow> window;
    if (UIDevice::current().systemVersionAtLeast("13")) {
        for (auto& scene : application.connectedScenes()) {
            auto windowScene = std::dynamic_pointer_cast<UIWindowScene>(scene);
            if (!windowScene || windowScene->activationState() != UIScene::ActivationState::foregroundActive) continue;
            for (auto& candidate : windowScene->windows())
                if (candidate->isKeyWindow()) {
                    window = candidate;
                    break;
                }
            // Only the first foreground-active window scene is searched. If the key window is not
            // among its windows, the result is null.
            break;
        }
    } else {
        window = application.keyWindow();
    }
    if (!window || !window->rootViewController()) return nullptr;
    auto controller = window->rootViewController();
    while (auto presented = controller->presentedViewController()) controller = presented;
    return controller;
}

std::shared_ptr<UIViewController> topViewController(const UIWindow& window) {
    auto controller = window.rootViewController();
    while (controller) {
        // A presented controller goes before the navigation stack. With a navigation controller
        // holding [A, B] and B presenting C, the walk goes to B and then C; while C is being
        // dismissed it stops at B.
        if (auto presented = controller->presentedViewController(); presented && !presented->isBeingDismissed()) {
            controller = presented;
        } else if (auto navigation = std::dynamic_pointer_cast<UINavigationController>(controller);
                   navigation && !navigation->viewControllers().empty()) {
            controller = navigation->viewControllers().back();
        } else {
            break;
        }
    }
    return controller;
}

} // namespace UIKit
