#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <string_view>

// Opens and closes the class-details screen for a course, daily or free class.
namespace ClassDetailsLogic {

inline constexpr std::string_view routeID = toString(Screen::classDetails);
inline constexpr std::string_view freeClassPickerRouteID = toString(Screen::freeClassPicker);

using ClassType = UIState::ClassDetailState::ClassType;

struct GoToCourseClass final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Shows the daily class, when one is stored (without waiting for the screen).
struct GoToDailyClass final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Generates a free class of this focus, length and difficulty and shows it;
// nothing when the content has no such class.
struct GoToFreeClass final : Vornic::ReturningSideEffect<void> {
    GoToFreeClass(ClassGenerator::DifficultyModifier difficultyModifier, Models::ContentID focusId,
                  Models::ClassDuration duration)
        : difficultyModifier(difficultyModifier), focusId(std::move(focusId)), duration(duration) {}
    ClassGenerator::DifficultyModifier difficultyModifier;
    Models::ContentID focusId;
    Models::ClassDuration duration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct GoToFreeClassCreator final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Stores the class type, then shows the screen with it as context.
struct ShowView final : Vornic::ReturningSideEffect<void> {
    explicit ShowView(ClassType classType) : classType(std::move(classType)) {}
    ClassType classType;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Hides the screen, then passes a soft review trigger.
struct HideView final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct SetCurrentClassType final : Vornic::StateUpdater<AppState> {
    explicit SetCurrentClassType(ClassType classType) : classType(std::move(classType)) {}
    ClassType classType;
    void updateState(AppState& state) const override { state.uiState.classDetail.currentClassType = classType; }
};

} // namespace ClassDetailsLogic
