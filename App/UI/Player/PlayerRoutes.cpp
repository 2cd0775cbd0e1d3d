/*
 * Builds the live class screen from a type-erased route context and sets how it is presented.
 */
#include "App/UI/Player/PlayerRoutes.hpp"

#include "App/Logic/Shell/RouteContext.hpp"

#include <string>

namespace PlayerRoutes {

std::shared_ptr<Player::LiveVC> makeLiveVC(const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context) {
    // Comes first, so a wrong context stops here before a controller is made from it.
    const auto& live = RouteContext::as<LiveLogic::LiveViewContext>(context, Screen::live);
    auto controller = std::make_shared<Player::LiveVC>(store, Player::LiveVC::localStateFor(live), false);
    controller->modalTransitionStyle = UIKit::UIModalTransitionStyle::crossDissolve;
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

} // namespace PlayerRoutes
