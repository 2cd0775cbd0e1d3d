#pragma once

#include "App/UI/Poses/PoseDetail/PoseDetailVC.hpp"
#include "App/UI/Poses/PosesList/PosesListVC.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <any>
#include <memory>
#include <string_view>

// The poses family's screens for the app's route tables.
namespace PosesRoutes {

// The poses tab, made once by the tab bar and connected to the store: its
// search and filters live as long as it does.
std::shared_ptr<PosesListVC> makePosesList(std::shared_ptr<Vornic::AnyStore> store);

// The pose detail for a navigation context, over the full screen. A context
// that is not a pose detail's stops the program.
std::shared_ptr<UIKit::UIViewController> makePoseDetail(std::shared_ptr<Vornic::AnyStore> store, const std::any& context);

} // namespace PosesRoutes
