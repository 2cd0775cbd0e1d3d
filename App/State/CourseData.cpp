/*
 * Finds the user's current course and its next class, and lists the names under which the course
 * types are coded. The lookups return pointers into the data itself, with null for no result, so a
 * pointer must not be used after its table or class list has changed.
 */
#include "App/State/CourseData.hpp"

namespace Models {

const ZaveClass* CourseData::StartedCourse::nextClass() const {
    // progress is a signed number used as an index, so both ends are checked. With 5 classes
    // generated, progress 4 gives the last one and 5 gives null, although isFinished is still
    // false until 14.
    if (progress < 0 || progress >= static_cast<std::int64_t>(classes.size())) return nullptr;
    return &classes[static_cast<std::size_t>(progress)];
}

const CourseData::StartedCourse* CourseData::currentStartedCourse() const {
    // Null covers two cases: no course is current, or the current id has no entry in the table.
    if (!currentCourseFocusId) return nullptr;
    const auto& table = startedCourses.wrappedValue;
    const auto found = table.find(*currentCourseFocusId);
    return found == table.end() ? nullptr : &found->second;
}

const Foundation::CodingKeys<CourseData::StartedCourse>& CourseData::StartedCourse::codingKeys() {
    // Built once on the first call. Each entry ties a coded name to a member; changing the text
    // would no longer match data stored under the old name, while renaming the member does not
    // affect it.
    static const Foundation::CodingKeys<StartedCourse> keys{
        {"focusId", &StartedCourse::focusId},
        {"progress", &StartedCourse::progress},
        {"level", &StartedCourse::level},
        {"classDuration", &StartedCourse::classDuration},
        {"classes", &StartedCourse::classes},
        {"lastClassDate", &StartedCourse::lastClassDate},
    };
    return keys;
}

const Foundation::CodingKeys<CourseData::CompletedCourses>& CourseData::CompletedCourses::codingKeys() {
    static const Foundation::CodingKeys<CompletedCourses> keys{
        {"focusId", &CompletedCourses::focusId},
        {"times", &CompletedCourses::times},
        {"lastCompletionDate", &CompletedCourses::lastCompletionDate},
    };
    return keys;
}

const Foundation::CodingKeys<CourseData::DailyClassState>& CourseData::DailyClassState::codingKeys() {
    static const Foundation::CodingKeys<DailyClassState> keys{
        {"isCompleted", &DailyClassState::isCompleted},
        {"zaveClass", &DailyClassState::zaveClass},
    };
    return keys;
}

const Foundation::CodingKeys<CourseData>& CourseData::codingKeys() {
    static const Foundation::CodingKeys<CourseData> keys{
        {"currentCourseFocusId", &CourseData::currentCourseFocusId},
        {"completedCourses", &CourseData::completedCourses},
        {"startedCourses", &CourseData::startedCourses},
        {"dailyClass", &CourseData::dailyClass},
        {"freeClassCoverImage", &CourseData::freeClassCoverImage},
    };
    return keys;
}

} // namespace Models
