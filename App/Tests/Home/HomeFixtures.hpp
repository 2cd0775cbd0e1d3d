/*
 * Builds the state the home tests start from: a complete home whose single parts a test then
 * changes or removes. The id "flow" ties it together, since the focus, the started course and the
 * current course all have to carry it for the course to be found. The state is returned by value,
 * so changes made in one test do not reach another.
 */
#pragma once

#include "App/State/AppState.hpp"
#include "App/Tests/Support/AppFixtures.hpp"

#include <string>

namespace HomeFixtures {

using AppFixtures::url;

inline Models::ZaveClass zaveClass(const std::string& name, const std::string& cover) {
    return Models::ZaveClass{name, Models::ClassDuration::m30, 0, "flow", {}, std::nullopt, url(cover), "skeleton"};
}

inline Backend::Settings settings(bool rebrand) {
    auto settings = AppFixtures::remoteSettings(url("instagram").absoluteString());
    settings.rebrandCoursesToChallenges = rebrand;
    return settings;
}

// A user in the course "Morning Flow" at `progress`, with three generated
// classes, a daily class, the remote settings and, optionally, a coach.
inline AppState state(std::int64_t progress = 2, bool withCoach = true, bool withMessage = true) {
    AppState state;
    Models::Focus focus{"Morning Flow", "", "", 1, {url("focus-1.jpg"), url("focus-2.jpg")}, 10, 1, ""};
    state.mivell.remoteContents().resources.focuses.emplace(
        "flow", Mivell::Resource<Models::Focus>{"flow", "en", std::nullopt, std::nullopt, focus});
    auto& courses = state.userData.courses.mutate();
    Models::CourseData::StartedCourse started;
    started.focusId = "flow";
    started.progress = progress;
    started.level = 2;
    // The three classes cover progress 0 to 2. A higher progress points past the end of the list,
    // which is how the tests get a card without a class cover.
    started.classes = {zaveClass("One", "class-1.jpg"), zaveClass("Two", "class-2.jpg"), zaveClass("Three", "class-3.jpg")};
    courses.startedCourses.wrappedValue.emplace("flow", started);
    courses.currentCourseFocusId = "flow";
    courses.dailyClass = Models::CourseData::DailyClassState{false, zaveClass("Sunrise Stretch", "daily.jpg")};
    courses.freeClassCoverImage = url("free.jpg");
    state.mivell.remoteConfiguration().remoteConfiguration = settings(false);
    // The coach and the message are set independently: state(2, false) has a message but no coach,
    // state(2, true, false) a coach but no message.
    if (withCoach) {
        state.userData.onboarding.chosenCoach = Models::Coach::secondCoach;
        state.userData.onboarding.name = "Ana";
    }
    if (withMessage)
        state.userData.messageState.currentMessageEvent =
            Models::MessageState::MessageEvent{Models::Message(Models::GenericMessage{}), Foundation::Date::now()};
    return state;
}

} // namespace HomeFixtures
