#pragma once

#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/Models/Pose.hpp"
#include "App/UI/Poses/PoseDetail/PoseDetailCells.hpp"

#include <optional>
#include <string_view>

class AppState;

// The detail screen's own state: the pose, where it was opened from, and
// whether the video covers the screen.
using PoseDetailLS = PosesLogic::PoseDetailContext;

// The raw text of a trigger, as the analytics reports it.
std::string_view toString(PosesLogic::PoseTriggerScreen trigger);

// The pose with its position and type.
struct PoseDetailVM {
    Models::Pose currentPose;
    Models::PosePosition posePosition;
    Models::PoseType poseType;
    bool isFullScreen = false;

    // None without a state or a pose, or when the content lacks the pose's
    // position or type.
    static std::optional<PoseDetailVM> make(const AppState* state, const PoseDetailLS& localState);

    // The title cell's model: names, and the level as localized text.
    PoseDetailTitleCellVM titleCellVM() const;
};
