/*
 * Builds poses, filter state and a whole app state for the pose tests without any network. The
 * pieces chain together: poses go into a library, and the library goes into a state from which a
 * store can start.
 */
#pragma once

#include "App/Models/AppResourceContainer.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Poses/PosesList/PosesListLS.hpp"
#include "Platform/AVFoundation/AVFoundation.hpp"

#include <string>
#include <vector>

namespace PoseFixtures {

// The default type and position are keys that library defines, so a pose made with the defaults
// can be resolved there. The id also names the files: "1" gives 1.jpg and 1.m3u8, so different ids
// get separate videos.
inline Mivell::Resource<Models::Pose> pose(std::string id, std::string name, Models::Level level = Models::Level::beginner,
                                           std::string type = "t-standing", std::string position = "p-front") {
    auto url = [&](const char* kind) { return *Foundation::URL::string("https://127.0.0.1:9/poses/" + id + kind); };
    Models::Pose value{std::move(name), std::nullopt, level, {}, std::move(position), std::move(type),
                       {"Stand tall.", "Breathe."}, url(".jpg"), url(".m3u8")};
    // Nothing serves the video's playlist: the media engine is told its length.
    AVFoundation::AVURLAsset::setDuration(value.playlist, AVFoundation::CMTime::seconds(8));
    // The value is moved from here, so its playlist address has to be used before this point.
    return Mivell::Resource<Models::Pose>{id, "en", std::nullopt, std::nullopt, std::move(value)};
}

// The local state of the poses tab.
inline PosesListLS local(std::optional<std::string> text = std::nullopt, std::vector<Models::Level> levels = {},
                         std::vector<Models::PoseType> types = {}, std::vector<Models::PosePosition> positions = {},
                         bool menuOpened = false) {
    // With no arguments this is the unfiltered list with its menu closed.
    PosesListLS state;
    state.isMoreFiltersMenuOpened = menuOpened;
    state.textFilter = std::move(text);
    state.selectedLevels = std::move(levels);
    state.selectedTypes = std::move(types);
    state.selectedPositions = std::move(positions);
    return state;
}

// A small library: two types and two positions, one pose per interesting case.
inline AppResourceContainer library(const std::vector<Mivell::Resource<Models::Pose>>& poses) {
    AppResourceContainer content;
    for (const auto& p : poses) content.poses.emplace(p.id, p);
    // These keys must match the ones that poses carry; the second type and position give filters
    // something to exclude.
    content.poseTypes.emplace("t-standing", Models::PoseType{"Standing"});
    content.poseTypes.emplace("t-balance", Models::PoseType{"Balance"});
    content.posePositions.emplace("p-front", Models::PosePosition{"Front"});
    content.posePositions.emplace("p-side", Models::PosePosition{"Side"});
    return content;
}

inline AppState stateWith(const AppResourceContainer& content) {
    AppState state;
    // The contents are copied, so a test can alter its state without touching the library it came
    // from.
    state.mivell.remoteContents().resources = content;
    return state;
}

} // namespace PoseFixtures
