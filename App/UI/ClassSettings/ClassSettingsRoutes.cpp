/*
 * Builds the settings family's four screens, each with its starting local state and unconnected.
 * Three take that state from the route's context, and the class picker starts from a default one.
 */
#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"

#include "App/Logic/Shell/RouteContext.hpp"

#include <string>

namespace ClassSettingsRoutes {

std::shared_ptr<ClassSettings::CustomizeSettingsVC> makeCustomizeSettings(const std::shared_ptr<Vornic::AnyStore>& store,
                                                                          const std::any& context) {
    // The context must hold exactly this type, as std::any does not convert between types.
    // CustomizeSettingsLS is an alias of the settings logic's own context type, so what the logic
    // passes fits.
    const auto& local = RouteContext::as<ClassSettings::CustomizeSettingsLS>(context, Screen::customizeSettings);
    return std::make_shared<ClassSettings::CustomizeSettingsVC>(store, local, false);
}

std::shared_ptr<ClassSettings::FreeClassPickerVC> makeFreeClassPicker(const std::shared_ptr<Vornic::AnyStore>& store) {
    return std::make_shared<ClassSettings::FreeClassPickerVC>(store, ClassSettings::FreeClassPickerLocalState{}, false);
}

std::shared_ptr<ClassSettings::ClassSettingsConfirmationVC> makeClassSettingsConfirmation(
    const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context) {
    const auto& local =
        RouteContext::as<ClassSettings::ClassSettingsConfirmationLS>(context, Screen::classSettingsConfirmation);
    return std::make_shared<ClassSettings::ClassSettingsConfirmationVC>(store, local, false);
}

std::shared_ptr<ClassSettings::CourseSettingsConfirmationVC> makeCourseSettingsConfirmation(
    const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context) {
    // The type and the screen name the same destination and have to be changed together.
    const auto& local =
        RouteContext::as<ClassSettings::CourseSettingsConfirmationLS>(context, Screen::courseSettingsConfirmation);
    return std::make_shared<ClassSettings::CourseSettingsConfirmationVC>(store, local, false);
}

} // namespace ClassSettingsRoutes
