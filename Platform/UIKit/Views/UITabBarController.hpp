#pragma once

#include "Platform/UIKit/Views/UITabBarItem.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace UIKit {

class UIImageView;

class UITabBarController;

// The bar of tab buttons at the bottom of a tab bar controller.
class UITabBar : public UIView {
public:
    // The height of the bar above the bottom safe area.
    static constexpr CGFloat height = 49;

    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
    std::shared_ptr<UITabBarItem> selectedItem() const { return selected_; }

    bool isTranslucent = true;
    bool isOpaque = false;
    std::shared_ptr<UIImage> backgroundImage;
    std::shared_ptr<UIImage> shadowImage;
    std::optional<UIColor> barTintColor;
    std::optional<UIColor> unselectedItemTintColor;

    // The button views, one per item, in order.
    const std::vector<std::shared_ptr<UIView>>& itemViews() const { return buttons_; }
    // Where the image of the item at `index` is drawn, in the bar's
    // coordinates: the image's size (25 × 25 without an image) centred in the
    // button's upper `height` points, then moved by the item's image insets.
    CGRect imageFrame(std::size_t index) const;
    void layoutSubviews() override;

private:
    friend class UITabBarController;
    void setItems(std::vector<std::shared_ptr<UITabBarItem>> items, const std::shared_ptr<UITabBarController>& owner);
    std::vector<std::shared_ptr<UITabBarItem>> items_;
    std::shared_ptr<UITabBarItem> selected_;
    std::vector<std::shared_ptr<UIView>> buttons_;
    std::shared_ptr<UIImageView> backgroundView_;
    std::shared_ptr<UIImageView> shadowView_;
};

// Answers of a tab bar controller's delegate.
class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool shouldSelect(UITabBarController&, const std::shared_ptr<UIViewController>&) { return true; }
    virtual void didSelect(UITabBarController&, const std::shared_ptr<UIViewController>&) {}
    // A custom transition between two tabs; none (the default transition) unless overridden.
    virtual std::shared_ptr<Foundation::NSObject> animationControllerForTransition(
        UITabBarController&, const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to) {
        (void)from;
        (void)to;
        return nullptr;
    }
};

// Shows one of its controllers at a time, chosen through the tab bar.
class UITabBarController : public UIViewController {
public:
    UITabBarController();
    ~UITabBarController() override;

    std::vector<std::shared_ptr<UIViewController>> viewControllers() const { return children(); }
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated);
    std::size_t selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(std::size_t index);
    std::shared_ptr<UIViewController> selectedViewController() const;
    // Shows `controller` (one of the tabs); overridable, as the setter of the
    // selected controller.
    virtual void setSelectedViewController(const std::shared_ptr<UIViewController>& controller);

    std::shared_ptr<UITabBar> tabBar();
    std::weak_ptr<UITabBarControllerDelegate> delegate;

    // What a tap on the tab bar's item at `index` does: asks the delegate,
    // selects, and tells the delegate.
    void userDidTapItem(std::size_t index);

    // Gives the bar its default frame: the height plus the bottom safe area,
    // at the bottom of the view.
    void viewWillLayoutSubviews() override;
    // Over a bar that is not translucent the selected tab's view ends at the
    // top of the bar (its final frame, as a subclass may have moved it); over
    // a translucent bar it covers the whole view.
    void viewDidLayoutSubviews() override;

protected:
    std::shared_ptr<UIView> loadView() override;
    std::vector<std::shared_ptr<UIViewController>> visibleChildren() const override;

private:
    void show(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to);
    void placeSelectedView();
    std::size_t selectedIndex_ = 0;
    std::shared_ptr<UITabBar> tabBar_;
};

} // namespace UIKit
