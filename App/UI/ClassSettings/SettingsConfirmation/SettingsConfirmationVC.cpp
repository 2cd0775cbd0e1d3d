/*
 * Picks the loader that replaces the class confirmation card; the shared controller calls this
 * before it dispatches the answer.
 */
#include "App/UI/ClassSettings/SettingsConfirmation/SettingsConfirmationVC.hpp"

namespace ClassSettings {

void ClassSettingsConfirmationVC::showLoader(ClassSettingsConfirmationLS& state,
                                             CourseSettingsLogic::ConfirmationAnswer answer) {
    // Every answer but updateClass falls to the currentCourse loader.
    state.currentLoader = answer == CourseSettingsLogic::ConfirmationAnswer::updateClass
                              ? FakeLoaderVM::LoaderType::nextClass
                              : FakeLoaderVM::LoaderType::currentCourse;
}

} // namespace ClassSettings
