/*
 * Maps the content's keys to the members of the pose records, with each table built on first use
 * and then shared.
 */
#include "App/Models/Pose.hpp"

namespace Models {

const Foundation::CodingKeys<Pose>& Pose::codingKeys() {
    // Each entry pairs a key with a member pointer, so the order of entries need not follow the
    // struct. A new field needs its own entry to take part in the coding.
    static const Foundation::CodingKeys<Pose> keys{
        {"name", &Pose::name},
        {"sanskrit_name", &Pose::sanskritName},
        {"level", &Pose::level},
        {"preliminary_poses", &Pose::preliminaryPoses},
        {"position", &Pose::position},
        {"type", &Pose::type},
        {"instructions", &Pose::instructions},
        {"small_preview", &Pose::smallPreview},
        {"playlist", &Pose::playlist},
    };
    return keys;
}

const Foundation::CodingKeys<PosePosition>& PosePosition::codingKeys() {
    static const Foundation::CodingKeys<PosePosition> keys{{"name", &PosePosition::name}};
    return keys;
}

const Foundation::CodingKeys<PoseType>& PoseType::codingKeys() {
    static const Foundation::CodingKeys<PoseType> keys{{"name", &PoseType::name}};
    return keys;
}

} // namespace Models
