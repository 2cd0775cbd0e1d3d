/*
 * Turns a chosen difficulty and duration into either a lasting change to the current course or a
 * change to its next class. AnswerConfirmation picks the branch: UpdateCourseAndUserLevel modifies
 * the user level and the course's duration, while UpdateCurrentClass passes both values to the
 * generation of the next class. Both drop the class already generated before asking for another,
 * so that the old choice does not linger. The other side effects show and hide the customize
 * screen and the two confirmations.
 */
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/Logic/UserLevelLogic.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <algorithm>

namespace CourseSettingsLogic {

namespace {

using LogicSupport::waitFor;

// Checks through the read-only view first, so mutate() is not called without a current course. The
// pointer leads into `state` and is meant for use within the same update.
Models::CourseData::StartedCourse* currentCourse(AppState& state) {
    if (!state.userData.courses->currentStartedCourse()) return nullptr;
    auto& courses = state.userData.courses.mutate();
    return &courses.startedCourses.wrappedValue.at(*courses.currentCourseFocusId);
}

// A reader in the dependencies takes precedence over the navigator. With neither, the list is
// empty, so DismissConfirmation hides nothing and succeeds.
std::vector<std::string> routesOnScreen(const Vornic::AnySideEffectContext& context) {
    if (const auto& read = logicDependencies(context).currentRoutableIdentifiers) return read();
    if (auto provider = std::dynamic_pointer_cast<Sardel::NavigationProvider>(context.anyDependencies()))
        if (auto navigator = provider->navigator()) return navigator->currentRoutableIdentifiers();
    return {};
}

} // namespace

double userLevelModifier(Models::DifficultyType difficulty) {
    // Indexed by a raw value that must lie in 1 to 5: 1 gives -0.5, 3 gives 0 and 4 gives 0.25.
    static constexpr double modifiers[] = {-0.5, -0.25, 0.0, 0.25, 0.5};
    return modifiers[Models::rawValue(difficulty) - 1];
}

tl::expected<void, Foundation::Error> GoToCustomizeSettings::sideEffect(const Vornic::AnySideEffectContext& context) const {
    CustomizeSettingsContext screen{false, Models::DifficultyType::normal, std::nullopt, settingsType};
    return waitFor(context.dispatch(Sardel::Show(std::string(customizeRouteID), false, screen)));
}

tl::expected<void, Foundation::Error> DismissCustomizeSettings::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Hide(std::string(customizeRouteID), false, {}, false)));
}

tl::expected<void, Foundation::Error> GoToConfirmation::sideEffect(const Vornic::AnySideEffectContext& context) const {
    if (settingsType == SettingsType::courseSettings)
        return waitFor(context.dispatch(Sardel::Show(std::string(courseConfirmationRouteID), false,
                                                     CourseSettingsConfirmationContext{false, false, difficultyType, duration})));
    return waitFor(context.dispatch(Sardel::Show(std::string(classConfirmationRouteID), false,
                                                 ClassSettingsConfirmationContext{false, std::nullopt, difficultyType, duration})));
}

tl::expected<void, Foundation::Error> DismissConfirmation::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // Read once before either hide, so that only confirmations on screen get a Hide. If both are,
    // a failure on the first leaves the second in place.
    const auto routes = routesOnScreen(context);
    auto shown = [&](std::string_view id) { return std::find(routes.begin(), routes.end(), id) != routes.end(); };
    if (shown(courseConfirmationRouteID))
        if (auto hidden = waitFor(context.dispatch(Sardel::Hide(std::string(courseConfirmationRouteID), false, {}, false)));
            !hidden)
            return hidden;
    if (shown(classConfirmationRouteID))
        return waitFor(context.dispatch(Sardel::Hide(std::string(classConfirmationRouteID), false, {}, false)));
    return {};
}

tl::expected<void, Foundation::Error> AnswerConfirmation::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const double modifier = userLevelModifier(difficultyType);
    tl::expected<void, Foundation::Error> applied =
        answer == ConfirmationAnswer::updateCourse
            ? waitFor(context.dispatch(UpdateCourseAndUserLevel(modifier, duration, settingsType)))
            : waitFor(context.dispatch(UpdateCurrentClass(modifier, duration)));
    if (!applied) return applied;
    // The delayed closure outlives this call, hence the copy. Success is returned without waiting
    // for the hide, whose result is dropped; a failed update returns above, before any hide is
    // scheduled.
    Vornic::AnySideEffectContext store = context;
    logicDependencies(context).globalScheduler->schedule(Dispatch::DispatchTimeInterval::seconds(2), [store] {
        store.dispatch(Sardel::Hide(std::string(customizeRouteID), false, {}, false));
    });
    return {};
}

tl::expected<void, Foundation::Error> UpdateCourseAndUserLevel::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    if (auto level = waitFor(context.dispatch(UserLevelLogic::ModifyUserLevel(userLevelModifier))); !level) return level;
    if (auto updated = waitFor(context.dispatch(UpdateStartedCourseDuration(duration))); !updated) return updated;
    // The modifier already went to ModifyUserLevel, so generation gets 0 instead of the same
    // modifier a second time.
    return waitFor(context.dispatch(ClassLogic::GenerateCourseClassIfNeeded(0, std::nullopt)));
}

tl::expected<void, Foundation::Error> UpdateCurrentClass::sideEffect(const Vornic::AnySideEffectContext& context) const {
    double base = 0;
    // Must run before the removal, which drops the class holding the earlier modifier. Adjustments
    // add up: a next class at 0.25 adjusted by another 0.25 is requested with 0.5. Without a next
    // class the base stays 0.
    if (const auto* course = LogicSupport::appState(context)->userData.courses->currentStartedCourse())
        if (const auto* next = course->nextClass()) base = next->userLevelModifier;
    if (auto removed = waitFor(context.dispatch(RemoveAlreadyGeneratedClass())); !removed) return removed;
    return waitFor(context.dispatch(ClassLogic::GenerateCourseClassIfNeeded(base + userLevelModifier, duration)));
}

void UpdateStartedCourseDuration::updateState(AppState& state) const {
    if (auto* course = currentCourse(state)) {
        course->classDuration = duration;
        // Dropped even when the duration stays the same, because the user level may just have
        // changed.
        ClassLogic::removeNextClass(*course);
    }
}

void RemoveAlreadyGeneratedClass::updateState(AppState& state) const {
    if (auto* course = currentCourse(state)) ClassLogic::removeNextClass(*course);
}

} // namespace CourseSettingsLogic
