/*
 * Runs the three-tab root controller: make builds and keeps one controller per tab, selects home
 * and draws the first set of tab images. A later selection goes through setSelectedViewController,
 * which remembers the previous controller in oldVC and refreshes the images; didSelect then uses
 * oldVC to recognise a repeated tap. The store serves the tab builders and receives the actions
 * for tab changes and for arriving at home. Positions, enum values and image names all rely on the
 * same tab order.
 */
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"

#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <algorithm>

namespace {

// The order matches the enum values and the list given to setViewControllers in make. tabOf and
// refreshTabItems turn a position into a tab through it, so all three have to change together.
constexpr std::array<MainTabbar::Tab, 3> tabs{MainTabbar::Tab::profile, MainTabbar::Tab::home, MainTabbar::Tab::poses};

std::shared_ptr<UIKit::UIImage> image(const std::string& name) {
    // The asset's own colours, untinted.
    return UIKit::UIImage::named(name);
}

} // namespace

std::string_view toString(MainTabbar::Tab tab) {
    switch (tab) {
    case MainTabbar::Tab::profile:
        return "profile";
    case MainTabbar::Tab::home:
        return "home";
    case MainTabbar::Tab::poses:
        return "poses";
    }
    return {};
}

MainTabbar::TabBuilders& MainTabbar::registeredTabs() {
    // One set shared by all bars. A builder has to be registered before make runs, because make
    // builds the controllers and the bar then keeps them.
    static TabBuilders builders;
    return builders;
}

std::array<std::string, 3> MainTabbar::imageNames(Tab selected) {
    const std::string prefix(toString(selected));
    // The prefix is the selected tab and the ending is the tab that shows the image: with home
    // selected the names are homeProfile, homeHome and homePoses.
    return {prefix + "Profile", prefix + "Home", prefix + "Poses"};
}

std::string MainTabbar::selectedImageName(Tab tab) {
    // Picks the name where prefix and ending are the same tab: poses has value 2, which gives
    // posesPoses.
    return imageNames(tab)[static_cast<std::size_t>(tab)];
}

std::shared_ptr<MainTabbar> MainTabbar::make(std::shared_ptr<Vornic::AnyStore> store) {
    std::shared_ptr<MainTabbar> bar(new MainTabbar());
    // Set before the tab controllers are requested, since build hands the store to their builders.
    bar->store = std::move(store);
    auto tabBar = bar->tabBar();
    tabBar->setBackgroundColor(UIKit::UIColor::white());
    tabBar->isOpaque = true;
    tabBar->isTranslucent = false;
    tabBar->backgroundImage = image("tabbarBackgroundImage");
    tabBar->shadowImage = image("tabbarBackgroundShadow");
    bar->delegate = std::static_pointer_cast<UIKit::UITabBarControllerDelegate>(bar);
    bar->setViewControllers({bar->profileViewController(), bar->homeViewController(), bar->posesViewController()}, false);
    bar->setSelectedIndex(static_cast<std::size_t>(Tab::home));
    // The bar owns the closure below, so a strong capture would make the bar keep itself alive.
    std::weak_ptr<MainTabbar> weak = bar;
    bar->didNavigateToHome = [weak] {
        if (auto self = weak.lock()) self->store->dispatch(CoachMessageLogic::ShowGenericMessageIfNeeded());
    };
    // Comes after didNavigateToHome is set, so starting on home also dispatches the message
    // action.
    bar->refreshTabItems();
    return bar;
}

std::shared_ptr<UIKit::UIViewController> MainTabbar::build(const TabBuilder& builder, Tab tab) {
    std::shared_ptr<UIKit::UIViewController> controller;
    if (builder) controller = builder(store);
    // Covers a tab without a builder as well as a builder that returned null, so the accessors
    // receive a controller they can keep and do not build again.
    if (!controller) {
        Runtime::Log::write(Runtime::Log::Level::info, "Zave", "MainTabbar",
                            "The " + std::string(toString(tab)) + " tab shows a placeholder screen");
        controller = std::make_shared<PlaceholderTabVC>(std::string(toString(tab)));
    }
    auto item = std::make_shared<UIKit::UITabBarItem>();
    item->accessibilityIdentifier = "tab." + std::string(toString(tab));
    controller->setTabBarItem(item);
    return controller;
}

std::shared_ptr<UIKit::UIViewController> MainTabbar::profileViewController() {
    if (!profile_) profile_ = build(registeredTabs().profile, Tab::profile);
    return profile_;
}

std::shared_ptr<UIKit::UIViewController> MainTabbar::homeViewController() {
    if (!home_) home_ = build(registeredTabs().home, Tab::home);
    return home_;
}

std::shared_ptr<UIKit::UIViewController> MainTabbar::posesViewController() {
    if (!poses_) poses_ = build(registeredTabs().poses, Tab::poses);
    return poses_;
}

std::optional<MainTabbar::Tab> MainTabbar::tabOf(const std::shared_ptr<UIKit::UIViewController>& controller) const {
    const auto list = viewControllers();
    auto found = std::find(list.begin(), list.end(), controller);
    // A position past the three known tabs counts as no tab, which keeps the index into tabs in
    // range.
    if (found == list.end() || found - list.begin() >= 3) return std::nullopt;
    return tabs[static_cast<std::size_t>(found - list.begin())];
}

