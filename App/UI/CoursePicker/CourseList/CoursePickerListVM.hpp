#pragma once

#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Shared/CoursePickerCard/CoursePickerCard.hpp"

#include <optional>
#include <vector>

namespace CoursePicker {

using CardType = CoursePickerCardVM::CardType;

// The card kinds as the course picker's actions carry them, and back.
CoursePickerLogic::CardType toLogicCard(const CardType& card);
CardType fromLogicCard(const CoursePickerLogic::CardType& card);

// The wording of courses that the remote settings choose (courses without them).
Backend::Settings::CourseUIName courseUiName(const AppState& state);

struct CourseListLS {
    bool shouldUIBeVisible = false;
};

struct CoursePickerListVM {
    bool shouldUIBeVisible = false;
    // The current course first, then the other started courses, then the
    // courses to start, then one card per level of each completed course.
    std::vector<CardType> courses;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;

    // None without a state, a current course id or any focus. A current course
    // that cannot be shown (its focus gone from the content, or its run lost)
    // leaves the list without its first card.
    static std::optional<CoursePickerListVM> make(const AppState* state, const CourseListLS& localState);
    friend bool operator==(const CoursePickerListVM&, const CoursePickerListVM&) = default;
};

} // namespace CoursePicker
