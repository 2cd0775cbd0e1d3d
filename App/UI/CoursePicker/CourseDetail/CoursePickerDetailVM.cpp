#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailVM.hpp"

#include "Platform/Lingrel/Lingrel.hpp"

namespace CoursePicker {

using Models::ClassDuration;

Models::ClassDuration CoursePickerDetailVM::displayedDuration() const {
    return selectedDuration.value_or(courseDuration.value_or(ClassDuration::m30));
}

bool CoursePickerDetailVM::isActionEnabled() const {
    if (!std::holds_alternative<CoursePickerCardVM::ActiveCourse>(currentCourse)) return true;
    return selectedDuration && selectedDuration != courseDuration;
}

std::string CoursePickerDetailVM::actionTitle() const {
    const bool challenge = courseUiName == Backend::Settings::CourseUIName::challenge;
    if (std::holds_alternative<CoursePickerCardVM::Course>(currentCourse))
        return challenge ? Lingrel::Localized("course_picker.detail.action_title_start_challenge", "Start Challenge")
                         : Lingrel::Localized("course_picker.detail.action_title_start_course", "Start Course");
    if (std::holds_alternative<CoursePickerCardVM::ActiveCourse>(currentCourse))
        return challenge ? Lingrel::Localized("course_picker.detail.action_title_update_challenge", "Update Challenge")
                         : Lingrel::Localized("course_settings.update_course", "Update Course");
    if (std::holds_alternative<CoursePickerCardVM::StartedCourse>(currentCourse))
        return challenge ? Lingrel::Localized("course_picker.detail.action_title_resume_challenge", "Resume Challenge")
                         : Lingrel::Localized("course_picker.detail.action_title_resume_course", "Resume Course");
    return "";
}

std::string CoursePickerDetailVM::durationDescription() const {
    switch (displayedDuration()) {
    case ClassDuration::m15:
        return Lingrel::Localized("course_picker.detail.15_minutes_description",
                                  "We recommend this duration if you are short on time but you still want to focus on "
                                  "your mental and physical health.");
    case ClassDuration::m60:
        return Lingrel::Localized("course_picker.detail.60_minutes_description",
                                  "This is the right one for you if you want the full zave experience or you're more "
                                  "advanced.");
    case ClassDuration::m30: break;
    }
    return Lingrel::Localized("course_picker.detail.30_minutes_description",
                              "The perfect fit if you're a beginner or you simply don't have enough time for longer "
                              "classes.");
}

std::optional<CoursePickerDetailVM> CoursePickerDetailVM::make(const AppState* state,
                                                               const CoursePickerDetailLS& localState) {
    if (!state || !localState.currentCourse) return std::nullopt;
    CoursePickerDetailVM model;
    model.currentCourse = *localState.currentCourse;
    const auto focusId = CoursePickerCardVM{model.currentCourse}.focus().id;
    const auto& started = state->userData.courses->startedCourses.wrappedValue;
    if (const auto run = started.find(focusId); run != started.end()) {
        model.courseDuration = run->second.classDuration;
        model.selectedDuration = localState.selectedDuration;
    } else {
        model.selectedDuration = localState.selectedDuration
                                     ? localState.selectedDuration
                                     : state->userData.onboarding.classDuration.value_or(ClassDuration::m30);
    }
    model.shouldUIBeVisible = localState.shouldUIBeVisible;
    model.courseUiName = CoursePicker::courseUiName(*state);
    return model;
}

} // namespace CoursePicker
