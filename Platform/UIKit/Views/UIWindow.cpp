/*
 * Ties a window's visibility to its root controller's appearance calls, and tracks the live
 * windows and the key window of the process. A root set while the window is visible gets its calls
 * in setRootViewController(); one set while it is hidden gets them from makeKeyAndVisible().
 * Neither the raw list of live windows nor the weak key pointer keeps a window alive, and one
 * mutex guards both.
 */
#include "Platform/UIKit/Views/UIWindow.hpp"

#include "Platform/UIKit/Views/UIApplication.hpp"

#include <algorithm>
#include <mutex>

namespace UIKit {

namespace {
std::mutex keyMutex;
std::weak_ptr<UIWindow> currentKeyWindow;

// Callers hold keyMutex. The static is made on first use, so the list exists however early a
// window is constructed.
std::vector<UIWindow*>& liveWindows() {
    static std::vector<UIWindow*> windows;
    return windows;
}
} // namespace

UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    setHidden(true);
    std::lock_guard lock(keyMutex);
    liveWindows().push_back(this);
}

UIWindow::~UIWindow() {
    std::lock_guard lock(keyMutex);
    auto& windows = liveWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
}

std::vector<std::shared_ptr<UIWindow>> UIWindow::allWindows() {
    std::lock_guard lock(keyMutex);
    std::vector<std::shared_ptr<UIWindow>> windows;
    // A window still being constructed or already being destroyed is listed but has no owner, so
    // its weak pointer gives null and it is skipped.
    for (auto* window : liveWindows())
        if (auto shared = std::dynamic_pointer_cast<UIWindow>(window->weak_from_this().lock())) windows.push_back(shared);
    return windows;
}

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    auto old = rootViewController_;
    if (old == controller) return;
    bool visible = !isHidden();
    if (old && old->isViewLoaded()) {
        // The will-call goes out while the old view is still in the window, the did-call after it
        // has left.
        if (visible) old->beginAppearanceTransition(false, false);
        auto oldView = old->view();
        if (oldView->superview().get() == this) oldView->removeFromSuperview();
        if (visible) old->endAppearanceTransition();
    }
    rootViewController_ = std::move(controller);
    if (rootViewController_) {
        auto view = rootViewController_->view();
        view->setFrame(bounds());
        // Index 0 puts the root's view behind subviews the window already has.
        insertSubview(view, 0);
        if (visible) {
            rootViewController_->beginAppearanceTransition(true, false);
            rootViewController_->endAppearanceTransition();
        }
    }
}

void UIWindow::resize(CGRect frame) {
    setFrame(frame);
    if (!rootViewController_) return;
    if (rootViewController_->isViewLoaded()) {
        auto view = rootViewController_->view();
        if (view->superview().get() == this) view->setFrame(bounds());
    }
    rootViewController_->refitPresentedViews();
    setNeedsLayout();
}

void UIWindow::makeKeyAndVisible() {
    // Read before unhiding, so a window already visible becomes key without a second round of
    // appearance calls.
    bool wasHidden = isHidden();
    setHidden(false);
    {
        // The lock ends with this block because appearance overrides may call isKeyWindow(), which
        // would deadlock on the same non-recursive mutex.
        std::lock_guard lock(keyMutex);
        currentKeyWindow = shared<UIWindow>();
    }
    if (wasHidden && rootViewController_) {
        rootViewController_->beginAppearanceTransition(true, false);
        rootViewController_->endAppearanceTransition();
    }
}

bool UIWindow::isKeyWindow() const {
    std::lock_guard lock(keyMutex);
    return currentKeyWindow.lock().get() == this;
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    std::lock_guard lock(keyMutex);
    return currentKeyWindow.lock();
}

std::shared_ptr<UIWindowScene> UIWindow::windowScene() const {
    if (auto scene = scene_.lock()) return scene;
    for (auto& scene : UIApplication::shared().connectedScenes())
        if (auto windowScene = std::dynamic_pointer_cast<UIWindowScene>(scene)) return windowScene;
    return nullptr;
}

void UIWindow::setScreenSafeAreaInsets(UIEdgeInsets insets) {
    screenInsets_ = insets;
    setNeedsLayout();
}

std::shared_ptr<UIResponder> UIWindow::next() const { return UIApplication::sharedObject(); }

} // namespace UIKit
