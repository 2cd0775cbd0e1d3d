/*
 * Leads the user through the feedback after a class and records the outcome. Each step shows the
 * same route again with a copy of the context that differs in its step, while the answers
 * themselves are kept in the app state. CompleteClassFeedback then reads them back, lets
 * ConfirmFeedback update the user data, and runs the follow-up actions one after another, stopping
 * at the first that fails. How the class was quit decides which questions are asked and what is
 * counted.
 */
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <cmath>
#include <limits>

namespace ClassFeedbackLogic {

namespace {

using LogicSupport::waitFor;
using Models::CourseData;

// Whole seconds toward zero; a value that is not a finite number of seconds
// counts as 0, a huge one as the largest count.
std::int64_t wholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return 0;
    // The largest int64 rounds up to 2^63 as a double, so >= catches every value that the cast
    // below could not hold.
    if (seconds >= static_cast<double>(std::numeric_limits<std::int64_t>::max()))
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::trunc(seconds));
}

// The progress of the course the class of `classType` belongs to; -1 when
// there is no such started course.
std::int64_t playedCourseProgress(const AppState& state, const UIState::ClassDetailState::ClassType& classType) {
    // The -1 keeps a missing course apart from a started one with progress 0;
    // CompleteClassFeedback relies on that difference.
    const auto focusId = classType.courseFocusId(state);
    if (!focusId) return -1;
    const auto& table = state.userData.courses->startedCourses.wrappedValue;
    const auto found = table.find(*focusId);
    return found == table.end() ? -1 : found->second.progress;
}

} // namespace

tl::expected<void, Foundation::Error> GoToClassFeedback::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The reset must succeed before the first question appears, because both answer actions do
    // nothing while an emoji is selected.
    if (auto reset = waitFor(context.dispatch(ResetClassFeedback())); !reset) return reset;
    Context first{Context::Step::firstQuestion, sequenceId, timeLeft, maxTimeReached, classQuitType, isResumed};
    return waitFor(context.dispatch(Sardel::Show(std::string(routeID), true, std::move(first))));
}

tl::expected<void, Foundation::Error> SelectClassFeedback::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (LogicSupport::appState(context)->uiState.classFeedback.selectedEmoji) return {};
    if (auto set = waitFor(context.dispatch(SetClassFeedback(feedback))); !set) return set;
    Context next = feedbackContext;
    // An unfinished class skips the second question, so its feedback completes without an emoji.
    next.step = feedbackContext.classQuitType == LiveLogic::ClassQuitType::unfinished ? Context::Step::complete
                                                                                       : Context::Step::secondQuestion;
    return waitFor(context.dispatch(MoveToClassFeedbackStep(std::move(next))));
}

tl::expected<void, Foundation::Error> ConfirmEmoji::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The first emoji counts: a repeated tap neither replaces it nor moves the screen on again.
    if (LogicSupport::appState(context)->uiState.classFeedback.selectedEmoji) return {};
    if (auto set = waitFor(context.dispatch(SetEmoji(emoji))); !set) return set;
    Context next = feedbackContext;
    next.step = Context::Step::complete;
    return waitFor(context.dispatch(MoveToClassFeedbackStep(std::move(next))));
}

tl::expected<void, Foundation::Error> MoveToClassFeedbackStep::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Show(std::string(routeID), true, classFeedbackContext)));
}

tl::expected<void, Foundation::Error> DismissView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Hide(std::string(routeID), true, {}, true)));
}

