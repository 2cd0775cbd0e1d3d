#pragma once

#include "Platform/UIKit/Views/UIResponder.hpp"
#include "Platform/UIKit/Views/UITabBarItem.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UINavigationController;
class UITabBarController;
class UIWindow;

enum class UIModalPresentationStyle {
    fullScreen = 0, pageSheet = 1, formSheet = 2, currentContext = 3, custom = 4,
    overFullScreen = 5, overCurrentContext = 6, popover = 7, none = -1, automatic = -2
};
enum class UIModalTransitionStyle { coverVertical, flipHorizontal, crossDissolve, partialCurl };
enum class UIStatusBarStyle { defaultStyle, lightContent, darkContent };
enum class UIUserInterfaceSizeClass { unspecified, compact, regular };

// Interface orientations (the device's raw values) and sets of them.
enum class UIInterfaceOrientation { unknown = 0, portrait = 1, portraitUpsideDown = 2, landscapeRight = 3, landscapeLeft = 4 };
struct UIInterfaceOrientationMask {
    std::uint32_t rawValue = 0;
    static constexpr UIInterfaceOrientationMask portrait() { return {1u << 1}; }
    static constexpr UIInterfaceOrientationMask portraitUpsideDown() { return {1u << 2}; }
    static constexpr UIInterfaceOrientationMask landscapeLeft() { return {1u << 4}; }
    static constexpr UIInterfaceOrientationMask landscapeRight() { return {1u << 3}; }
    static constexpr UIInterfaceOrientationMask landscape() { return {(1u << 3) | (1u << 4)}; }
    static constexpr UIInterfaceOrientationMask all() { return {(1u << 1) | (1u << 2) | (1u << 3) | (1u << 4)}; }
    static constexpr UIInterfaceOrientationMask allButUpsideDown() { return {(1u << 1) | (1u << 3) | (1u << 4)}; }
    constexpr bool contains(UIInterfaceOrientation o) const { return (rawValue & (1u << int(o))) != 0; }
    friend constexpr bool operator==(UIInterfaceOrientationMask, UIInterfaceOrientationMask) = default;
};

// A screen's controller: its view (loaded on first use), the controller it
// presents modally and the one presenting it, and its place among parent and
// child controllers. Made with std::make_shared; used on the main thread.
//
// Transitions: without animation, present and dismiss take effect before they
// return (appearance calls, then the completion). With animation the links
// and the will-calls change at once, and the did-calls, the removal of a
// dismissed view and the completion follow `transitionDuration` after the start
// of the refresh the transition began in (UIScreen::refreshStart), on the main
// clock; meanwhile isBeingPresented / isBeingDismissed hold. Appearance
// calls are made only for controllers whose views are in a window.
class UIViewController : public UIResponder {
public:
    static constexpr double transitionDuration = 0.35;

    UIViewController();
    ~UIViewController() override;

