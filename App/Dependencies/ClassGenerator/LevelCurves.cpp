// The level curves of the class generator: the anchor scores per whole user
// level and the 25 curves, one level per slot.
#include "App/Dependencies/ClassGenerator/ClassGenerator.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>
#include <cmath>
#include <string>

using Models::ClassDuration;
using Models::Level;

namespace {

// A score alone does not name a curve: 12 has a row for m30 and another for m60, so every lookup
// compares the duration as well.
struct CurveRow {
    ClassDuration duration;
    int scl;
    const char* slots; // B, N, I, A per slot
};

// The length of the string is the number of slots: 3 for m15, 6 for m30 and 12 for m60. Each whole
// score from a duration's lowest anchor to its highest needs a row, because curveLevels ends in a
// fatal error when it finds none.
constexpr CurveRow curveRows[] = {
    {ClassDuration::m15, 3, "BBB"},
    {ClassDuration::m15, 4, "BNB"},
    {ClassDuration::m30, 6, "BBBBBB"},
    {ClassDuration::m30, 7, "BBBNBB"},
    {ClassDuration::m30, 8, "BBNNBB"},
    {ClassDuration::m30, 9, "BBNNNB"},
    {ClassDuration::m30, 10, "BNNNNB"},
    {ClassDuration::m30, 11, "BNNINB"},
    {ClassDuration::m30, 12, "BNIINB"},
    {ClassDuration::m60, 12, "BBBBBBBBBBBB"},
    {ClassDuration::m60, 13, "BBBBBBNBBBBB"},
    {ClassDuration::m60, 14, "BBBBBNNBBBBB"},
    {ClassDuration::m60, 15, "BBBBBNNNBBBB"},
    {ClassDuration::m60, 16, "BBBBNNNNBBBB"},
    {ClassDuration::m60, 17, "BBBBNNNNNBBB"},
    {ClassDuration::m60, 18, "BBBNNNNNNBBB"},
    {ClassDuration::m60, 19, "BBBNNNNNNNBB"},
    {ClassDuration::m60, 20, "BBNNNNNNNNBB"},
    {ClassDuration::m60, 21, "BBNNNNINNNBB"},
    {ClassDuration::m60, 22, "BBNNNIINNNBB"},
    {ClassDuration::m60, 23, "BBNNNIIINNBB"},
    {ClassDuration::m60, 24, "BBNNIIIINNBB"},
    {ClassDuration::m60, 25, "BBNNIIIIINBB"},
    {ClassDuration::m60, 26, "BBNNIIAIINBB"},
    {ClassDuration::m60, 27, "BBNNIAAIINBB"},
};

Level levelOfLetter(char letter) {
    switch (letter) {
    case 'N': return Level::novice;
    case 'I': return Level::intermediate;
    case 'A': return Level::advanced;
    default: return Level::beginner;
    }
}

// Relies on m15, m30 and m60 having the values 0, 1 and 2, which gives the highest levels 2, 3 and
// 4. anchorScl picks its table row by the same values.
int highestLevel(ClassDuration duration) { return static_cast<int>(duration) + 2; }

} // namespace

std::size_t ClassGenerator::SequenceCurveKey::Hash::operator()(const SequenceCurveKey& key) const noexcept {
    std::size_t seed = std::hash<std::string_view>{}(Models::toString(key.classDuration));
    return seed ^ (std::hash<int>{}(key.scl) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

ClassGenerator::SequenceCurve ClassGenerator::sequenceLevelCurve() {
    SequenceCurve curve;
    for (const CurveRow& row : curveRows) {
        std::vector<Level> levels;
        for (const char* letter = row.slots; *letter; ++letter) levels.push_back(levelOfLetter(*letter));
        curve.emplace(SequenceCurveKey{row.duration, row.scl}, std::move(levels));
    }
    return curve;
}

double ClassGenerator::clampedLevel(double level, ClassDuration duration) {
    const double highest = highestLevel(duration);
    // NaN needs its own test: NaN < 1 is false and std::min would hand the NaN back, which scl
    // could not turn into a whole level.
    if (std::isnan(level) || level < 1) return 1;
    return std::min(level, highest);
}

int ClassGenerator::anchorScl(long long userLevel, ClassDuration duration) {
    static constexpr int anchors[3][4] = {{3, 4, 0, 0}, {6, 10, 12, 0}, {12, 20, 25, 27}};
    // The zeros in the table only pad the shorter rows; this check keeps them from being returned
    // as scores.
    if (userLevel < 1 || userLevel > highestLevel(duration))
        Runtime::fatalError("Invalid combination of user level and class duration " + std::to_string(userLevel) +
                            ", " + std::string(Models::toString(duration)));
    return anchors[static_cast<int>(duration)][userLevel - 1];
}

// Interpolates between the anchors of the whole levels around the user level and rounds down. For
// m30 and level 2.5 the anchors are 10 and 12, half the gap is 1, and the score is 11. At the
// highest level both anchors are the same one, so the score is exactly that anchor.
int ClassGenerator::scl(ClassDuration duration, double level) {
    // Levels that are not numbers, infinite or outside 1...highest give the
    // same score as the nearest level inside that range would.
    const double x = clampedLevel(level, duration);
    const long long highest = highestLevel(duration);
    const long long lo = x <= 1 ? 1 : std::min(highest, static_cast<long long>(std::floor(x)));
    const long long hi = x + 1 <= 1 ? 1 : std::min(highest, static_cast<long long>(std::floor(x + 1)));
    const int a = anchorScl(lo, duration);
    const int b = anchorScl(hi, duration);
    return static_cast<int>(std::floor((x - std::floor(x)) * (b - a))) + a;
}

std::vector<ClassGenerator::SequenceCurveKey> ClassGenerator::curveKeys(ClassDuration duration) {
    std::vector<SequenceCurveKey> keys;
    for (const CurveRow& row : curveRows)
        if (row.duration == duration) keys.push_back({row.duration, row.scl});
    return keys;
}

int ClassGenerator::modifiedScl(int scl, ClassDuration duration, DifficultyModifier modifier) {
    if (modifier == DifficultyModifier::normal) return scl;
    std::vector<int> scores;
    for (const SequenceCurveKey& key : curveKeys(duration)) scores.push_back(key.scl);
    // Sorting makes list neighbours the next easier and harder scores, whatever the order of the
    // table rows. For m30, 8 becomes 7 when simpler and 9 when harder, while 6 has nothing simpler
    // and 12 nothing harder, so they stay.
    std::sort(scores.begin(), scores.end());
    const auto position = std::find(scores.begin(), scores.end(), scl);
    // A score without a curve comes back unchanged, and curveLevels then stops with its fatal
    // error.
    if (position == scores.end()) return scl;
    if (modifier == DifficultyModifier::harder) return position + 1 == scores.end() ? scl : *(position + 1);
    return position == scores.begin() ? scl : *(position - 1);
}

std::vector<Level> ClassGenerator::curveLevels(int scl, ClassDuration duration, DifficultyModifier modifier) {
    const int modified = modifiedScl(scl, duration, modifier);
    for (const CurveRow& row : curveRows) {
        if (row.duration != duration || row.scl != modified) continue;
        std::vector<Level> levels;
        for (const char* letter = row.slots; *letter; ++letter) levels.push_back(levelOfLetter(*letter));
        return levels;
    }
    Runtime::fatalError("Cannot retrieve a sequence curve for " + std::to_string(scl) + ", " +
                        std::string(Models::toString(duration)) + ". This should never happen");
}
