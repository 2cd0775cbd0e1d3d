#include "App/Application/AppNavigation/AppRoutes.hpp"

#include "App/Application/AppNavigation/RouteTables.hpp"
#include "App/Application/AppNavigation/ScreenBuilders.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/UI/Home/HomeRoutes.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/UI/Player/PlayerRoutes.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVC.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"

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
    // A confirmed coach choice is tracked.
    Onboarding::OnboardingPickCoachVC::trackCoachSelected() = [] {
        return std::make_shared<const OnboardingMetrics::TrackCoachSelected>();
    };
    roots()[routeId(Screen::onboarding)] = [](const std::shared_ptr<Vornic::AnyStore>& store, const std::any&) {
        return Onboarding::makeOnboardingRoot(store);
    };
    // The chat at the step of the context; another context builds nothing, and
    // the installer stops on it.
    roots()[routeId(Screen::onboardingChat)] =
        [](const std::shared_ptr<Vornic::AnyStore>& store,
           const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
        const auto* step = std::any_cast<Onboarding::Step>(&context);
        if (!step) return nullptr;
        auto chat = std::make_shared<Onboarding::OnboardingChatVC>(store, Onboarding::OnboardingChatLocalState{}, false);
        auto local = chat->localState();
        local.state = *step;
        chat->setLocalState(std::move(local));
        return chat;
    };
}

void registerScreenBuilders() {
    using ScreenBuilders::Request;
    ScreenBuilders::setTyped<LiveLogic::LiveViewContext>(
        Screen::live, [](const Request& request, const LiveLogic::LiveViewContext&) -> std::shared_ptr<UIKit::UIViewController> {
            return PlayerRoutes::makeLiveVC(request.store, request.context);
        });
    ScreenBuilders::setTyped<PoseDetailLS>(Screen::poseDetail, [](const Request& request, const PoseDetailLS&) {
        return PosesRoutes::makePoseDetail(request.store, request.context);
    });
    ScreenBuilders::set(Screen::meetOndessa, [](const Request& request) {
        const auto instruction = Onboarding::showMeetOndessaInstruction(request.store);
        return std::get<Sardel::NavigationInstruction::Present>(instruction.kind).builder(request.context);
    });
}

Sardel::RouteTable tabbarRouteTable(MainTabbar& bar) {
    return RouteTables::table(Screen::mainTabbar, bar, bar.store);
}

void registerTabRoutes() {
    // The profile tab has no screen of its own yet: the tab bar shows its
    // placeholder and logs it.
    MainTabbar::registeredTabs() = {
        {},
        [](std::shared_ptr<Vornic::AnyStore> store) -> std::shared_ptr<UIKit::UIViewController> {
            return HomeRoutes::makeHome(std::move(store));
        },
        [](std::shared_ptr<Vornic::AnyStore> store) -> std::shared_ptr<UIKit::UIViewController> {
            return PosesRoutes::makePosesList(std::move(store));
        },
    };
    MainTabbar::registeredRouteTable() = tabbarRouteTable;
}

void registerAllRoutes() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerScreenBuilders();
        registerShellRoutes();
        registerOnboardingRoutes();
        registerTabRoutes();
    });
    // Every routable screen reads its table from here.
    RouteTableHook::maker() = RouteTables::table;
}

} // namespace AppRoutes
