#include "App/Application/AppStaffActions.hpp"

void DebugCompleteCourse::updateState(AppState& state) const {
    const auto& current = state.userData.courses->currentCourseFocusId;
    if (!current) return;
    const Models::ContentID id = *current;
    if (!state.userData.courses->startedCourses.wrappedValue.contains(id)) return;
    auto& courses = state.userData.courses.mutate();
    courses.startedCourses.wrappedValue.at(id).progress = Models::CourseData::classesPerCourse;
    auto& completed = courses.completedCourses.wrappedValue;
    if (auto found = completed.find(id); found != completed.end()) {
        found->second.lastCompletionDate = now;
        found->second.times += 1;
    } else {
        completed.insert_or_assign(id, Models::CourseData::CompletedCourses{id, 1, now});
    }
}
