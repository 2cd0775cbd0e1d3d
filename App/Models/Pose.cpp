#include "App/Models/Pose.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

namespace Models {

using Mivell::Internals::Json;

Pose Pose::decode(const Mivell::Internals::ObjectReader& r) {
    return Pose{
        .name = r.string("name"),
        .sanskritName = r.optionalString("sanskrit_name"),
        .level = readLevel(r, "level"),
        .preliminaryPoses = r.strings("preliminary_poses"),
        .position = r.id("position"),
        .type = r.id("type"),
        .instructions = r.strings("instructions"),
        .smallPreview = r.url("small_preview"),
        .playlist = r.url("playlist"),
    };
}

void Pose::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("name", Json(name));
    if (sanskritName) w.set("sanskrit_name", Json(*sanskritName));
    w.set("level", Json(toString(level)));
    w.set("preliminary_poses", Json(preliminaryPoses));
    w.set("position", position);
    w.set("type", type);
    w.set("instructions", Json(instructions));
    w.set("small_preview", smallPreview);
    w.set("playlist", playlist);
}

PosePosition PosePosition::decode(const Mivell::Internals::ObjectReader& r) { return {r.string("name")}; }
void PosePosition::encode(Mivell::Internals::ObjectWriter& w) const { w.set("name", Json(name)); }

PoseType PoseType::decode(const Mivell::Internals::ObjectReader& r) { return {r.string("name")}; }
void PoseType::encode(Mivell::Internals::ObjectWriter& w) const { w.set("name", Json(name)); }

} // namespace Models

MIVELL_APP_RESOURCE_CODING(::Models::Pose);
MIVELL_APP_RESOURCE_CODING(::Models::PosePosition);
MIVELL_APP_RESOURCE_CODING(::Models::PoseType);
