#pragma once

#include "Platform/Foundation/NSObject.hpp"
#include "Platform/UIKit/UIView.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UINavigationController;

// A screen's controller: its view (loaded on first use), the controller it
// presents modally and the one presenting it, and its place among parent and
// child controllers. Made with std::make_shared; used on the main thread.
// Transitions are immediate: the state changes at once and a completion runs
// before the call returns.
class UIViewController : public Foundation::NSObject {
public:
    UIViewController();
    ~UIViewController() override;

    // The view, loaded by loadView() and followed by viewDidLoad() on first use.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }

    // The controller this one presents, and the one that presents this one.
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    // Presents `controller` over this one. A controller that already presents
    // another, or a controller that is already presented, changes nothing
    // (a warning goes to the log and the completion does not run).
    void present(const std::shared_ptr<UIViewController>& controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents (with everything above it) or,
    // when it presents nothing, this controller itself.
    void dismiss(bool animated, std::function<void()> completion = {});

    std::shared_ptr<UIViewController> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
    void addChild(const std::shared_ptr<UIViewController>& child);
    void removeFromParent();
    // The nearest navigation controller among this controller and its parents.
    std::shared_ptr<UINavigationController> navigationController();

protected:
    // Makes the view; the default is an empty view of the main screen's size.
    virtual std::shared_ptr<UIView> loadView();
    virtual void viewDidLoad() {}

private:
    std::string title_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
};

// A stack of controllers, the last one on top.
class UINavigationController : public UIViewController {
public:
    UINavigationController() = default;
    // A navigation controller holding one controller (init(rootViewController:)).
    static std::shared_ptr<UINavigationController> rootViewController(std::shared_ptr<UIViewController> root);

    std::vector<std::shared_ptr<UIViewController>> viewControllers() const { return children(); }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated);
    void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    // Removes the top controller unless it is the only one; gives the one removed.
    std::shared_ptr<UIViewController> popViewController(bool animated);
    // Removes all but the first; gives those removed.
    std::vector<std::shared_ptr<UIViewController>> popToRootViewController(bool animated);
    std::shared_ptr<UIViewController> topViewController() const;
    // The controller presented over the top one, else the top one.
    std::shared_ptr<UIViewController> visibleViewController() const;
};

} // namespace UIKit
