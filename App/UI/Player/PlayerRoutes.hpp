#pragma once

#include "App/UI/Player/Live/LiveVC.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <any>
#include <functional>
#include <memory>

// The class player's routes, for the app's route tables.
namespace PlayerRoutes {

// The class screen for a "live" context: over the full screen with a cross
// dissolve, not connected until it appears. A missing context, or one of
// another type, stops the program with "A LiveViewContext is required.".
std::shared_ptr<Player::LiveVC> makeLiveVC(const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context);

} // namespace PlayerRoutes
