/*
 * Joins the pose from the local state with its position and type from the remote content, and
 * derives the title cell's texts from the result.
 */
#include "App/UI/Poses/PoseDetail/PoseDetailVM.hpp"

#include "App/State/AppState.hpp"
#include "App/UI/Poses/PosesList/PosesListSearchCell.hpp"

std::string_view toString(PosesLogic::PoseTriggerScreen trigger) {
    // Every trigger but `zaveClass` reads as "pose_list".
    return trigger == PosesLogic::PoseTriggerScreen::zaveClass ? "class" : "pose_list";
}

std::optional<PoseDetailVM> PoseDetailVM::make(const AppState* state, const PoseDetailLS& localState) {
    if (!state || !localState.pose) return std::nullopt;
    const Models::Pose& pose = localState.pose->appDefined;
    const auto& content = state->mivell.remoteContents().resources;
    auto position = content.posePositions.find(pose.position);
    auto type = content.poseTypes.find(pose.type);
    if (position == content.posePositions.end() || type == content.poseTypes.end()) return std::nullopt;
    // The members are copies, so the model stays valid when the state changes.
    return PoseDetailVM{pose, position->second, type->second, localState.isFullScreen};
}

PoseDetailTitleCellVM PoseDetailVM::titleCellVM() const {
    // Takes the level text from the search cell, so both places word it alike.
    return {currentPose.name, currentPose.sanskritName, PosesListSearchCell::levelTitle(currentPose.level),
            posePosition.name, poseType.name};
}
