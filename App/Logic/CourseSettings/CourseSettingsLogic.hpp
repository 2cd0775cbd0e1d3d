/*
 * Declares the route names, screen contexts and actions for changing class length and difficulty.
 * The types describe a flow from a settings screen, to a confirmation about the chosen difficulty
 * and length, to an answer that targets either the course or one class. SettingsType travels
 * through the side effects, except UpdateCurrentClass, so a later step can still tell which
 * settings screen began the flow. Side effects report failure through tl::expected; the two state
 * updaters edit AppState directly and have no way to report one.
 */
#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <optional>
#include <string_view>

// Changing the length and difficulty of the next class, or of the whole
// current course.
namespace CourseSettingsLogic {

// Evaluated at compile time, so toString has to stay constexpr and return a view of static
// storage; a view into a temporary string would not compile here.
inline constexpr std::string_view customizeRouteID = toString(Screen::customizeSettings);
inline constexpr std::string_view courseConfirmationRouteID = toString(Screen::courseSettingsConfirmation);
inline constexpr std::string_view classConfirmationRouteID = toString(Screen::classSettingsConfirmation);

enum class SettingsType { classSettings, courseSettings };
// Independent of SettingsType: AnswerConfirmation carries both, so updateClass can be the answer
// to a confirmation opened from the course settings.
enum class ConfirmationAnswer { updateCourse, updateClass };

// The user-level modifier of a difficulty: -0.5, -0.25, 0, +0.25, +0.5.
double userLevelModifier(Models::DifficultyType difficulty);

// What the screens these actions open start from.
struct CustomizeSettingsContext {
    bool shouldUIBeVisible = false;
    Models::DifficultyType selectedDifficultyModifierType = Models::DifficultyType::normal;
    // Empty means no length is selected, a case the confirmation contexts below cannot express
    // because their duration is a plain value.
    std::optional<Models::ClassDuration> selectedLength;
    SettingsType settingsType = SettingsType::classSettings;
};
struct ClassSettingsConfirmationContext {
    enum class LoaderType { nextClass, currentCourse };
    bool shouldUIBeVisible = false;
    // Empty means no loader. One optional value instead of two flags makes it impossible for both
    // loaders to be on at once.
    std::optional<LoaderType> currentLoader;
    Models::DifficultyType difficultyType = Models::DifficultyType::normal;
    // A context whose duration is never assigned reads as m30, not as missing, so whoever fills it
    // must set the real choice.
    Models::ClassDuration duration = Models::ClassDuration::m30;
};
struct CourseSettingsConfirmationContext {
    bool shouldUIBeVisible = false;
    bool shouldShowLoading = false;
    Models::DifficultyType difficultyType = Models::DifficultyType::normal;
    Models::ClassDuration duration = Models::ClassDuration::m30;
};

struct GoToCustomizeSettings final : Vornic::ReturningSideEffect<void> {
    // Explicit, so a bare SettingsType cannot turn into a navigation action by implicit
    // conversion.
    explicit GoToCustomizeSettings(SettingsType settingsType) : settingsType(settingsType) {}
    SettingsType settingsType;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct DismissCustomizeSettings final : Vornic::ReturningSideEffect<void> {
    explicit DismissCustomizeSettings(SettingsType settingsType) : settingsType(settingsType) {}
    SettingsType settingsType;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
// What a confirmation is about: the chosen difficulty and length, and which
// settings screen asked.
struct ConfirmationChoice {
    // Makes all three values required, since no default constructor remains, and gives the derived
    // actions a constructor to inherit.
    ConfirmationChoice(Models::DifficultyType difficultyType, Models::ClassDuration duration, SettingsType settingsType)
        : difficultyType(difficultyType), duration(duration), settingsType(settingsType) {}
    Models::DifficultyType difficultyType;
    Models::ClassDuration duration;
    SettingsType settingsType;
};
struct GoToConfirmation final : Vornic::ReturningSideEffect<void>, ConfirmationChoice {
    using ConfirmationChoice::ConfirmationChoice;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
// Hides the course confirmation, then the class confirmation, those on screen.
struct DismissConfirmation final : Vornic::ReturningSideEffect<void>, ConfirmationChoice {
    using ConfirmationChoice::ConfirmationChoice;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
// Applies the answer, then hides the customisation screen 2 seconds later.
struct AnswerConfirmation final : Vornic::ReturningSideEffect<void>, ConfirmationChoice {
    // Written out instead of inherited, because the inherited three-argument constructor would
    // leave `answer` uninitialised.
    AnswerConfirmation(Models::DifficultyType difficultyType, Models::ClassDuration duration, SettingsType settingsType,
                       ConfirmationAnswer answer)
        : ConfirmationChoice(difficultyType, duration, settingsType), answer(answer) {}
    ConfirmationAnswer answer;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
// The level moves, the course takes the length, its next class is made again.
struct UpdateCourseAndUserLevel final : Vornic::ReturningSideEffect<void> {
    // Takes the modifier as a number, not a DifficultyType, so the caller converts first. Nothing
    // here checks its range.
    UpdateCourseAndUserLevel(double userLevelModifier, Models::ClassDuration duration, SettingsType settingsType)
        : userLevelModifier(userLevelModifier), duration(duration), settingsType(settingsType) {}
    // A signed step such as -0.25 or +0.5, not a resulting level. Inside this struct the member
    // hides the free function of the same name, so calling that function here needs the namespace
    // in front.
    double userLevelModifier;
    Models::ClassDuration duration;
    SettingsType settingsType;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
// Only the next class is made again, easier or harder and of this length.
struct UpdateCurrentClass final : Vornic::ReturningSideEffect<void> {
    UpdateCurrentClass(double userLevelModifier, Models::ClassDuration duration)
        : userLevelModifier(userLevelModifier), duration(duration) {}
    double userLevelModifier;
    Models::ClassDuration duration;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct UpdateStartedCourseDuration final : Vornic::StateUpdater<AppState> {
    explicit UpdateStartedCourseDuration(Models::ClassDuration duration) : duration(duration) {}
    Models::ClassDuration duration;
    void updateState(AppState& state) const override;
};
// Carries no data, so what it changes can depend only on the state it is given.
struct RemoveAlreadyGeneratedClass final : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override;
};

} // namespace CourseSettingsLogic
