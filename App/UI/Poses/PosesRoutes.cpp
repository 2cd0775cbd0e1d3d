#include "App/UI/Poses/PosesRoutes.hpp"

namespace PosesRoutes {

std::shared_ptr<PosesListVC> makePosesList(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<PosesListVC>(std::move(store), PosesListLS{}, true);
}

std::shared_ptr<UIKit::UIViewController> makePoseDetail(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    const auto& state = Sardel::contextAs<PoseDetailLS>(context, "The pose detail needs a pose detail context");
    auto controller = std::make_shared<PoseDetailVC>(std::move(store), state, true);
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

Sardel::RouteTable posesListRoutes(std::shared_ptr<Vornic::AnyStore> store) {
    return Sardel::RouteTable{
        {Sardel::NavigationRequest::show(std::string(poseDetail)),
         Sardel::NavigationInstruction::present([store](const std::any& context) { return makePoseDetail(store, context); })},
        {Sardel::NavigationRequest::hide(std::string(reviewFlow)), Sardel::NavigationInstruction::dismiss()},
    };
}

Sardel::RouteTable poseDetailRoutes() {
    return Sardel::RouteTable{{Sardel::NavigationRequest::hide(std::string(poseDetail)), Sardel::NavigationInstruction::dismiss()}};
}

} // namespace PosesRoutes
