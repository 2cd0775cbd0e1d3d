#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Platform/UIKit/UIViewController.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

// What the app registers at launch for its navigation: the roots the root
// installer builds, the tab bar's tabs, the builders of the screens that the
// route tables present (ScreenBuilders) and the maker through which every
// routable screen reads its table from RouteTables.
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
// The tab screens: profile, home and poses.
void registerTabRoutes();

// The builder of every screen a route table presents, with the sheet hiders
// of the screens that slide out before they go; registering again replaces
// them.
void registerScreenBuilders();

// Every family's, once per process.
void registerAllRoutes();

} // namespace AppRoutes
