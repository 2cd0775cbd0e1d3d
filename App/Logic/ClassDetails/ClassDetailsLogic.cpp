/*
 * Turns requests to open or close a class into navigation. Course, daily and free classes all end
 * in ShowView, which stores the class type and then shows the screen; a free class is generated on
 * the way. A missing daily class, focus or skeleton, or a failed generation, ends with a
 * successful result, so callers cannot tell from it that no screen was shown.
 */
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"

#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/CoursePicker/CoursePickerLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Runtime/Log.hpp"

namespace ClassDetailsLogic {

using LogicSupport::waitFor;

tl::expected<void, Foundation::Error> GoToCourseClass::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // A course whose focus the content no longer has cannot go on: the user
    // picks another one instead.
    const auto state = LogicSupport::appState(context);
    // Without a started course this test does not hold and the class screen is shown as well; only
    // a course whose focus is gone leads to the picker.
    if (const auto* course = state->userData.courses->currentStartedCourse();
        course && !state->mivell.remoteContents().resources.focuses.contains(course->focusId))
        return waitFor(context.dispatch(CoursePickerLogic::GoToView()));
    return waitFor(context.dispatch(ShowView(ClassType::course())));
}

tl::expected<void, Foundation::Error> GoToDailyClass::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    const auto& daily = state->userData.courses->dailyClass;
    if (!daily) return {};
    // The result is not waited for, so a failure in ShowView does not reach the caller.
    context.dispatch(ShowView(ClassType::daily(daily->zaveClass)));
    return {};
}

tl::expected<void, Foundation::Error> GoToFreeClass::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const auto state = LogicSupport::appState(context);
    if (!state->mivell.remoteContents().resources.focuses.contains(focusId)) return {};
    const LogicDependencies& deps = logicDependencies(context);
    // The generator's own tables decide: content that changed after they were
    // filled must not make a class the generator cannot build.
    if (!deps.classGenerator->isInitialized() || !deps.classGenerator->content()->focuses.contains(focusId)) return {};
    auto skeleton = ClassLogic::randomSkeleton(*deps.classGenerator, focusId, duration, deps.random);
    if (!skeleton) return {};
    auto generated =
        deps.classGenerator->generateClass(*skeleton, difficultyModifier, {}, state->userData.userLevel, 0);
    if (!generated) {
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "classGeneration",
                            "No free class was generated: " + generated.error().description());
        return {};
    }
    return waitFor(context.dispatch(ShowView(ClassType::free(std::move(*generated)))));
}

tl::expected<void, Foundation::Error> GoToFreeClassCreator::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Show(std::string(freeClassPickerRouteID), false)));
}

tl::expected<void, Foundation::Error> ShowView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The type has to be in the state before the screen appears: the feedback actions read the
    // class from currentClassType, not from the context passed to the route. If storing fails,
    // nothing is shown.
    if (auto stored = waitFor(context.dispatch(SetCurrentClassType(classType))); !stored) return stored;
    return waitFor(context.dispatch(Sardel::Show(std::string(routeID), true, classType)));
}

tl::expected<void, Foundation::Error> HideView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The review trigger follows only a hide that succeeded; a failed one is returned and ends the
    // action here.
    if (auto hidden = waitFor(context.dispatch(Sardel::Hide(std::string(routeID), true, {}, false))); !hidden)
        return hidden;
    return waitFor(context.dispatch(ReviewTrigger::ProcessTrigger(Mivell::Models::Review::TriggerType::soft, std::nullopt)));
}

} // namespace ClassDetailsLogic
