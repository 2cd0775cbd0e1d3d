#include "App/Application/AppNavigation/AppRoutes.hpp"

#include "App/Logic/Shell/Screen.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "App/UI/Shell/Placeholder/PlaceholderRootVC.hpp"

#include <mutex>

namespace AppRoutes {

std::map<std::string, RootBuilder>& roots() {
    static std::map<std::string, RootBuilder> table;
    return table;
}

void registerShellRoutes() {
    roots()[routeId(Screen::appSetup)] = [](const std::shared_ptr<Vornic::AnyStore>& store, const std::any&) {
        return std::make_shared<AppSetupVC>(store, AppSetupLS{}, true);
    };
    roots()[routeId(Screen::mainTabbar)] = [](const std::shared_ptr<Vornic::AnyStore>& store, const std::any&) {
        return MainTabbar::make(store);
    };
}

void registerOnboardingRoutes() {
    for (Screen screen : {Screen::onboarding, Screen::onboardingChat}) {
        roots()[routeId(screen)] = [screen](const std::shared_ptr<Vornic::AnyStore>&, const std::any&) {
            return std::make_shared<PlaceholderRootVC>(routeId(screen));
        };
    }
}

void registerTabRoutes() {
    // Every tab shows its placeholder until its family's screens are built.
    MainTabbar::registeredTabs() = {};
}

void registerAllRoutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerShellRoutes();
        registerOnboardingRoutes();
        registerTabRoutes();
    });
}

} // namespace AppRoutes
