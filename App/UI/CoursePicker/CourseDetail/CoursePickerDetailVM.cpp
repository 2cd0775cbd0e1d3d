/*
 * Builds the detail sheet's model from the app state and the sheet's local state, then derives the
 * button title, the description, the displayed length and the button's enabled state from it. make
 * settles how the two duration fields are filled for started and unstarted courses, and the member
 * functions read only the model, so callers get consistent answers.
 */
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailVM.hpp"

#include "App/Resources/Localizable.hpp"

namespace CoursePicker {

using Models::ClassDuration;

Models::ClassDuration CoursePickerDetailVM::displayedDuration() const {
    return selectedDuration.value_or(courseDuration.value_or(ClassDuration::m30));
}

bool CoursePickerDetailVM::isActionEnabled() const {
    if (!std::holds_alternative<CoursePickerCardVM::ActiveCourse>(currentCourse)) return true;
    // For a 30-minute run, picking 15 enables the button; picking 30 or nothing leaves it
    // disabled. An absent courseDuration compares unequal to a picked length.
    return selectedDuration && selectedDuration != courseDuration;
}

std::string CoursePickerDetailVM::actionTitle() const {
    const bool challenge = courseUiName == Backend::Settings::CourseUIName::challenge;
    if (std::holds_alternative<CoursePickerCardVM::Course>(currentCourse))
        return challenge ? Localizable::CoursePicker::Detail::actionTitleStartChallenge()
                         : Localizable::CoursePicker::Detail::actionTitleStartCourse();
    if (std::holds_alternative<CoursePickerCardVM::ActiveCourse>(currentCourse))
        return challenge ? Localizable::CoursePicker::Detail::actionTitleUpdateChallenge()
                         : Localizable::CourseSettings::updateCourse();
    if (std::holds_alternative<CoursePickerCardVM::StartedCourse>(currentCourse))
        return challenge ? Localizable::CoursePicker::Detail::actionTitleResumeChallenge()
                         : Localizable::CoursePicker::Detail::actionTitleResumeCourse();
    return "";
}

std::string CoursePickerDetailVM::durationDescription() const {
    switch (displayedDuration()) {
    case ClassDuration::m15:
        return Localizable::CoursePicker::Detail::n15MinutesDescription();
    case ClassDuration::m60:
        return Localizable::CoursePicker::Detail::n60MinutesDescription();
    // Leaves the switch for the shared return below, which also catches a value outside the three
    // cases.
    case ClassDuration::m30: break;
    }
    return Localizable::CoursePicker::Detail::n30MinutesDescription();
}

std::optional<CoursePickerDetailVM> CoursePickerDetailVM::make(const AppState* state,
                                                               const CoursePickerDetailLS& localState) {
    // Without a chosen card there is no model, and the view's update and layoutSubviews return
    // early.
    if (!state || !localState.currentCourse) return std::nullopt;
    CoursePickerDetailVM model;
    model.currentCourse = *localState.currentCourse;
    const auto focusId = CoursePickerCardVM{model.currentCourse}.focus().id;
    const auto& started = state->userData.courses->startedCourses.wrappedValue;
    // A started course keeps the local pick as it is, even when empty. displayedDuration then
    // falls back to the run's own length, and isActionEnabled can tell an untouched sheet from a
    // re-timed one.
    if (const auto run = started.find(focusId); run != started.end()) {
        model.courseDuration = run->second.classDuration;
        model.selectedDuration = localState.selectedDuration;
    } else {
        // An unstarted course has no length of its own, so the selection is filled here: the local
        // pick first, then the onboarding choice, then 30. With 15 from onboarding and no tap, the
        // sheet shows 15.
        model.selectedDuration = localState.selectedDuration
                                     ? localState.selectedDuration
                                     : state->userData.onboarding.classDuration.value_or(ClassDuration::m30);
    }
    model.shouldUIBeVisible = localState.shouldUIBeVisible;
    model.courseUiName = CoursePicker::courseUiName(*state);
    return model;
}

} // namespace CoursePicker
