#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/UI/Shared/TopScrollable.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"
#include "Platform/UIKit/Views/UITabBarController.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"
#include "Platform/Vornic/Store.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The root of a user who finished the onboarding: profile, home and poses,
// home selected at start. The tab items have images only, which change with
// the selected tab; tapping the selected tab again scrolls it to the top.
class MainTabbar final : public UIKit::UITabBarController,
                         public UIKit::UITabBarControllerDelegate,
                         public Sardel::RoutableWithConfiguration {
public:
    enum class Tab { profile = 0, home = 1, poses = 2 };

    // Makes the controller of one tab, connected to the store.
    using TabBuilder = std::function<std::shared_ptr<UIKit::UIViewController>(std::shared_ptr<Vornic::AnyStore>)>;
    struct TabBuilders {
        TabBuilder profile;
        TabBuilder home;
        TabBuilder poses;
    };
    // The builders the app registers for its tab screens; a tab without one
    // shows a placeholder screen, named and logged as such.
    static TabBuilders& registeredTabs();

    static std::shared_ptr<MainTabbar> make(std::shared_ptr<Vornic::AnyStore> store);

    std::weak_ptr<UIKit::UIViewController> oldVC;
    std::shared_ptr<Vornic::AnyStore> store;
    std::function<void()> didNavigateToHome;

    std::shared_ptr<UIKit::UIViewController> profileViewController();
    std::shared_ptr<UIKit::UIViewController> homeViewController();
    std::shared_ptr<UIKit::UIViewController> posesViewController();

    // The image names of the tabs (in tab order) while `selected` is selected,
    // and the selected image of each tab.
    static std::array<std::string, 3> imageNames(Tab selected);
    static std::string selectedImageName(Tab tab);

    void setSelectedViewController(const std::shared_ptr<UIKit::UIViewController>& controller) override;
    void didSelect(UIKit::UITabBarController&, const std::shared_ptr<UIKit::UIViewController>& controller) override;
    std::shared_ptr<Foundation::NSObject> animationControllerForTransition(
        UIKit::UITabBarController&, const std::shared_ptr<UIKit::UIViewController>& from,
        const std::shared_ptr<UIKit::UIViewController>& to) override;

    std::string routeId() const override { return ::routeId(Screen::mainTabbar); }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    // The tab of a controller of this bar, none for another.
    std::optional<Tab> tabOf(const std::shared_ptr<UIKit::UIViewController>& controller) const;
    // Refreshes the images of the tab items for the selected tab.
    void refreshTabItems();
    // The names of the image and the selected image each tab item shows, in tab order.
    const std::array<std::pair<std::string, std::string>, 3>& itemImageNames() const { return itemImageNames_; }

private:
    MainTabbar() = default;
    std::shared_ptr<UIKit::UIViewController> build(const TabBuilder& builder, Tab tab);

    std::shared_ptr<UIKit::UIViewController> profile_, home_, poses_;
    std::array<std::pair<std::string, std::string>, 3> itemImageNames_;
};

std::string_view toString(MainTabbar::Tab tab);


// Stands in for a tab whose screens are not part of this build: a scrollable
// page that names the tab.
class PlaceholderTabVC final : public UIKit::UIViewController {
public:
    explicit PlaceholderTabVC(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

protected:
    std::shared_ptr<UIKit::UIView> loadView() override;

private:
    std::string name_;
};

// The placeholder's page: a scroll view that scrolls back to the top.
class PlaceholderTabView final : public UIKit::UIScrollView, public TopScrollable {
public:
    void scrollToTop(bool animated) override;
};
