#include "App/UI/Player/PlayerRoutes.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <string>

namespace PlayerRoutes {

std::shared_ptr<Player::LiveVC> makeLiveVC(const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context) {
    const auto* live = std::any_cast<LiveLogic::LiveViewContext>(&context);
    if (!live)
        Runtime::fatalErrorWithLocation("A LiveViewContext is required");
    auto controller = std::make_shared<Player::LiveVC>(store, Player::LiveVC::localStateFor(*live), false);
    controller->modalTransitionStyle = UIKit::UIModalTransitionStyle::crossDissolve;
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

} // namespace PlayerRoutes
