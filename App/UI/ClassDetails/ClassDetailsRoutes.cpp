/*
 * Builds the details controller from a navigation context, which must hold a class type.
 */
#include "App/UI/ClassDetails/ClassDetailsRoutes.hpp"

#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/Player/PlayerRoutes.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "App/Logic/Shell/RouteContext.hpp"

#include <string>

namespace ClassDetailsRoutes {

std::shared_ptr<ClassDetailsVC> makeClassDetails(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    const auto& type = RouteContext::as<UIState::ClassDetailState::ClassType>(context, Screen::classDetails);
    auto controller = std::make_shared<ClassDetailsVC>(std::move(store), ClassDetailsLS{type}, false);
    // Presented this way, the screen underneath stays in the view hierarchy instead of being
    // removed once the presentation ends.
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

} // namespace ClassDetailsRoutes
