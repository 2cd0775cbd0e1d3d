#pragma once

#include "App/Models/Focus.hpp"
#include "App/Models/Level.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <optional>
#include <string_view>

// The state updaters that set and move the user level.
namespace UserLevelLogic {

// The level and the multiplier are kept within these bounds, so that they stay
// finite numbers whose floor fits an integer.
inline constexpr double maximumUserLevel = 1e6;
inline constexpr double maximumCumulativeMultiplier = 1e6;

inline constexpr std::string_view onboardingNotCompletedMessage =
    "This action can be invoked only when the onboarding is fully completed";

// Weight of a repeated feedback.
double repeatFactor(Models::ClassFeedback feedback);
// Weight of a class's length.
double durationFactor(Models::ClassDuration duration);
// The starting level for the onboarding's experience answer and studio-class answer.
double startingLevel(Models::UserLevel level, bool classAttended);

// The user data after the feedback on a class of the given length, of a
// course whose progression multiplier is given.
void updateAfterFeedback(Models::UserData& userData, Models::ClassFeedback feedback, double progressionMultiplier,
                         Models::ClassDuration classDuration);
// The level moved by `modifier`, at least 1.0; a modifier that is not a finite
// number changes nothing.
void modifyUserLevel(Models::UserData& userData, double modifier);

// Sets the starting level from the onboarding answers; dispatched only once
// the onboarding is passed with both answers given (otherwise the program stops).
struct InitializeUserLevel : Vornic::StateUpdater<AppState> {
    void updateState(AppState& state) const override;
};

struct UpdateAfterFeedback : Vornic::StateUpdater<AppState> {
    UpdateAfterFeedback(Models::ClassFeedback f, Models::Focus fc, Models::ClassDuration d)
        : feedback(f), focus(std::move(fc)), classDuration(d) {}
    Models::ClassFeedback feedback;
    Models::Focus focus;
    Models::ClassDuration classDuration;
    void updateState(AppState& state) const override {
        updateAfterFeedback(state.userData, feedback, focus.progressionMultiplier, classDuration);
    }
};

struct ModifyUserLevel : Vornic::StateUpdater<AppState> {
    explicit ModifyUserLevel(double m) : modifier(m) {}
    double modifier;
    void updateState(AppState& state) const override { modifyUserLevel(state.userData, modifier); }
};

} // namespace UserLevelLogic
