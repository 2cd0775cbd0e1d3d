#pragma once

#include "App/Models/Pose.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <optional>
#include <string_view>

// Opens and closes a pose's details.
namespace PosesLogic {

inline constexpr std::string_view routeID = "poseDetail";

// Where a pose's details were opened from.
enum class PoseTriggerScreen { zaveClass, poseList };

// What the pose-detail screen starts from.
struct PoseDetailContext {
    std::optional<Mivell::Resource<Models::Pose>> pose;
    std::optional<PoseTriggerScreen> triggerScreen;
    bool isFullScreen = false;
};

// Shows the details of `pose`, never full screen.
struct GoToDetailView final : Vornic::ReturningSideEffect<void> {
    GoToDetailView(Mivell::Resource<Models::Pose> pose, PoseTriggerScreen trigger)
        : pose(std::move(pose)), trigger(trigger) {}
    Mivell::Resource<Models::Pose> pose;
    PoseTriggerScreen trigger;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Hides the details, then passes a soft review trigger. The fields are for
// the analytics.
struct HideDetail final : Vornic::ReturningSideEffect<void> {
    HideDetail(Mivell::Resource<Models::Pose> pose, PoseTriggerScreen trigger) : pose(std::move(pose)), trigger(trigger) {}
    Mivell::Resource<Models::Pose> pose;
    PoseTriggerScreen trigger;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace PosesLogic
