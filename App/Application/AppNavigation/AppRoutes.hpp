#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

// What the app registers at launch for its navigation: the builders of the
// roots the root installer builds and of the screens that the route tables
// present (both in ScreenBuilders, the roots as Form::root), the tab bar's
// tabs, and the maker through which every routable screen reads its table
// from RouteTables.
namespace AppRoutes {

// The shell's roots: "appSetup", "mainTabbar".
void registerShellRoutes();
// The onboarding's roots: "onboarding" (the welcome screen) and
// "onboardingChat" (the chat at the step its context holds; another context
// builds nothing, and the installer stops on it).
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
