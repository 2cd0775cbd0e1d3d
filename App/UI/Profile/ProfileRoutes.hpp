#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The profile family's screens for the app's tab bar and route tables.
namespace ProfileRoutes {

using RouteEntry = std::pair<Sardel::NavigationRequest, Sardel::NavigationInstruction>;

// The profile tab, made once by the tab bar, connected to the store.
std::shared_ptr<UIKit::UIViewController> makeProfile(std::shared_ptr<Vornic::AnyStore> store);

} // namespace ProfileRoutes
