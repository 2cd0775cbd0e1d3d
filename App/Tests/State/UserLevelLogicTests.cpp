// The user level: the starting level from the onboarding, the change after a
// class's feedback and the shift of the course settings.
#include "App/Logic/UserLevelLogic.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Models::ClassDuration;
using Models::ClassFeedback;

namespace {

const double notANumber = std::nan("");
const double inf = std::numeric_limits<double>::infinity();

// The empty braces give the remaining fields their default values; the tests vary just the
// multiplier.
Models::Focus focusWith(double progressionMultiplier) {
    Models::Focus focus{};
    focus.name = "calm";
    focus.progressionMultiplier = progressionMultiplier;
    return focus;
}

// Sets the three values that a feedback update reads and then replaces: the level, the running
// multiplier and the previous feedback.
AppState stateWith(double level, double multiplier, ClassFeedback last) {
    AppState state;
    state.userData.userLevel = level;
    state.userData.cumulativeMultiplier = multiplier;
    state.userData.lastClassFeedback = last;
    return state;
}

} // namespace

// The step depends on the whole part of the level before the update, the class length, the
// course's progression and the running multiplier. Repeating a feedback scales the multiplier
// first, by 1.1 for easy and 1.2 for hard; a different feedback sets it back to 1. The second easy
// thus adds 0.0075 * 1.1 to 1.0075, giving 1.01575.
TEST(UserLevelLogic, LevelAfterFeedback) {
    struct Case {
        const char* what;
        double level, multiplier;
        // The first is the feedback stored before the update, the second the one just given.
        // Whether they are equal decides if the multiplier is scaled or reset.
        ClassFeedback last, feedback;
        ClassDuration duration;
        double progression;
        double expectedLevel, expectedMultiplier;
    };
    constexpr double maxLevel = UserLevelLogic::maximumUserLevel;
    constexpr double maxMultiplier = UserLevelLogic::maximumCumulativeMultiplier;
    // From 2.99 the step is still that of level 2, 0.03, and the larger step applies from 3.02 on.
    // The hard row takes 0.04 * 2 * 1.2 = 0.096 from 2.5. Finishing later twice brings the
    // multiplier to 0, and the next different feedback restores it to 1. A course multiplier that
    // isn't finite leaves the level alone; a stored multiplier that isn't finite counts as 1, and
    // a stored level that isn't a number starts again from 1.
    const std::initializer_list<Case> cases{
        {"first easy", 1.0, 1.0, ClassFeedback::ok, ClassFeedback::easy, ClassDuration::m30, 1, 1.0075, 1.0},
        {"second easy", 1.0075, 1.0, ClassFeedback::easy, ClassFeedback::easy, ClassDuration::m30, 1, 1.01575, 1.1},
        {"third easy", 1.01575, 1.1, ClassFeedback::easy, ClassFeedback::easy, ClassDuration::m30, 1, 1.024825, 1.21},
        {"hard at the floor", 1.0, 1.0, ClassFeedback::ok, ClassFeedback::hard, ClassDuration::m60, 1, 1.0, 1.0},
        {"crossing into floor 3", 2.99, 1.0, ClassFeedback::ok, ClassFeedback::easy, ClassDuration::m60, 1, 3.02, 1.0},
        {"step of floor 3", 3.02, 1.0, ClassFeedback::easy, ClassFeedback::easy, ClassDuration::m60, 1, 3.1025, 1.1},
        {"hard again on a faster course", 2.5, 1.0, ClassFeedback::hard, ClassFeedback::hard, ClassDuration::m60, 2, 2.404, 1.2},
        {"ok after ok", 1.5, 1.0, ClassFeedback::ok, ClassFeedback::ok, ClassDuration::m15, 1, 1.5025, 1.0},
        {"finish later after ok", 2.0, 1.21, ClassFeedback::ok, ClassFeedback::finishLater, ClassDuration::m60, 1, 2.0, 1.0},
        {"finish later twice", 2.0, 1.0, ClassFeedback::finishLater, ClassFeedback::finishLater, ClassDuration::m60, 1, 2.0, 0.0},
        {"other feedback after a zero multiplier", 2.0, 0.0, ClassFeedback::finishLater, ClassFeedback::easy, ClassDuration::m60, 1, 2.03, 1.0},
        {"multiplier at its bound stays there", 1.0, maxMultiplier, ClassFeedback::hard, ClassFeedback::hard, ClassDuration::m60, 1, 1.0, maxMultiplier},
        {"level at its bound stays there", maxLevel, maxMultiplier, ClassFeedback::easy, ClassFeedback::easy, ClassDuration::m60, 1, maxLevel, maxMultiplier},
        {"course multiplier not a number", 2.0, 1.0, ClassFeedback::ok, ClassFeedback::easy, ClassDuration::m60, notANumber, 2.0, 1.0},
        {"infinite course multiplier", 2.0, 1.0, ClassFeedback::ok, ClassFeedback::easy, ClassDuration::m60, inf, 2.0, 1.0},
        {"stored multiplier not a number", 2.0, notANumber, ClassFeedback::easy, ClassFeedback::easy, ClassDuration::m60, 1, 2.03, 1.0},
        {"stored multiplier infinite", 2.0, inf, ClassFeedback::easy, ClassFeedback::easy, ClassDuration::m60, 1, 2.03, 1.0},
        {"stored level not a number", notANumber, 1.0, ClassFeedback::ok, ClassFeedback::easy, ClassDuration::m60, 1, 1.015, 1.0},
    };
    for (const auto& c : cases) {
        AppState state = stateWith(c.level, c.multiplier, c.last);
        UserLevelLogic::UpdateAfterFeedback(c.feedback, focusWith(c.progression), c.duration).updateState(state);
        // The tolerance absorbs rounding, since factors such as 1.1 have no exact binary form. A
        // NaN result fails as well, because its difference is not within any bound.
        EXPECT_NEAR(state.userData.userLevel, c.expectedLevel, 1e-9) << c.what;
        EXPECT_NEAR(state.userData.cumulativeMultiplier, c.expectedMultiplier, 1e-9) << c.what;
        // The feedback is stored even when the level doesn't move, so the next update can compare
        // against it.
        EXPECT_EQ(state.userData.lastClassFeedback, c.feedback) << c.what;
    }
}