tl::expected<void, Foundation::Error> CompleteClassFeedback::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto before = LogicSupport::appState(context);
    const auto feedback = before->uiState.classFeedback.selectedFeedback;
    if (!feedback) return {};
    const auto& classType = before->uiState.classDetail.currentClassType;
    if (!classType) return {};
    const auto played = classType->zaveClass(*before);
    if (!played) return {};
    const auto& focusTable = before->mivell.remoteContents().resources.focuses;
    const auto focus = focusTable.find(played->focusId);
    if (focus == focusTable.end()) return {};
    const Models::Focus focusRecord = focus->second.appDefined;
    const auto playedType = *classType;
    // Must be read before ConfirmFeedback is dispatched, since that raises the progress by one.
    // The comparison at the end needs both values.
    const std::int64_t progressBefore = playedCourseProgress(*before, playedType);

    const LogicDependencies& deps = logicDependencies(context);
    if (auto confirmed = waitFor(context.dispatch(ConfirmFeedback(feedbackContext, deps.clock.time()))); !confirmed)
        return confirmed;
    // For a class to be finished later, the restorable state stays in place and neither the user
    // level nor the next course class is touched.
    if (*feedback == Models::ClassFeedback::finishLater) return {};
    if (auto cleared = waitFor(context.dispatch(LiveLogic::ClearRestorableClassState())); !cleared) return cleared;
    if (auto level = waitFor(context.dispatch(UserLevelLogic::UpdateAfterFeedback(*feedback, focusRecord, played->duration)));
        !level)
        return level;
    if (auto next = waitFor(context.dispatch(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt))); !next)
        return next;
    // An unfinished class gets this far, so its restorable state is cleared and the level is
    // updated, but it triggers no review and completes no course.
    if (feedbackContext.classQuitType == LiveLogic::ClassQuitType::unfinished) return {};
    context.dispatch(ReviewTrigger::ProcessTrigger(Mivell::Models::Review::TriggerType::hard, 10.0));

    // Only the confirmation that brought the course to its end counts it.
    const std::int64_t progressAfter = playedCourseProgress(*LogicSupport::appState(context), playedType);
    // True only for the step from below classesPerCourse to that number or more. A course already
    // at its end fails the second test, and a class outside a started course fails the first with
    // -1. The tracking function is optional and therefore tested before it is called.
    if (progressBefore >= 0 && progressBefore < CourseData::classesPerCourse &&
        progressAfter >= CourseData::classesPerCourse && deps.trackCourseCompleted)
        context.dispatch(deps.trackCourseCompleted());
    return {};
}

void ConfirmFeedback::updateState(AppState& state) const {
    if (feedbackContext.classQuitType == LiveLogic::ClassQuitType::unfinished) return;
    const auto& classType = state.uiState.classDetail.currentClassType;
    // The session is recorded before the class type is looked at, so it counts even when no class
    // type is stored.
    state.userData.profile.mutate().zaveSessions.push_back({now, wholeSeconds(feedbackContext.maxTimeReached)});
    if (!classType) return;
    using ClassType = UIState::ClassDetailState::ClassType;
    if (const auto* daily = std::get_if<ClassType::Daily>(&classType->value)) {
        const auto& stored = state.userData.courses->dailyClass;
        // The stored daily class may have been replaced since this one was opened; it is marked
        // completed only if it is still equal to the class that was played.
        if (stored && stored->zaveClass == *daily->zaveClass)
            state.userData.courses.mutate().dailyClass->isCompleted = true;
        return;
    }
    // A course class counts for the course it was played in, which is not
    // the current one when the class was resumed after a change of course.
    const auto focusId = classType->courseFocusId(state);
    // Checking through the read-only view first means that mutate() is called only when there is a
    // course to change, and that at() below finds its entry.
    if (!focusId || !state.userData.courses->startedCourses.wrappedValue.contains(*focusId)) return;
    auto& courses = state.userData.courses.mutate();
    auto& course = courses.startedCourses.wrappedValue.at(*focusId);
    course.progress += 1;
    course.lastClassDate = now;
    // Only the class that brings the course to its end completes it: one
    // played after that (resumed from before the course ended) does not
    // complete it again.
    if (course.progress != CourseData::classesPerCourse) return;
    // The first completion adds an entry with a count of 1; finishing the same focus again raises
    // it to 2 and moves the date forward instead of adding a second entry.
    auto& completed = courses.completedCourses.wrappedValue;
    if (auto found = completed.find(course.focusId); found != completed.end()) {
        found->second.times += 1;
        found->second.lastCompletionDate = now;
    } else {
        completed.emplace(course.focusId, CourseData::CompletedCourses{course.focusId, 1, now});
    }
}

} // namespace ClassFeedbackLogic
