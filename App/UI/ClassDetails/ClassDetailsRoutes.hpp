#pragma once

#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVC.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <any>
#include <memory>
#include <string_view>

// The class details for the app's route tables.
namespace ClassDetailsRoutes {

// The class details for a "classDetails" context (a class type), over the full
// screen, not connected until it appears. Any other context stops the program
// with "This navigation requires a class type.".
std::shared_ptr<ClassDetailsVC> makeClassDetails(std::shared_ptr<Vornic::AnyStore> store, const std::any& context);

} // namespace ClassDetailsRoutes
