/*
 * Plain value types for the pose library: a pose, and the two kinds of record that classify poses.
 * A pose holds identifiers for its position and type rather than the records, so showing their
 * names takes a lookup elsewhere.
 */
#pragma once

#include "App/Models/Level.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/Resource.hpp"
#include "Platform/Foundation/Values/URL.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Models {

using ContentID = Mivell::Models::RemoteContents::ID;

// One pose of the pose library.
struct Pose {
    static constexpr std::string_view typeName = "Pose";

    std::string name;
    // May be absent, unlike `name`.
    std::optional<std::string> sanskritName;
    Level level;
    // Held as plain strings, whereas position and type below use the content identifier type.
    std::vector<std::string> preliminaryPoses;
    ContentID position;
    ContentID type;
    std::vector<std::string> instructions;
    Foundation::URL smallPreview;
    Foundation::URL playlist;

    static const Foundation::CodingKeys<Pose>& codingKeys();
    // Compares every member, so a newly added field takes part without a change here.
    friend bool operator==(const Pose&, const Pose&) = default;
};

// A body position by which poses are grouped.
struct PosePosition {
    static constexpr std::string_view typeName = "PosePosition";
    static constexpr std::string_view resourceType = "pose_position";

    std::string name;

    static const Foundation::CodingKeys<PosePosition>& codingKeys();
    friend bool operator==(const PosePosition&, const PosePosition&) = default;
};

// A kind of pose.
struct PoseType {
    static constexpr std::string_view typeName = "PoseType";
    static constexpr std::string_view resourceType = "pose_type";

    std::string name;

    static const Foundation::CodingKeys<PoseType>& codingKeys();
    friend bool operator==(const PoseType&, const PoseType&) = default;
};

} // namespace Models
