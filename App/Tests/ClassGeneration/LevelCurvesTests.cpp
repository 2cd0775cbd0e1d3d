/*
 * Pins the numbers behind the difficulty of a class. A duration and a user level give a score
 * through scl, modifiedScl moves a score one step, and curveLevels turns a score and a modifier
 * into one level per slot. The first test checks that the curve table agrees with itself, the next
 * ones follow fixed examples through the stages, and the last holds the texts of the fatal stops.
 */
#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <cmath>
#include <limits>
#include <numeric>

using Models::ClassDuration;
using Models::Level;
using Modifier = ClassGenerator::DifficultyModifier;

namespace {

// Indexes the literal with the enum's integer value, so it relies on the four levels being
// numbered 0 to 3 in this order. A new or moved level needs its letter here.
std::string letters(const std::vector<Level>& levels) {
    std::string text;
    for (Level level : levels) text += "BNIA"[static_cast<int>(level)];
    return text;
}

} // namespace

// A curve's key is the sum of its level numbers, so a mistyped entry shows up at once. The 25
// curves are 2 for m15, 7 for m30 and 16 for m60.
TEST(LevelCurves, EveryCurveAddsUpToItsScore) {
    const auto curves = ClassGenerator::sequenceLevelCurve();
    EXPECT_EQ(curves.size(), 25u);
    for (const auto& [key, levels] : curves) {
        int sum = 0;
        for (Level level : levels) sum += Models::levelNumber(level);
        EXPECT_EQ(sum, key.scl) << Models::toString(key.classDuration) << " " << key.scl;
        // The duration's number divided by five: 15 gives 3, 30 gives 6, 60 gives 12. This is also
        // the lowest score, with each slot at beginner.
        const std::size_t slots = key.classDuration == ClassDuration::m15 ? 3 : key.classDuration == ClassDuration::m30 ? 6 : 12;
        EXPECT_EQ(levels.size(), slots) << Models::toString(key.classDuration) << " " << key.scl;
        EXPECT_EQ(levels.front(), Level::beginner);
        EXPECT_EQ(levels.back(), Level::beginner);
    }
    // The scores of a duration must be ascending and without gaps, because a modifier moves to the
    // neighbouring score and a missing curve stops the program.
    for (auto [duration, low, high] : std::initializer_list<std::tuple<ClassDuration, int, int>>{
             {ClassDuration::m15, 3, 4}, {ClassDuration::m30, 6, 12}, {ClassDuration::m60, 12, 27}}) {
        std::vector<int> scores;
        for (const auto& key : ClassGenerator::curveKeys(duration)) scores.push_back(key.scl);
        std::vector<int> expected(static_cast<std::size_t>(high - low + 1));
        std::iota(expected.begin(), expected.end(), low);
        EXPECT_EQ(scores, expected) << Models::toString(duration);
    }
}

// The score column is the value before the modifier, the curve the one after it. For m30 at level
// 1.0 the score is 6; harder makes it 7, and BBBNBB adds up to 1+1+1+2+1+1.
TEST(LevelCurves, WorkedExamples) {
    struct Case { ClassDuration duration; double level; Modifier modifier; int score; const char* curve; };
    // The scores between whole levels lie on a line between two anchors, rounded down. For m60 at
    // 2.5 the anchors are 20 and 25, so 22.5 becomes 22; for m30 at 2.99 it is 11.98 and becomes
    // 11.
    for (auto [duration, level, modifier, score, curve] : std::initializer_list<Case>{
             {ClassDuration::m30, 1.0, Modifier::normal, 6, "BBBBBB"},
             {ClassDuration::m30, 1.0, Modifier::harder, 6, "BBBNBB"},
             {ClassDuration::m30, 1.0, Modifier::simpler, 6, "BBBBBB"},
             {ClassDuration::m15, 5.0, Modifier::harder, 4, "BNB"},
             {ClassDuration::m15, 2.0, Modifier::simpler, 4, "BBB"},
             {ClassDuration::m60, 2.5, Modifier::normal, 22, "BBNNNIINNNBB"},
             {ClassDuration::m60, 2.5, Modifier::simpler, 22, "BBNNNNINNNBB"},
             {ClassDuration::m60, 1.5, Modifier::normal, 16, "BBBBNNNNBBBB"},
             {ClassDuration::m60, 2.9, Modifier::normal, 24, "BBNNIIIINNBB"},
             {ClassDuration::m60, 4.0, Modifier::normal, 27, "BBNNIAAIINBB"},
             {ClassDuration::m60, 9.5, Modifier::harder, 27, "BBNNIAAIINBB"},
             {ClassDuration::m30, 2.99, Modifier::normal, 11, "BNNINB"},
             {ClassDuration::m30, 3.0, Modifier::normal, 12, "BNIINB"},
             {ClassDuration::m15, 0.5, Modifier::normal, 3, "BBB"},
             {ClassDuration::m30, 0.5, Modifier::normal, 6, "BBBBBB"},
             {ClassDuration::m60, 0.5, Modifier::normal, 12, "BBBBBBBBBBBB"},
             {ClassDuration::m60, -3.0, Modifier::normal, 12, "BBBBBBBBBBBB"},
         }) {
        const std::string label = std::string(Models::toString(duration)) + " at " + std::to_string(level);
        EXPECT_EQ(ClassGenerator::scl(duration, level), score) << label;
        // Takes the unmodified score, since curveLevels applies the modifier itself. Passing a
        // score that was already stepped would move it twice.
        EXPECT_EQ(letters(ClassGenerator::curveLevels(score, duration, modifier)), curve) << label;
    }
}

