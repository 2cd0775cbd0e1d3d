#pragma once

#include "Platform/UIKit/UIView.hpp"
#include "Platform/UIKit/UIViewController.hpp"

#include <memory>

namespace UIKit {

// The root of a view tree, showing the view of its root view controller.
class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRect());

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // Shows the controller's view, filling the window, in place of the former root's.
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Shows the window and makes it the key window of the process.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    // The window that last became key and is still alive.
    static std::shared_ptr<UIWindow> keyWindow();

private:
    std::shared_ptr<UIViewController> rootViewController_;
};

} // namespace UIKit
