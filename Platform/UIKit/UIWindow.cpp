/*
 * Shows a root controller's view in a window and keeps track of the process's key window, which is
 * held weakly under a mutex so that being key does not keep a window alive.
 */
#include "Platform/UIKit/UIWindow.hpp"

#include <mutex>

namespace UIKit {

namespace {
std::mutex keyMutex;
std::weak_ptr<UIWindow> currentKeyWindow;
} // namespace

UIWindow::UIWindow(CGRect frame) : UIView(frame) { setHidden(true); }

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller) {
    // Asking isViewLoaded() first avoids loading the old view just to remove it.
    if (rootViewController_ && rootViewController_->isViewLoaded()) {
        auto oldView = rootViewController_->view();
        // A view that has since moved to another superview is left there.
        if (oldView->superview().get() == this) oldView->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (rootViewController_) {
        auto view = rootViewController_->view();
        view->setFrame(bounds());
        addSubview(view);
    }
}

void UIWindow::makeKeyAndVisible() {
    setHidden(false);
    std::lock_guard lock(keyMutex);
    currentKeyWindow = shared<UIWindow>();
}

bool UIWindow::isKeyWindow() const {
    std::lock_guard lock(keyMutex);
    // An expired key window locks to null, which equals no window.
    return currentKeyWindow.lock().get() == this;
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() {
    std::lock_guard lock(keyMutex);
    return currentKeyWindow.lock();
}

} // namespace UIKit
