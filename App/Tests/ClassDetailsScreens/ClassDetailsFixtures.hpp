/*
 * Builds ready-made app states for the class details tests, so that a test spells out just what it
 * changes. The small builders make resources and classes, state() puts them into the content and
 * into the user's started course, and showing() then sets the class type the screen is to open
 * with. All of them return by value, so a test may alter its state without touching another's.
 */
#pragma once

#include "App/State/AppState.hpp"
#include "App/Tests/Support/AppFixtures.hpp"

#include <string>
#include <utility>
#include <vector>

// A small content: one focus, sequences s1 (poses p1, p2, 600 s) and s2
// (poses p2, p3, p1, 270 s), a pose "p-gone" without a resource, and a user in
// the course "calm" at a progress.
namespace ClassDetailsFixtures {

using AppFixtures::url;

inline Mivell::Resource<Models::Pose> pose(const std::string& id, const std::string& name, Models::Level level) {
    Models::Pose value{name, std::nullopt, level, {}, "p-front", "t-standing", {}, url(id + ".jpg"), url(id + ".m3u8")};
    return {id, "en", std::nullopt, std::nullopt, std::move(value)};
}

inline Mivell::Resource<Models::Sequence> sequence(const std::string& id, std::vector<Models::ContentID> poses, float duration) {
    Models::Sequence value{"warmup", Models::Level::beginner, "stand", "stand", {}, url(id + ".m3u8"), std::move(poses), duration};
    return {id, "en", std::nullopt, std::nullopt, std::move(value)};
}

inline Models::ZaveClass zaveClass(const std::string& name, std::vector<Models::ContentID> sequences,
                                   std::optional<Foundation::URL> cover = std::nullopt) {
    return Models::ZaveClass{name, Models::ClassDuration::m15, 0, "calm", std::move(sequences), std::nullopt, std::move(cover),
                             "skeleton"};
}

inline Backend::Settings settings(bool rebrand) {
    auto settings = AppFixtures::remoteSettings(url("instagram").absoluteString());
    settings.rebrandCoursesToChallenges = rebrand;
    return settings;
}

// progress is the zero-based index into the three classes added below: the default 2 opens "Course
// 3", and 3 would point past the last one.
inline AppState state(std::int64_t progress = 2) {
    AppState state;
    auto& content = state.mivell.remoteContents().resources;
    Models::Focus focus{"Calm Mornings", "", "", 1, {}, 10, 1, ""};
    content.focuses.emplace("calm", Mivell::Resource<Models::Focus>{"calm", "en", std::nullopt, std::nullopt, focus});
    for (const auto& p : {pose("p1", "Mountain", Models::Level::beginner), pose("p2", "Half Moon Balance", Models::Level::intermediate),
                          pose("p3", "Warrior Two", Models::Level::advanced)})
        content.poses.emplace(p.id, p);
    // s2 repeats p2 and p1 from s1 and names p-gone, so dropping repeated and unknown poses can be
    // tested. Together the two last 600 + 270 = 870 s.
    for (const auto& s : {sequence("s1", {"p1", "p2"}, 600), sequence("s2", {"p2", "p-gone", "p3", "p1"}, 270)})
        content.sequences.emplace(s.id, s);
    auto& courses = state.userData.courses.mutate();
    Models::CourseData::StartedCourse started;
    started.focusId = "calm";
    started.progress = progress;
    for (int i = 0; i < 3; ++i) started.classes.push_back(zaveClass("Course " + std::to_string(i + 1), {"s1", "s2"}));
    // The key here, started.focusId and currentCourseFocusId have to be the same id, or the
    // current course could not be found among the started ones.
    courses.startedCourses.wrappedValue.emplace("calm", started);
    courses.currentCourseFocusId = "calm";
    state.mivell.remoteConfiguration().remoteConfiguration = settings(false);
    return state;
}

inline AppState showing(UIState::ClassDetailState::ClassType type, AppState base = state()) {
    base.uiState.classDetail.currentClassType = std::move(type);
    return base;
}

} // namespace ClassDetailsFixtures
