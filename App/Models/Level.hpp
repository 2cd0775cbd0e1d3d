#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace Models {

// The difficulty of a pose or a sequence, ordered from easiest to hardest.
enum class Level { beginner, novice, intermediate, advanced };

inline constexpr std::array<Level, 4> allLevels{Level::beginner, Level::novice, Level::intermediate,
                                                Level::advanced};

std::string_view toString(Level level);
std::optional<Level> levelFromString(std::string_view text);
// 1 for beginner up to 4 for advanced: the number a level curve adds up.
int levelNumber(Level level);

// The length of a class. The raw values are two-digit texts, not numbers.
enum class ClassDuration { m15, m30, m60 };

inline constexpr std::array<ClassDuration, 3> allClassDurations{ClassDuration::m15, ClassDuration::m30,
                                                                ClassDuration::m60};

std::string_view toString(ClassDuration duration);
std::optional<ClassDuration> classDurationFromString(std::string_view text);

// The user's verdict after a class. The raw values are not the case names
// ("boring" is `easy`), and stored data relies on them.
enum class ClassFeedback { easy, ok, hard, finishLater };

inline constexpr std::array<ClassFeedback, 4> allClassFeedbacks{ClassFeedback::easy, ClassFeedback::ok,
                                                                ClassFeedback::hard, ClassFeedback::finishLater};

std::string_view toString(ClassFeedback feedback);
std::optional<ClassFeedback> classFeedbackFromString(std::string_view text);

// The texts the feedback screen shows for an answer, from the text table.
std::string title(ClassFeedback feedback);
std::string description(ClassFeedback feedback);

// How far an answer moves a user at `level` (a finite level of 0 or more).
double userLevelStep(ClassFeedback feedback, double level);

// The kind of class being played or shown.
enum class ClassType { course, daily, free };

inline constexpr std::array<ClassType, 3> allClassTypes{ClassType::course, ClassType::daily, ClassType::free};

std::string_view toString(ClassType type);
std::optional<ClassType> classTypeFromString(std::string_view text);

} // namespace Models

// Coded as their raw values.
template <>
struct Foundation::RawRepresentable<Models::Level> {
    using RawValue = std::string;
    static std::string rawValue(Models::Level value) { return std::string(Models::toString(value)); }
    static std::optional<Models::Level> fromRawValue(const std::string& raw) { return Models::levelFromString(raw); }
};

template <>
struct Foundation::RawRepresentable<Models::ClassDuration> {
    using RawValue = std::string;
    static std::string rawValue(Models::ClassDuration value) { return std::string(Models::toString(value)); }
    static std::optional<Models::ClassDuration> fromRawValue(const std::string& raw) {
        return Models::classDurationFromString(raw);
    }
};

template <>
struct Foundation::RawRepresentable<Models::ClassFeedback> {
    using RawValue = std::string;
    static std::string rawValue(Models::ClassFeedback value) { return std::string(Models::toString(value)); }
    static std::optional<Models::ClassFeedback> fromRawValue(const std::string& raw) {
        return Models::classFeedbackFromString(raw);
    }
};

template <>
struct Foundation::RawRepresentable<Models::ClassType> {
    using RawValue = std::string;
    static std::string rawValue(Models::ClassType value) { return std::string(Models::toString(value)); }
    static std::optional<Models::ClassType> fromRawValue(const std::string& raw) { return Models::classTypeFromString(raw); }
};