// NaN counts as the lowest level, and the infinities land on the ends of the range. 1e19 is beyond
// a signed 64-bit integer, so the level has to be limited before any conversion to one.
TEST(LevelCurves, LevelsThatAreNoFiniteNumbersAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case { ClassDuration duration; double level; int score; };
    for (auto [duration, level, score] : std::initializer_list<Case>{
             {ClassDuration::m15, nan, 3}, {ClassDuration::m30, nan, 6}, {ClassDuration::m60, nan, 12},
             {ClassDuration::m60, inf, 27}, {ClassDuration::m30, inf, 12}, {ClassDuration::m60, -inf, 12},
             {ClassDuration::m60, -1e300, 12}, {ClassDuration::m60, 1e300, 27}, {ClassDuration::m15, 1e19, 4}})
        EXPECT_EQ(ClassGenerator::scl(duration, level), score) << Models::toString(duration) << " " << level;
}

// A step stops at the ends of the duration's own range: 12 is the top for m30 but the bottom for
// m60. A score with no curve for that duration, such as 99 or 7 for m15, comes back unchanged.
TEST(LevelCurves, ModifierStepsWithinTheDurationsScores) {
    struct Case { int score; ClassDuration duration; Modifier modifier; int expected; };
    for (auto [score, duration, modifier, expected] : std::initializer_list<Case>{
             {6, ClassDuration::m30, Modifier::harder, 7}, {12, ClassDuration::m30, Modifier::harder, 12},
             {12, ClassDuration::m30, Modifier::simpler, 11}, {12, ClassDuration::m60, Modifier::simpler, 12},
             {12, ClassDuration::m60, Modifier::harder, 13}, {3, ClassDuration::m15, Modifier::simpler, 3},
             {99, ClassDuration::m30, Modifier::harder, 99}, {7, ClassDuration::m15, Modifier::simpler, 7},
             {20, ClassDuration::m60, Modifier::normal, 20}})
        EXPECT_EQ(ClassGenerator::modifiedScl(score, duration, modifier), expected) << score;
}

// The last anchor of each duration is its highest score. For m60 the steps shrink from 8 to 5 to
// 2, so a level's gain depends on where it starts.
TEST(LevelCurves, AnchorsPerWholeLevel) {
    struct Case { ClassDuration duration; long long level; int anchor; };
    for (auto [duration, level, anchor] : std::initializer_list<Case>{
             {ClassDuration::m15, 1, 3}, {ClassDuration::m15, 2, 4}, {ClassDuration::m30, 1, 6}, {ClassDuration::m30, 2, 10},
             {ClassDuration::m30, 3, 12}, {ClassDuration::m60, 1, 12}, {ClassDuration::m60, 2, 20}, {ClassDuration::m60, 3, 25},
             {ClassDuration::m60, 4, 27}})
        EXPECT_EQ(ClassGenerator::anchorScl(level, duration), anchor);
}

// Level 3 is valid for the longer durations, but m15 ends at 2. The 99 reaches the curve lookup
// unchanged even with harder, which is why the message names 99 and not 100.
TEST(LevelCurvesDeathTest, ProgrammingErrorsStopWithTheirTexts) {
    ZAVE_EXPECT_FATAL(ClassGenerator::anchorScl(3, ClassDuration::m15),
                      "Invalid combination of user level and class duration 3, 15");
    ZAVE_EXPECT_FATAL(ClassGenerator::anchorScl(0, ClassDuration::m60),
                      "Invalid combination of user level and class duration 0, 60");
    ZAVE_EXPECT_FATAL(ClassGenerator::curveLevels(99, ClassDuration::m30, Modifier::harder),
                      "Cannot retrieve a sequence curve for 99, 30. This should never happen");
}