void MainTabbar::refreshTabItems() {
    const std::size_t index = selectedIndex();
    // Stops before tabs is read out of range, for example when a fourth controller is selected at
    // index 3.
    if (index > 2)
        Runtime::fatalErrorWithLocation("Unknown tabbar index, have you added more vcs?",
                                        "App/UI/MainTabbar/MainTabbarViewController", 210);
    const auto names = imageNames(tabs[index]);
    const auto list = viewControllers();
    for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
        auto item = list[i]->tabBarItem();
        item->title = std::nullopt;
        item->image = image(names[i]);
        item->selectedImage = image(selectedImageName(tabs[i]));
        itemImageNames_[i] = {names[i], selectedImageName(tabs[i])};
    }
    tabBar()->setNeedsLayout();
    // Depends on the current selection, not on a change: selecting home while it is already
    // selected calls it again.
    if (index == static_cast<std::size_t>(Tab::home) && didNavigateToHome) didNavigateToHome();
}

void MainTabbar::setSelectedViewController(const std::shared_ptr<UIKit::UIViewController>& controller) {
    // Read before the base call replaces the selection. Going from home to poses leaves home in
    // oldVC; selecting poses once more leaves poses there, which is how didSelect knows a repeated
    // tap.
    auto remembered = selectedViewController();
    UITabBarController::setSelectedViewController(controller);
    oldVC = remembered;
    refreshTabItems();
}

void MainTabbar::didSelect(UIKit::UITabBarController&, const std::shared_ptr<UIKit::UIViewController>& controller) {
    // Asking a controller for its view would load it, so one whose view is not loaded is left
    // alone.
    if (controller != oldVC.lock() || !controller->isViewLoaded()) return;
    if (auto scrollable = std::dynamic_pointer_cast<TopScrollable>(controller->view())) scrollable->scrollToTop(true);
}

std::shared_ptr<Foundation::NSObject> MainTabbar::animationControllerForTransition(
    UIKit::UITabBarController&, const std::shared_ptr<UIKit::UIViewController>& from,
    const std::shared_ptr<UIKit::UIViewController>& to) {
    const auto metric = [](std::optional<Tab> tab) -> std::optional<NavigationMetrics::Tab> {
        if (!tab) return std::nullopt;
        switch (*tab) {
        case Tab::profile: return NavigationMetrics::Tab::profile;
        case Tab::home: return NavigationMetrics::Tab::home;
        case Tab::poses: return NavigationMetrics::Tab::poses;
        }
        return std::nullopt;
    };
    // A controller outside the three tabs is reported as none rather than dropped.
    store->dispatch(NavigationMetrics::TrackTabChanged(metric(tabOf(from)), metric(tabOf(to))));
    // Null asks for no custom animation; the callback serves to report the change.
    return nullptr;
}

Sardel::RouteTable MainTabbar::routeTable() { return RouteTableHook::tableFor(Screen::mainTabbar, *this, store); }

void MainTabbar::viewWillAppear(bool animated) {
    UITabBarController::viewWillAppear(animated);
    UIKit::UIDevice::current().setValue(1, "orientation");
}

void MainTabbar::viewWillLayoutSubviews() {
    UITabBarController::viewWillLayoutSubviews();
    auto container = view();
    const UIKit::CGFloat bottom = container->safeAreaInsets().bottom;
    auto bar = tabBar();
    const UIKit::CGRect frame = bar->frame();
    const UIKit::CGFloat height = 54 + bottom;
    const UIKit::CGFloat longest = std::max(container->bounds().width(), container->bounds().height());
    // Placed by the longer side of the container, whichever way round the bounds are. With bounds
    // of 390 by 844 and a bottom inset of 34 the bar is 54 + 34 = 88 high and starts at 844 - 88 =
    // 756.
    bar->setFrame(UIKit::CGRect(frame.origin.x, longest - height, frame.width(), height));
    UIKit::UIEdgeInsets insets;
    // Opposite top and bottom insets move the image down without resizing it: by 10 points with a
    // bottom safe area, by 5 without one, and not at all on a pad without one.
    if (bottom > 0) insets = {10, 0, -10, 0};
    else if (UIKit::UIDevice::current().userInterfaceIdiom() != UIKit::UIUserInterfaceIdiom::pad) insets = {5, 0, -5, 0};
    for (const auto& controller : viewControllers()) {
        controller->setAdditionalSafeAreaInsets({0, 0, 8, 0});
        controller->tabBarItem()->imageInsets = insets;
    }
}

std::shared_ptr<UIKit::UIView> PlaceholderTabVC::loadView() {
    auto page = std::make_shared<PlaceholderTabView>();
    page->setBackgroundColor(UIKit::UIColor::white());
    page->setAccessibilityIdentifier("placeholder." + name_);
    // Taller than a phone's screen, so the page can scroll and a repeated tap on its tab has
    // something to scroll back.
    page->setContentSize({390, 2000});
    auto label = std::make_shared<UIKit::UILabel>();
    label->setText(name_ + " (placeholder)");
    label->setFrame(UIKit::CGRect(20, 80, 350, 30));
    page->addSubview(label);
    return page;
}

void PlaceholderTabView::scrollToTop(bool animated) { setContentOffset({0, 0}, animated); }