    // The view, loaded by loadView() and followed by viewDidLoad() on first use.
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title);

    // The controller this one presents, and the one that presents this one.
    std::shared_ptr<UIViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<UIViewController> presentingViewController() const { return presenting_.lock(); }
    // Presents `controller` over this one. A controller that already presents
    // another, or a controller that is already presented, changes nothing
    // (a warning goes to the log and the completion does not run).
    void present(const std::shared_ptr<UIViewController>& controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents (with everything above it) or,
    // when it presents nothing, this controller itself. The completion runs once.
    void dismiss(bool animated, std::function<void()> completion = {});
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    bool isMovingToParent() const { return movingToParent_; }
    bool isMovingFromParent() const { return movingFromParent_; }
    // Fits the views of the controllers presented by this one, by the
    // children it shows and over those, to their window again, as after the
    // window changed size.
    void refitPresentedViews();

    UIModalPresentationStyle modalPresentationStyle = UIModalPresentationStyle::automatic;
    UIModalTransitionStyle modalTransitionStyle = UIModalTransitionStyle::coverVertical;
    bool definesPresentationContext = false;
    bool providesPresentationContextTransitionStyle = false;

    std::shared_ptr<UIViewController> parent() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<UIViewController>>& children() const { return children_; }
    // Adds a child (willMove(toParent:) is called; the caller calls didMove).
    void addChild(const std::shared_ptr<UIViewController>& child);
    void removeFromParent();
    virtual void willMove(UIViewController* parent) { (void)parent; }
    virtual void didMove(UIViewController* parent) { (void)parent; }
    // The nearest navigation / tab bar controller among the parents.
    std::shared_ptr<UINavigationController> navigationController();
    std::shared_ptr<UITabBarController> tabBarController();
    UINavigationItem& navigationItem() { return navigationItem_; }
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(std::shared_ptr<UITabBarItem> item) { tabBarItem_ = std::move(item); }

    // Safe area added inside the view's (and its subtree's) safe area.
    UIEdgeInsets additionalSafeAreaInsets() const { return additionalSafeAreaInsets_; }
    void setAdditionalSafeAreaInsets(UIEdgeInsets insets);

    // Status bar and home indicator.
    virtual bool prefersStatusBarHidden() const { return false; }
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyle::defaultStyle; }
    virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
    void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
    void setNeedsUpdateOfHomeIndicatorAutoHidden() { ++homeIndicatorUpdates_; }
    int statusBarAppearanceUpdateCount() const { return statusBarUpdates_; }
    int homeIndicatorUpdateCount() const { return homeIndicatorUpdates_; }

    // Orientation.
    virtual UIInterfaceOrientationMask supportedInterfaceOrientations() const {
        return UIInterfaceOrientationMask::allButUpsideDown();
    }
    virtual bool shouldAutorotate() const { return true; }
    virtual UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const {
        return UIInterfaceOrientation::portrait;
    }

    // Traits.
    UIUserInterfaceStyle overrideUserInterfaceStyle = UIUserInterfaceStyle::unspecified;
    std::optional<UIUserInterfaceSizeClass> horizontalSizeClassOverride;
    // The override, else its parent's, else compact on a phone and regular on a pad.
    UIUserInterfaceSizeClass horizontalSizeClass() const;

    // Appearance and layout calls, for subclasses.
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void viewSafeAreaInsetsDidChange() {}

    std::shared_ptr<UIResponder> next() const override;

    // Whether the controller is between will-appear and will-disappear.
    bool isAppearing() const { return appearance_ == Appearance::appearing || appearance_ == Appearance::appeared; }
    // Runs the appearance calls of this controller and of the children it
    // shows (what containers do when they show or hide a child).
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

protected:
    // Makes the view; the default is an empty view of the main screen's size.
    virtual std::shared_ptr<UIView> loadView();
    virtual void viewDidLoad() {}
    // The children that appear and disappear with this controller.
    virtual std::vector<std::shared_ptr<UIViewController>> visibleChildren() const;
    bool inWindow() const;

private:
    friend class UINavigationController;
    enum class Appearance { disappeared, appearing, appeared, disappearing };
    void finishPresentation(const std::shared_ptr<UIViewController>& controller, bool animated,
                            const std::function<void()>& completion, bool coversPresenter);
    void finishDismissal(const std::shared_ptr<UIViewController>& top, bool animated,
                         const std::function<void()>& completion, bool coveredPresenter);
    void installPresentedView(const std::shared_ptr<UIViewController>& controller);
    // Where a controller this one presents shows in the window.
    CGRect frameForPresented(const UIViewController& controller, UIWindow& window) const;

    std::string title_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    UINavigationItem navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    UIEdgeInsets additionalSafeAreaInsets_;
    Appearance appearance_ = Appearance::disappeared;
    bool appearanceAnimated_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    // Completions of dismissals asked while this one was already being
    // dismissed: called when it is gone.
    std::vector<std::function<void()>> dismissalWaiters_;
    bool movingToParent_ = false;
    bool movingFromParent_ = false;
    int statusBarUpdates_ = 0;
    int homeIndicatorUpdates_ = 0;
};

class UINavigationBar;

// A stack of controllers, the last one on top, under a navigation bar. Its
// own view is clear: what the top controller's view leaves clear shows what
// lies beneath (a navigation controller presented over a screen).
class UINavigationController : public UIViewController {
public:
    UINavigationController();
    ~UINavigationController() override;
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

    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated);
    std::shared_ptr<UINavigationBar> navigationBar();

    void viewWillLayoutSubviews() override;

protected:
    std::shared_ptr<UIView> loadView() override;
    std::vector<std::shared_ptr<UIViewController>> visibleChildren() const override;

private:
    void show(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to, bool animated);
    bool navigationBarHidden_ = false;
    std::shared_ptr<UINavigationBar> bar_;
    // The bar's colour under the status bar, while the bar shows.
    std::shared_ptr<UIView> barExtension_;
};

// The bar at the top of a navigation controller: the top controller's title,
// a back button when there is a controller below, and its bar buttons.
class UINavigationBar : public UIView {
public:
    static constexpr CGFloat height = 44;
    void update(UINavigationController& controller);
    void layoutSubviews() override;

private:
    // What the buttons were made for; they are made again when it changes.
    std::vector<const void*> shown_;
};

} // namespace UIKit
