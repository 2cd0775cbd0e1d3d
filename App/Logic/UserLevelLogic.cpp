/*
 * Computes the user level: a start value from the onboarding answers, then moves after class
 * feedback or by a plain modifier. Both kinds of move first bring the stored level into bounds and
 * bound the result again, so a bad stored value is repaired on the next finite move.
 */
#include "App/Logic/UserLevelLogic.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <algorithm>
#include <cmath>

namespace UserLevelLogic {

namespace {
// A level at least 1.0 and at most the maximum; not-a-number keeps `fallback`.
double boundedLevel(double level, double fallback) {
    // std::clamp would hand not-a-number straight back, since its comparisons are all false;
    // infinities need no such test and end at a bound.
    if (std::isnan(level)) return fallback;
    return std::clamp(level, Models::UserData::minimumUserLevel, maximumUserLevel);
}
} // namespace

double repeatFactor(Models::ClassFeedback feedback) {
    switch (feedback) {
    case Models::ClassFeedback::easy: return 1.1;
    case Models::ClassFeedback::ok: return 1.0;
    case Models::ClassFeedback::hard: return 1.2;
    case Models::ClassFeedback::finishLater: return 0.0;
    }
    return 1.0;
}

double durationFactor(Models::ClassDuration duration) {
    switch (duration) {
    case Models::ClassDuration::m15: return 0.25;
    case Models::ClassDuration::m30: return 0.5;
    case Models::ClassDuration::m60: return 1.0;
    }
    return 1.0;
}

double startingLevel(Models::UserLevel level, bool classAttended) {
    switch (level) {
    case Models::UserLevel::beginner: return classAttended ? 1.4 : 1.0;
    case Models::UserLevel::intermediate: return classAttended ? 2.4 : 2.0;
    case Models::UserLevel::advanced: return classAttended ? 3.0 : 3.4;
    }
    return 1.0;
}

void updateAfterFeedback(Models::UserData& userData, Models::ClassFeedback feedback, double progressionMultiplier,
                         Models::ClassDuration classDuration) {
    // Must run before lastClassFeedback is overwritten below. A repeat compounds: easy three times
    // in a row gives 1.0, 1.1, then about 1.21, and a different answer starts again at 1.0.
    // Repeating finishLater gives 0, which lasts until another answer comes.
    double multiplier = feedback == userData.lastClassFeedback ? userData.cumulativeMultiplier * repeatFactor(feedback) : 1.0;
    if (!std::isfinite(multiplier) || multiplier < 0) multiplier = 1.0;
    userData.cumulativeMultiplier = std::min(multiplier, maximumCumulativeMultiplier);
    userData.lastClassFeedback = feedback;

    const double level = boundedLevel(userData.userLevel, Models::UserData::minimumUserLevel);
    // With a multiplier of 1.1, a 30-minute class (0.5) and a progression multiplier of 1.0, the
    // level moves by 0.55 of its step.
    const double change = userData.cumulativeMultiplier * Models::userLevelStep(feedback, level) *
                          durationFactor(classDuration) * progressionMultiplier;
    // A course whose multiplier is not a finite number does not move the level.
    userData.userLevel = std::isfinite(change) ? boundedLevel(level + change, level) : level;
}

void modifyUserLevel(Models::UserData& userData, double modifier) {
    if (!std::isfinite(modifier)) return;
    const double level = boundedLevel(userData.userLevel, Models::UserData::minimumUserLevel);
    // A level of 1.2 with a modifier of -0.5 would be 0.7 and is raised to 1.0.
    userData.userLevel = boundedLevel(level + modifier, level);
}

void InitializeUserLevel::updateState(AppState& state) const {
    const auto& onboarding = state.userData.onboarding;
    // All three are checked before the optionals are dereferenced below.
    if (!onboarding.level || !onboarding.classAttended || !onboarding.passed)
        Runtime::fatalErrorWithLocation(onboardingNotCompletedMessage, "App/Logic/UserLevelLogic", 53);
    state.userData.userLevel = startingLevel(*onboarding.level, *onboarding.classAttended);
}

} // namespace UserLevelLogic
