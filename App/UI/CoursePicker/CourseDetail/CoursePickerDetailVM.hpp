#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/CoursePicker/CourseList/CoursePickerListVM.hpp"

#include <optional>
#include <string>

namespace CoursePicker {

struct CoursePickerDetailLS {
    // The length picked here, none until a length button is tapped.
    std::optional<Models::ClassDuration> selectedDuration;
    std::optional<CardType> currentCourse;
    bool shouldUIBeVisible = true;
};

struct CoursePickerDetailVM {
    CardType currentCourse;
    // The started run's own length; none for a course never started.
    std::optional<Models::ClassDuration> courseDuration;
    std::optional<Models::ClassDuration> selectedDuration;
    bool shouldUIBeVisible = true;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;

    // The selection, else the course's own length, else 30 minutes.
    Models::ClassDuration displayedDuration() const;
    // Only re-timing the current course needs another length than its own.
    bool isActionEnabled() const;
    std::string actionTitle() const;
    std::string durationDescription() const;

    static std::optional<CoursePickerDetailVM> make(const AppState* state, const CoursePickerDetailLS& localState);
    friend bool operator==(const CoursePickerDetailVM&, const CoursePickerDetailVM&) = default;
};

} // namespace CoursePicker
