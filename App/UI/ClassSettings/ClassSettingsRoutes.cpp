#include "App/UI/ClassSettings/ClassSettingsRoutes.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <string>

namespace ClassSettingsRoutes {

std::shared_ptr<ClassSettings::CustomizeSettingsVC> makeCustomizeSettings(const std::shared_ptr<Vornic::AnyStore>& store,
                                                                          const std::any& context) {
    const auto* local = std::any_cast<ClassSettings::CustomizeSettingsLS>(&context);
    if (!local) Runtime::fatalErrorWithLocation("A context is required");
    return std::make_shared<ClassSettings::CustomizeSettingsVC>(store, *local, false);
}

std::shared_ptr<ClassSettings::FreeClassPickerVC> makeFreeClassPicker(const std::shared_ptr<Vornic::AnyStore>& store) {
    return std::make_shared<ClassSettings::FreeClassPickerVC>(store, ClassSettings::FreeClassPickerLocalState{}, false);
}

std::shared_ptr<ClassSettings::ClassSettingsConfirmationVC> makeClassSettingsConfirmation(
    const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context) {
    const auto* local = std::any_cast<ClassSettings::ClassSettingsConfirmationLS>(&context);
    if (!local) Runtime::fatalErrorWithLocation("this navigation requires a ClassSettingsConfirmationLS context");
    return std::make_shared<ClassSettings::ClassSettingsConfirmationVC>(store, *local, false);
}

std::shared_ptr<ClassSettings::CourseSettingsConfirmationVC> makeCourseSettingsConfirmation(
    const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context) {
    const auto* local = std::any_cast<ClassSettings::CourseSettingsConfirmationLS>(&context);
    if (!local)
        Runtime::fatalErrorWithLocation("this navigation requires a CourseSettingsConfirmationLS context");
    return std::make_shared<ClassSettings::CourseSettingsConfirmationVC>(store, *local, false);
}

} // namespace ClassSettingsRoutes
