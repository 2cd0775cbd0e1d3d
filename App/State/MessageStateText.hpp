#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/TimeOfDay.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Models {

// Which of three wordings a class-completed text uses; coded as 0, 1, 2.
enum class MessageCounter { first = 0, second = 1, third = 2 };

inline constexpr std::array<MessageCounter, 3> allMessageCounters{MessageCounter::first, MessageCounter::second,
                                                                 MessageCounter::third};

// first -> second -> third -> first.
MessageCounter next(MessageCounter counter);
std::optional<MessageCounter> messageCounterFromRawValue(long long rawValue);

// One text of the coach with its arguments. It is never stored: a message
// chooses it each time it is shown.
struct MessageText {
    enum class Case {
        appSetupMigrated,
        appSetupFirstMessageToday,
        appSetupFurtherPositiveMessageToday,
        appSetupEnableReminders,
        classCompletedCourseOkMorning,
        classCompletedCourseOkAfternoon,
        classCompletedCourseOkEvening,
        classCompletedCourseOkNight,
        classQuitCourse,
        courseStarted,
        courseLengthChanged,
        courseFocusChanged,
        courseFocusAndLengthChanged,
        courseCompletedFirstLevelOk,
        courseCompletedNextLevelOk,
        courseCompletedFirstLevelEasy,
        courseCompletedNextLevelEasy,
        courseCompletedFirstLevelHard,
        courseCompletedNextLevelHard,
        generic,
        focusInitialMessage,
        resumeClassMessage,
        appSetupFirstPositiveMessageToday,
        classCompletedFree,
        classCompletedDaily,
        classCompletedCourseEasy,
        classCompletedCourseHard,
        classQuitFree,
        classQuitDaily,
    };

    Case textCase = Case::generic;
    // The text arguments in the order the case lists them (name, app name,
    // course name or title, length word, finished text).
    std::vector<std::string> strings;
    // Class number or class count.
    std::optional<std::int64_t> number;
    std::optional<MessageCounter> counter;
    std::optional<Components::TimeOfDay> timeOfDay;
    std::optional<ClassType> classType;

    static MessageText appSetupMigrated(std::string name, std::string appName);
    static MessageText appSetupFirstMessageToday(std::string name, Components::TimeOfDay timeOfDay);
    static MessageText appSetupFurtherPositiveMessageToday(std::string name, ClassType classType);
    static MessageText appSetupEnableReminders(std::string name, std::string appName);
    // `okCase` is one of the four classCompletedCourseOk cases.
    static MessageText classCompletedCourseOk(Case okCase, std::string name, std::int64_t classNumber,
                                              MessageCounter counter);
    static MessageText classQuitCourse(std::string courseName);
    static MessageText courseStarted(std::string courseTitle, std::int64_t classCount);
    static MessageText courseLengthChanged(std::string lengthWord);
    static MessageText courseFocusChanged(std::string previousCourseName, std::string newCourseName);
    static MessageText courseFocusAndLengthChanged(std::string newCourseName);
    // `completedCase` is one of the six courseCompleted cases.
    static MessageText courseCompleted(Case completedCase, std::string name, std::string courseTitle);
    static MessageText generic(std::string name);
    static MessageText focusInitialMessage(std::string text);
    static MessageText resumeClassMessage(std::string name);
    // A case without arguments.
    static MessageText plain(Case plainCase);

    // The text to show: the localized text of the case's key, with the
    // arguments put in literally (never read as a format).
    std::string localizedText() const;

    friend bool operator==(const MessageText&, const MessageText&) = default;
};

// The localized word for a time of day: "morning", "afternoon", ...
std::string localizedTimeOfDay(Components::TimeOfDay timeOfDay);

} // namespace Models

template <>
struct Foundation::RawRepresentable<Models::MessageCounter> {
    using RawValue = std::int64_t;
    static std::int64_t rawValue(Models::MessageCounter value) { return static_cast<std::int64_t>(value); }
    static std::optional<Models::MessageCounter> fromRawValue(std::int64_t raw) {
        return Models::messageCounterFromRawValue(raw);
    }
};
