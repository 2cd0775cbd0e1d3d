/*
 * Builds the controllers of the poses screens: the tab from a fresh PosesListLS, the detail from
 * the state carried in its navigation context.
 */
#include "App/UI/Poses/PosesRoutes.hpp"

#include "App/Logic/Shell/RouteContext.hpp"

namespace PosesRoutes {

std::shared_ptr<PosesListVC> makePosesList(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<PosesListVC>(std::move(store), PosesListLS{}, true);
}

std::shared_ptr<UIKit::UIViewController> makePoseDetail(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    // The cast comes first, so a wrong context stops here before a controller exists.
    const auto& state = RouteContext::as<PoseDetailLS>(context, Screen::poseDetail);
    auto controller = std::make_shared<PoseDetailVC>(std::move(store), state, false);
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

} // namespace PosesRoutes
