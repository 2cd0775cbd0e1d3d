#include "App/UI/ClassDetails/ClassDetailsRoutes.hpp"

#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"
#include "App/UI/Player/PlayerRoutes.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <string>

namespace ClassDetailsRoutes {

std::shared_ptr<ClassDetailsVC> makeClassDetails(std::shared_ptr<Vornic::AnyStore> store, const std::any& context) {
    const auto* type = std::any_cast<UIState::ClassDetailState::ClassType>(&context);
    if (!type)
        Runtime::fatalErrorWithLocation("This navigation requires a class type");
    auto controller = std::make_shared<ClassDetailsVC>(std::move(store), ClassDetailsLS{*type}, false);
    controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
    return controller;
}

} // namespace ClassDetailsRoutes
