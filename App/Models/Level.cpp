/*
 * Converts the class and level enums to and from their raw texts, supplies the feedback texts, and
 * works out how far feedback moves a user's level. Each enum has one table that serves both
 * directions, so the two conversions cannot drift apart.
 */
#include "App/Models/Level.hpp"

#include "App/Resources/Localizable.hpp"
#include "Platform/Runtime/RawTextTable.hpp"

#include <cmath>
#include <utility>

namespace Models {

namespace {

// A new case needs a row here as well as an entry in the header's array of all levels.
constexpr std::pair<Level, std::string_view> levelTexts[] = {
    {Level::beginner, "beginner"},
    {Level::novice, "novice"},
    {Level::intermediate, "intermediate"},
    {Level::advanced, "advanced"},
};

constexpr std::pair<ClassDuration, std::string_view> durationTexts[] = {
    {ClassDuration::m15, "15"},
    {ClassDuration::m30, "30"},
    {ClassDuration::m60, "60"},
};

constexpr std::pair<ClassFeedback, std::string_view> feedbackTexts[] = {
    {ClassFeedback::easy, "boring"},
    {ClassFeedback::ok, "great"},
    {ClassFeedback::hard, "exhausting"},
    {ClassFeedback::finishLater, "finish_later"},
};

constexpr std::pair<ClassType, std::string_view> classTypeTexts[] = {
    {ClassType::course, "course"},
    {ClassType::daily, "daily"},
    {ClassType::free, "free"},
};

} // namespace

std::string_view toString(Level level) { return Runtime::toRawText(levelTexts, level); }
std::optional<Level> levelFromString(std::string_view text) { return Runtime::fromRawText(levelTexts, text); }
// Relies on the declaration order of the enum, so inserting or reordering cases changes the
// numbers.
int levelNumber(Level level) { return static_cast<int>(level) + 1; }

std::string_view toString(ClassDuration duration) { return Runtime::toRawText(durationTexts, duration); }
std::optional<ClassDuration> classDurationFromString(std::string_view text) { return Runtime::fromRawText(durationTexts, text); }

std::string_view toString(ClassFeedback feedback) { return Runtime::toRawText(feedbackTexts, feedback); }
std::optional<ClassFeedback> classFeedbackFromString(std::string_view text) { return Runtime::fromRawText(feedbackTexts, text); }

// Picks a step by whole level and answer; the caller applies it. Easy and ok raise the level, hard
// lowers it, and the steps grow with the level.
double userLevelStep(ClassFeedback feedback, double level) {
    // Has to come first, as the column choice below would otherwise treat this answer as hard.
    if (feedback == ClassFeedback::finishLater) return 0;
    // Rows by whole level: 0 and 1 share the first row, 3 and above the last.
    static constexpr double steps[3][3] = {
        {0.015, 0.01, -0.02},
        {0.03, 0.02, -0.04},
        {0.075, 0.05, -0.1},
    };
    // A NaN level counts as 0 and so uses the first row.
    const double whole = std::isnan(level) ? 0 : std::floor(level);
    // Level 2.9 has the whole part 2 and takes the middle row, so a hard answer there gives -0.04.
    const int row = whole >= 3 ? 2 : whole >= 2 ? 1 : 0;
    const int column = feedback == ClassFeedback::easy ? 0 : feedback == ClassFeedback::ok ? 1 : 2;
    return steps[row][column];
}

std::string_view toString(ClassType type) { return Runtime::toRawText(classTypeTexts, type); }
std::optional<ClassType> classTypeFromString(std::string_view text) { return Runtime::fromRawText(classTypeTexts, text); }

std::string title(ClassFeedback feedback) {
    switch (feedback) {
    case ClassFeedback::easy: return Localizable::ClassFeedback::easyTitle();
    case ClassFeedback::ok: return Localizable::ClassFeedback::okTitle();
    case ClassFeedback::hard: return Localizable::ClassFeedback::hardTitle();
    case ClassFeedback::finishLater: return Localizable::ClassFeedback::finishLaterTitle();
    }
    // Reached only by a value outside the four cases, since each of them returns above.
    return "";
}

std::string description(ClassFeedback feedback) {
    switch (feedback) {
    case ClassFeedback::easy: return Localizable::ClassFeedback::easyDescription();
    case ClassFeedback::ok: return Localizable::ClassFeedback::okDescription();
    case ClassFeedback::hard: return Localizable::ClassFeedback::hardDescription();
    case ClassFeedback::finishLater: return Localizable::ClassFeedback::finishLaterDescription();
    }
    return "";
}

} // namespace Models
