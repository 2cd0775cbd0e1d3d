#pragma once

#include "App/UI/Home/HomeVC.hpp"

#include <memory>
#include <string_view>

// The home family's screen for the app's route tables.
namespace HomeRoutes {

inline constexpr std::string_view home = "home";

// The home tab, made once by the tab bar: not shown yet and not connected.
std::shared_ptr<HomeVC> makeHome(std::shared_ptr<Vornic::AnyStore> store);

} // namespace HomeRoutes
