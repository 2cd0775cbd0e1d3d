/*
 * Turns the app state into the ordered cards of the course list, and converts cards to and from
 * the form the actions carry. The list is built in four passes: the current course, the other
 * started runs, the courses to start and the completed levels. The passes depend on each other:
 * the id kept by the first is skipped by the next two, and those two split the remaining focuses
 * by the same progress limit, so that a focus lands in one of them and not in both.
 */
#include "App/UI/CoursePicker/CourseList/CoursePickerListVM.hpp"

#include <algorithm>

namespace CoursePicker {

namespace {

using Kind = CoursePickerLogic::CardType::Kind;

// The cast comes before the division, since dividing integers would give 0 for a course partly
// done. A progress equal to classesPerCourse gives 1, and a larger one is capped at 1.
CGFloat fractionDone(std::int64_t progress) {
    return std::min<CGFloat>(1, static_cast<CGFloat>(progress) / Models::CourseData::classesPerCourse);
}

} // namespace

CoursePickerLogic::CardType toLogicCard(const CardType& card) {
    return std::visit(
        [](const auto& kind) -> CoursePickerLogic::CardType {
            using T = std::decay_t<decltype(kind)>;
            // These defaults describe a plain course. A new kind of card without a branch below
            // would be sent as a plain course with progress 0, with no compile error.
            Kind logicKind = Kind::course;
            double progress = 0;
            if constexpr (std::is_same_v<T, CoursePickerCardVM::ActiveCourse>) {
                logicKind = Kind::activeCourse;
                progress = kind.progressPercentage;
            } else if constexpr (std::is_same_v<T, CoursePickerCardVM::StartedCourse>) {
                logicKind = Kind::startedCourse;
                progress = kind.progressPercentage;
            } else if constexpr (std::is_same_v<T, CoursePickerCardVM::CompletedCourse>) {
                logicKind = Kind::completedCourse;
            }
            return {logicKind, kind.focus, kind.level, progress};
        },
        card);
}

// Reverses toLogicCard. Completed and plain cards have no progress field, so dropping it loses
// nothing: toLogicCard wrote 0 for them.
CardType fromLogicCard(const CoursePickerLogic::CardType& card) {
    const auto progress = static_cast<CGFloat>(card.progress);
    switch (card.kind) {
    case Kind::activeCourse: return CoursePickerCardVM::ActiveCourse{card.focus, card.level, progress};
    case Kind::startedCourse: return CoursePickerCardVM::StartedCourse{card.focus, card.level, progress};
    case Kind::completedCourse: return CoursePickerCardVM::CompletedCourse{card.focus, card.level};
    case Kind::course: break;
    }
    return CoursePickerCardVM::Course{card.focus, card.level};
}

Backend::Settings::CourseUIName courseUiName(const AppState& state) {
    const auto& settings = state.mivell.remoteConfiguration().remoteConfiguration;
    return settings ? settings->courseUIName() : Backend::Settings::CourseUIName::course;
}

std::optional<CoursePickerListVM> CoursePickerListVM::make(const AppState* state, const CourseListLS& localState) {
    if (!state) return std::nullopt;
    const Models::CourseData& courses = *state->userData.courses;
    const auto& focuses = state->mivell.remoteContents().resources.focuses;
    // Must come before the lookup below, which dereferences the optional id.
    if (!courses.currentCourseFocusId || focuses.empty()) return std::nullopt;
    const auto currentFocus = focuses.find(*courses.currentCourseFocusId);
    const auto* current = courses.currentStartedCourse();

    CoursePickerListVM model;
    model.shouldUIBeVisible = localState.shouldUIBeVisible;
    model.courseUiName = CoursePicker::courseUiName(*state);
    // A current course whose focus the content no longer has (or whose run
    // is lost) has no card: the list still offers every other course, so
    // that the user can go on with one of them.
    std::optional<Models::ContentID> currentId;
    if (currentFocus != focuses.end() && current) {
        currentId = currentFocus->first;
        // A finished run offers the next level: after level 2 the first card is a course to start
        // at level 3.
        if (current->isFinished())
            model.courses.push_back(CoursePickerCardVM::Course{currentFocus->second, current->level + 1});
        else
            model.courses.push_back(CoursePickerCardVM::ActiveCourse{currentFocus->second, current->level,
                                                                     fractionDone(current->progress)});
    }

    const auto& started = courses.startedCourses.wrappedValue;
    for (const auto& [id, course] : started) {
        // A run at 13 is still listed here; one at 14 is left to the next pass. When currentId is
        // empty, no id equals it and nothing is skipped on its account.
        if (id == currentId || course.progress > 13) continue;
        const auto focus = focuses.find(id);
        if (focus == focuses.end()) continue;
        model.courses.push_back(
            CoursePickerCardVM::StartedCourse{focus->second, course.level, fractionDone(course.progress)});
    }

    const auto& completed = courses.completedCourses.wrappedValue;
    for (const auto& [id, focus] : focuses) {
        if (id == currentId) continue;
        // The exact opposite of the test above. Change the limit in one place alone and a focus
        // would show up twice or vanish from both passes.
        if (const auto run = started.find(id); run != started.end() && run->second.progress <= 13) continue;
        const auto done = completed.find(id);
        // The level is one above the times completed: 1 for a course with no record, 3 for one
        // completed twice.
        model.courses.push_back(
            CoursePickerCardVM::Course{focus, (done == completed.end() ? 0 : done->second.times) + 1});
    }

    // The current course is not skipped here, so its earlier levels are listed as well. A record
    // with 3 times gives cards for levels 1, 2 and 3.
    for (const auto& [id, record] : completed) {
        if (record.times < 1) continue;
        const auto focus = focuses.find(record.focusId);
        if (focus == focuses.end()) continue;
        for (std::int64_t level = 1; level <= record.times; ++level)
            model.courses.push_back(CoursePickerCardVM::CompletedCourse{focus->second, level});
    }
    return model;
}

} // namespace CoursePicker