// Without a bound the multiplier would leave the range of a double: hard scales it by 1.2 on each
// repeat, and 4999 repeats go far beyond 1e308.
TEST(UserLevelLogic, LongRunsOfOneFeedbackKeepTheStateEncodable) {
    for (auto feedback : {ClassFeedback::easy, ClassFeedback::hard}) {
        // The stored feedback differs from both feedbacks tried, so the first round resets the
        // multiplier and the growth begins with the second.
        AppState state = stateWith(3.0, 1.0, ClassFeedback::ok);
        for (int i = 0; i < 5000; ++i)
            UserLevelLogic::UpdateAfterFeedback(feedback, focusWith(1.5), ClassDuration::m60).updateState(state);
        EXPECT_TRUE(std::isfinite(state.userData.userLevel));
        // Hard pushes the level down to its floor of 1 and easy up to its maximum, so the two runs
        // test opposite ends.
        EXPECT_GE(state.userData.userLevel, 1.0);
        EXPECT_LE(state.userData.userLevel, UserLevelLogic::maximumUserLevel);
        EXPECT_LE(state.userData.cumulativeMultiplier, UserLevelLogic::maximumCumulativeMultiplier);
        EXPECT_TRUE(Foundation::JSONEncoder().encodeToString(state.userData));
    }
}

// The modifier is added and the sum held between 1 and the maximum: 3.2 - 5 is -1.8 and becomes 1.
// A modifier that isn't finite is ignored and leaves 2.0 as it was, whereas 1e300 is finite, so it
// is applied and then cut to the maximum.
TEST(UserLevelLogic, ModifyUserLevel) {
    struct Case {
        double level, modifier, expected;
    };
    for (const auto& c : std::initializer_list<Case>{{3.2, -5, 1.0},
                                                     {1.0, 0.5, 1.5},
                                                     {2.0, -1.0, 1.0},
                                                     {2.0, -0.75, 1.25},
                                                     {2.0, notANumber, 2.0},
                                                     {2.0, inf, 2.0},
                                                     {2.0, -inf, 2.0},
                                                     {2.0, 1e300, UserLevelLogic::maximumUserLevel}}) {
        AppState state = stateWith(c.level, 1.0, ClassFeedback::ok);
        UserLevelLogic::ModifyUserLevel(c.modifier).updateState(state);
        EXPECT_DOUBLE_EQ(state.userData.userLevel, c.expected) << c.level << " " << c.modifier;
    }
}

TEST(UserLevelLogic, StartingLevelFromTheOnboarding) {
    struct Case {
        Models::UserLevel level;
        bool attended;
        double expected;
    };
    // For a beginner or an intermediate user, the base is 1 or 2, and having attended a class adds
    // 0.4.
    for (const auto& c : std::initializer_list<Case>{{Models::UserLevel::beginner, true, 1.4},
                                                     {Models::UserLevel::beginner, false, 1.0},
                                                     {Models::UserLevel::intermediate, true, 2.4},
                                                     {Models::UserLevel::intermediate, false, 2.0},
                                                     {Models::UserLevel::advanced, true, 3.0},
                                                     {Models::UserLevel::advanced, false, 3.4}}) {
        // The old level of 1.7 must be replaced, not added to. The multiplier and the last
        // feedback start with unusual values so that the checks below can tell they were left
        // untouched.
        AppState state = stateWith(1.7, 1.44, ClassFeedback::hard);
        state.userData.onboarding.passed = true;
        state.userData.onboarding.level = c.level;
        state.userData.onboarding.classAttended = c.attended;
        UserLevelLogic::InitializeUserLevel().updateState(state);
        EXPECT_DOUBLE_EQ(state.userData.userLevel, c.expected);
        EXPECT_DOUBLE_EQ(state.userData.cumulativeMultiplier, 1.44);
        EXPECT_EQ(state.userData.lastClassFeedback, ClassFeedback::hard);
    }
}

// The starting level needs the passed flag and both answers. Each call below leaves out one of the
// three, so no single condition can stand in for the others.
TEST(UserLevelLogicDeathTest, StartingLevelBeforeTheOnboardingIsCompleteStops) {
    auto initialize = [](bool passed, std::optional<Models::UserLevel> level, std::optional<bool> attended) {
        AppState state;
        state.userData.onboarding.passed = passed;
        state.userData.onboarding.level = level;
        state.userData.onboarding.classAttended = attended;
        UserLevelLogic::InitializeUserLevel().updateState(state);
    };
    // The expected text includes a source position written out by hand, so a change to the
    // position that the logic reports has to be repeated here.
    const std::string message(std::string(UserLevelLogic::onboardingNotCompletedMessage) +
                              ". File: App/Logic/UserLevelLogic. Line: 53");
    ZAVE_EXPECT_FATAL(initialize(false, Models::UserLevel::beginner, true), message);
    ZAVE_EXPECT_FATAL(initialize(true, std::nullopt, true), message);
    // Here std::nullopt means that the question wasn't answered. An answer of false is accepted,
    // as the previous test shows.
    ZAVE_EXPECT_FATAL(initialize(true, Models::UserLevel::advanced, std::nullopt), message);
}
