#pragma once

#include "App/UI/ClassSettings/CustomizeSettings/CustomizeSettingsVC.hpp"
#include "App/UI/ClassSettings/FreeClassPicker/FreeClassPickerVC.hpp"
#include "App/UI/ClassSettings/SettingsConfirmation/SettingsConfirmationVC.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <any>
#include <memory>
#include <utility>
#include <vector>

// The class settings family's screens for the app's route tables.
namespace ClassSettingsRoutes {

// Show "customizeSettings": a CustomizeSettingsLS context is required ("A
// context is required."); presented over the current context, not connected.
std::shared_ptr<ClassSettings::CustomizeSettingsVC> makeCustomizeSettings(const std::shared_ptr<Vornic::AnyStore>& store,
                                                                          const std::any& context);
// Show "freeClassPicker": nothing chosen, hidden, not connected, presented
// over the current context (no context needed).
std::shared_ptr<ClassSettings::FreeClassPickerVC> makeFreeClassPicker(const std::shared_ptr<Vornic::AnyStore>& store);
// Show "classSettingsConfirmation": a ClassSettingsConfirmationLS context is
// required; presented over the current context.
std::shared_ptr<ClassSettings::ClassSettingsConfirmationVC> makeClassSettingsConfirmation(
    const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context);
// Show "courseSettingsConfirmation": a CourseSettingsConfirmationLS context
// is required; presented over the current context.
std::shared_ptr<ClassSettings::CourseSettingsConfirmationVC> makeCourseSettingsConfirmation(
    const std::shared_ptr<Vornic::AnyStore>& store, const std::any& context);

} // namespace ClassSettingsRoutes
