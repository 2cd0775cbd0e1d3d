#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Platform/UIKit/UIViewController.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

class MainTabbar;

// Where each screen family adds its routes: the roots the root installer
// builds, the tab bar's tabs and route table. Each family has one function
// that registers its own; registerAllRoutes calls them in order.
namespace AppRoutes {

// Builds the root controller of a route from the store and the navigation
// context; none: the context is not the one the root needs.
using RootBuilder =
    std::function<std::shared_ptr<UIKit::UIViewController>(const std::shared_ptr<Vornic::AnyStore>&, const std::any&)>;

// The roots by route id.
std::map<std::string, RootBuilder>& roots();

// The shell's own: "appSetup", "mainTabbar".
void registerShellRoutes();
// The onboarding's roots: "onboarding" (the welcome screen) and
// "onboardingChat" (the chat at the step its context holds).
void registerOnboardingRoutes();
// The tab screens (home, poses; the profile tab keeps its placeholder) and
// the tab bar's routes (the class screen, the coach's biography).
void registerTabRoutes();

// The builders of the screens that exist so far ("live", "poseDetail",
// "meetOndessa"); registering again replaces them. The other screens'
// families add theirs here, one line per route.
void registerScreenBuilders();

// The tab bar's table (the class screen, the coach's biography, and every
// other route once its builder is registered).
Sardel::RouteTable tabbarRouteTable(MainTabbar& bar);

// Every family's, once per process.
void registerAllRoutes();

} // namespace AppRoutes
