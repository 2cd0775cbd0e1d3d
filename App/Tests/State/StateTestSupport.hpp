/*
 * Supplies sample values and JSON helpers for the state tests. A typed value becomes text through
 * encoded, the text a raw object through rawObject, and edit changes one member of it in place;
 * rawText then writes it back as text that decoded can read, so a test can spoil a single key of
 * an otherwise valid record. A failed conversion in encoded, rawObject or rawText is recorded as a
 * test failure and an empty value is returned, while decoded hands its result, good or bad, to the
 * caller. The helpers keep no state between calls.
 */
#pragma once

#include "App/State/AppState.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace StateTests {

// 2026-03-02 12:00:00 UTC.
inline Foundation::Date referenceNoon() { return Foundation::Date::timeIntervalSince1970(1772452800); }

// The texts and ids derive from the name, so equal arguments build equal classes and a test can
// recognise a class by its name. makeClass("a") has the focus id "focus-a" and the sequences
// "a-seq-0" to "a-seq-2"; a count of 0 gives a class without sequences.
inline Models::ZaveClass makeClass(std::string name, int sequenceCount = 3, double created = 800000000) {
    std::vector<Models::ContentID> sequences;
    for (int i = 0; i < sequenceCount; ++i) sequences.emplace_back(name + "-seq-" + std::to_string(i));
    // The name is copied here, not moved, because later initialisers in the same list still read
    // it.
    return Models::ZaveClass{name,
                             Models::ClassDuration::m30,
                             0.25,
                             "focus-" + name,
                             std::move(sequences),
                             Foundation::Date::timeIntervalSinceReferenceDate(created),
                             Foundation::URL::string("https://content.example/covers/" + name + ".jpg"),
                             "skeleton-" + name};
}

template <class T>
std::string encoded(const T& value) {
    // EXPECT is used because ASSERT would return without a value, which only a void function
    // allows.
    auto text = Foundation::JSONEncoder().encodeToString(value);
    EXPECT_TRUE(text) << (text ? "" : text.error().description());
    return text ? *text : std::string();
}

// T can't be deduced from the text, so callers name it, as in decoded<Models::UserData>(text).
template <class T>
Foundation::Decoded<T> decoded(std::string_view json) {
    return Foundation::JSONDecoder().decode<T>(json);
}

inline Foundation::AnyJSON::Object rawObject(std::string_view json) {
    // Text that parses to something other than an object, such as a list, fails too. The object is
    // returned by value because parsed ends with this call.
    auto parsed = Foundation::JSONSerialization::jsonObject(json);
    EXPECT_TRUE(parsed && parsed->objectValue());
    return parsed && parsed->objectValue() ? *parsed->objectValue() : Foundation::AnyJSON::Object{};
}

inline std::string rawText(const Foundation::AnyJSON::Object& object) {
    auto text = Foundation::JSONSerialization::string(Foundation::AnyJSON(object));
    EXPECT_TRUE(text);
    return text ? *text : std::string();
}

// Sets (or, without a value, removes) the member at `path` of a raw object.
inline void edit(Foundation::AnyJSON::Object& root, std::initializer_list<std::string_view> path,
                 std::optional<Foundation::AnyJSON> value) {
    // The pointer walks down inside the caller's object, so the final change lands in root and not
    // in a copy.
    Foundation::AnyJSON::Object* object = &root;
    // The path needs at least one name. With exactly one, the loop is skipped and the member of
    // root itself is changed.
    auto last = path.end() - 1;
    for (auto step = path.begin(); step != last; ++step) {
        auto found = object->find(*step);
        // A missing step leaves edit with root unchanged, but the calling test carries on after
        // the recorded failure.
        ASSERT_NE(found, object->end()) << *step;
        object = found->second.objectValue();
        ASSERT_NE(object, nullptr) << *step;
    }
    // A JSON null passed as value is stored as a null member; only std::nullopt removes the
    // member.
    if (value) {
        (*object)[std::string(*last)] = std::move(*value);
    } else {
        object->erase(std::string(*last));
    }
}

// A state with something in every persisted slice.
inline AppState filledState() {
    AppState state;
    auto& user = state.userData;
    user.inheritedUser = true;
    user.oldAppSessionCompleted = {{"old-course", 4}};
    user.onboarding.passed = true;
    user.onboarding.chosenCoach = Models::Coach::thirdCoach;
    user.onboarding.name = "Zephyrine";
    user.onboarding.gender = Models::OnboardingData::Gender::female;
    user.onboarding.birthYear = 1990;
    user.onboarding.level = Models::UserLevel::intermediate;
    user.onboarding.classAttended = false;
    user.onboarding.coursePicked = true;
    user.onboarding.classDuration = Models::ClassDuration::m60;
    auto& courses = user.courses.mutate();
    courses.currentCourseFocusId = Models::ContentID("calm");
    // The key equals currentCourseFocusId, so the current course has an entry. Its progress of 2
    // points at the third class, "c", counting from 0.
    courses.startedCourses.wrappedValue[Models::ContentID("calm")] = Models::CourseData::StartedCourse{
        "calm", 2, 1, Models::ClassDuration::m30, {makeClass("a"), makeClass("b"), makeClass("c")},
        Foundation::Date::timeIntervalSinceReferenceDate(800000100.5)};
    courses.completedCourses.wrappedValue[Models::ContentID("core")] =
        Models::CourseData::CompletedCourses{"core", 2, Foundation::Date::timeIntervalSinceReferenceDate(790000000.25)};
    courses.dailyClass = Models::CourseData::DailyClassState{true, makeClass("daily")};
    courses.freeClassCoverImage = Foundation::URL::string("https://content.example/free.jpg");
    user.profile.mutate().zaveSessions = {{Foundation::Date::timeIntervalSinceReferenceDate(800000000.125), 1800},
                                          {Foundation::Date::timeIntervalSinceReferenceDate(800086400), 900}};
    user.messageState.previousMessageEventType = Models::MessageType::classCompleted;
    user.messageState.previousMessageEventTimestamp = Foundation::Date::timeIntervalSinceReferenceDate(800000000);
    user.messageState.classCompletedNightCounter = Models::MessageState::MessageCounter::third;
    user.messageState.currentMessageEvent = Models::MessageState::MessageEvent{
        Models::ClassQuitMessage{Models::ClassType::daily, Models::ContentID("calm"), true},
        Foundation::Date::timeIntervalSinceReferenceDate(800000000.5)};
    user.userLevel = 2.375;
    user.lastClassFeedback = Models::ClassFeedback::hard;
    user.cumulativeMultiplier = 1.44;
    user.selectedAmbientSoundId = Models::ContentID("rain");
    user.reminderPreferences.remindersEnabled = true;
    user.reminderPreferences.reminderHours = 7;
    user.reminderPreferences.reminderMinutes = 45;
    user.reminderPreferences.reminderWeekDays = {2, 4, 6};
    user.reminderPreferences.scheduledNotificationsForNext30Days = {
        {Foundation::Date::timeIntervalSinceReferenceDate(800100000), "n1"},
        {Foundation::Date::timeIntervalSinceReferenceDate(800272800), "n2"}};
    state.turnstilesState.turnstilesValues = {{"genericMessageShown", true}, {"laterFlag", false}};
    state.migrationState = AppState::MigrationState::done;
    // Index 2 is a position the class can have, since its four sequences run from 0 to 3.
    state.restorableClassState = RestorableClassState{makeClass("unfinished", 4), Models::ClassType::daily, 2, 95.5};
    state.internalMigration = 1;
    return state;
}

} // namespace StateTests
