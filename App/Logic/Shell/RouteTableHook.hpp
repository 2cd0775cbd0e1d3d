#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <functional>
#include <memory>

// Where a screen's controller finds the app's route table for its route id:
// the app's navigation sets the maker once at launch, and a routable screen
// answers its routeTable() with
//     return RouteTableHook::tableFor(Screen::<its id>, *this, anyStore());
namespace RouteTableHook {

using TableMaker =
    std::function<Sardel::RouteTable(Screen handler, UIKit::UIViewController& screen, const std::shared_ptr<Vornic::AnyStore>&)>;

// The maker the app installs; empty until then.
TableMaker& maker();

// The table of `screen` for `handler`; empty while no maker is installed.
Sardel::RouteTable tableFor(Screen handler, UIKit::UIViewController& screen, const std::shared_ptr<Vornic::AnyStore>& store);

} // namespace RouteTableHook
