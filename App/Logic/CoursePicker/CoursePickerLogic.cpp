/*
 * Moves the user between courses by pairing side effects, which sequence the work, with state
 * updaters, which edit the started courses and the current course id. Starting, resuming and
 * re-timing follow one path: an updater changes the state, the next class is generated, and the
 * picker is hidden last. Each step is waited for, and the first failure is returned with nothing
 * here undoing the earlier steps. ShowPickerConfirmation dispatches whatever action it was given,
 * either directly or from the coach popup.
 */
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/CoachMessages/CoachPopupLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Resources/Localizable.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/Sardel/Navigation.hpp"

namespace CoursePickerLogic {

namespace {

using LogicSupport::waitFor;
using Models::CourseData;

// Asks for a class with a modifier of 0 and no duration of its own. Callers dispatch their updater
// first, so the state already holds the chosen course and length.
tl::expected<void, Foundation::Error> generateNextClass(const Vornic::AnySideEffectContext& context) {
    return waitFor(context.dispatch(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt)));
}

} // namespace

tl::expected<void, Foundation::Error> GoToView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Show(std::string(routeID), false)));
}

tl::expected<void, Foundation::Error> HideView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Hide(std::string(routeID), false, {}, true)));
}

tl::expected<void, Foundation::Error> GoToDetailView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (courseToShow.kind == CardType::Kind::completedCourse) return {};
    return waitFor(context.dispatch(Sardel::Show(std::string(detailRouteID), true, courseToShow)));
}

tl::expected<void, Foundation::Error> ShowCardDetailView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(
        Sardel::Show(std::string(cardDetailRouteID), true, CardDetailContext{focus, level, actionButtonBottomInset})));
}

tl::expected<void, Foundation::Error> HideCardDetailView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Hide(std::string(cardDetailRouteID), true, {}, false)));
}

tl::expected<void, Foundation::Error> UserDidRequestBack::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Hide(std::string(detailRouteID), true, {}, false)));
}

tl::expected<void, Foundation::Error> ShowPickerConfirmation::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    const auto& courses = *state->userData.courses;
    const auto& focusTable = state->mivell.remoteContents().resources.focuses;
    const auto current = courses.currentCourseFocusId ? focusTable.find(*courses.currentCourseFocusId) : focusTable.end();
    // No current course, or one the content no longer has: nothing to leave,
    // so the choice is confirmed at once.
    if (current == focusTable.end()) return waitFor(context.dispatch(confirmDispatchable));
    // The entry may be read only after the end check above. Picking the current focus again leaves
    // no course behind, so no question is asked.
    if (current->first == newFocus.id) return waitFor(context.dispatch(confirmDispatchable));
    const auto* course = courses.currentStartedCourse();
    // The current focus may have no started run, and a finished run has nothing left to abandon;
    // the coach asks only about an unfinished one.
    if (!course || course->isFinished()) return waitFor(context.dispatch(confirmDispatchable));

    const std::string& currentName = current->second.appDefined.name;
    CoachPopupLogic::Context popup;
    popup.message = Localizable::coachPopupCurrentFocusMessage(currentName);
    popup.confirmText = Localizable::coachPopupStartNew(newFocus.appDefined.name);
    popup.cancelText = Localizable::coachPopupKeepDoing(currentName);
    popup.isDismissibleOnOutsideTap = true;
    // The closures run when the user answers, which can be after this side effect has returned, so
    // they hold copies of the store context and the action; captured references would dangle.
    Vornic::AnySideEffectContext store = context;
    auto confirm = confirmDispatchable;
    popup.didConfirmClosure = [store, confirm] { store.dispatch(confirm); };
    popup.didCancelClosure = [store] { store.dispatch(CoachPopupLogic::HidePopup()); };
    // Waits for the popup's navigation, not for the answer, so success here does not mean that the
    // choice was confirmed.
    return waitFor(context.dispatch(CoachPopupLogic::GoToPopup(std::move(popup))));
}

tl::expected<void, Foundation::Error> StartNewCourse::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (auto started = waitFor(context.dispatch(UpdateStartedCourseIfNeeded(newFocusID, newDuration))); !started)
        return started;
    if (auto next = generateNextClass(context); !next) return next;
    // Starting a course resets the coach's wording counters; ResumeCourse leaves them where they
    // are.
    if (auto reset = waitFor(context.dispatch(CoachMessageLogic::ResetCounters())); !reset) return reset;
    return waitFor(context.dispatch(HideView()));
}

tl::expected<void, Foundation::Error> ResumeCourse::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (auto resumed = waitFor(context.dispatch(UpdateDuration(focusID, duration))); !resumed) return resumed;
    if (auto next = generateNextClass(context); !next) return next;
    return waitFor(context.dispatch(HideView()));
}

tl::expected<void, Foundation::Error> UpdateCurrentCourseDuration::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    if (auto updated = waitFor(context.dispatch(UpdateClassDuration(newDuration))); !updated) return updated;
    if (auto next = generateNextClass(context); !next) return next;
    return waitFor(context.dispatch(HideView()));
}

void UpdateStartedCourseIfNeeded::updateState(AppState& state) const {
    auto& courses = state.userData.courses.mutate();
    auto& started = courses.startedCourses.wrappedValue;
    if (auto found = started.find(newFocusID); found != started.end() && !found->second.isFinished()) {
        // A second tap on the same start: the unfinished run goes on.
        courses.currentCourseFocusId = newFocusID;
        return;
    }
    // Numbers the run after the completed ones: a focus completed twice gets 3, one never
    // completed gets 1.
    std::int64_t times = 0;
    if (auto done = courses.completedCourses.wrappedValue.find(newFocusID); done != courses.completedCourses.wrappedValue.end())
        times = done->second.times;
    // A finished run may still be stored under this id; insert_or_assign replaces it, where a
    // plain insert would keep the old one.
    started.insert_or_assign(newFocusID, CourseData::StartedCourse{newFocusID, 0, times + 1, newDuration, {}, std::nullopt});
    courses.currentCourseFocusId = newFocusID;
}

void UpdateDuration::updateState(AppState& state) const {
    // The picker offers resuming only for a course it shows as started.
    if (!state.userData.courses->startedCourses.wrappedValue.contains(focusID))
        Runtime::fatalErrorWithLocation("This should never happen as we are trying to resume a course that doesn't exist");
    auto& courses = state.userData.courses.mutate();
    auto& course = courses.startedCourses.wrappedValue.at(focusID);
    // Compared before the assignment below, which would make the two equal and keep a next class
    // made for the old length. Resuming with the same length keeps the next class.
    if (course.classDuration != duration) ClassLogic::removeNextClass(course);
    course.classDuration = duration;
    courses.currentCourseFocusId = focusID;
}

void UpdateClassDuration::updateState(AppState& state) const {
    const auto* current = state.userData.courses->currentStartedCourse();
    // Leaves before mutate(), so the next class survives when the length would not change.
    if (!current || current->classDuration == newDuration) return;
    auto& courses = state.userData.courses.mutate();
    // `current` is read-only, so the course is looked up again in the mutable value. This relies
    // on a non-null current course having its id set and stored in startedCourses.
    auto& course = courses.startedCourses.wrappedValue.at(*courses.currentCourseFocusId);
    course.classDuration = newDuration;
    ClassLogic::removeNextClass(course);
}

} // namespace CoursePickerLogic
