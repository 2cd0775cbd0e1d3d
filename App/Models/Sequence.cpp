#include "App/Models/Sequence.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

namespace Models {

using Mivell::Internals::Json;

Sequence Sequence::decode(const Mivell::Internals::ObjectReader& r) {
    return Sequence{
        .type = r.id("type"),
        .level = readLevel(r, "level"),
        .startPosition = r.string("start_position"),
        .endPosition = r.string("end_position"),
        .tags = r.ids("tags"),
        .playlistURL = r.url("playlist"),
        .poses = r.ids("poses"),
        .duration = r.float32("duration"),
    };
}

void Sequence::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("type", type);
    w.set("level", Json(toString(level)));
    w.set("start_position", Json(startPosition));
    w.set("end_position", Json(endPosition));
    w.set("tags", tags);
    w.set("playlist", playlistURL);
    w.set("poses", poses);
    w.set("duration", Json(duration));
}

SequenceType SequenceType::decode(const Mivell::Internals::ObjectReader& r) {
    return SequenceType{.name = r.string("name"), .hasTags = r.boolean("has_tags"), .isTransition = r.boolean("is_transition")};
}

void SequenceType::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("name", Json(name));
    w.set("has_tags", Json(hasTags));
    w.set("is_transition", Json(isTransition));
}

Skeleton Skeleton::decode(const Mivell::Internals::ObjectReader& r) {
    return Skeleton{
        .name = r.string("name"),
        .focus = r.id("focus"),
        .duration = readClassDuration(r, "duration"),
        .tagWhitelist = r.ids("tag_whitelist"),
        .sequenceTypes = r.ids("sequence_types"),
        .sequenceConsistencies = r.booleans("sequence_consistencies"),
    };
}

void Skeleton::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("name", Json(name));
    w.set("focus", focus);
    w.set("duration", Json(toString(duration)));
    w.set("tag_whitelist", tagWhitelist);
    w.set("sequence_types", sequenceTypes);
    Json flags = Json::array();
    for (bool flag : sequenceConsistencies) flags.push_back(flag);
    w.set("sequence_consistencies", std::move(flags));
}

Tag Tag::decode(const Mivell::Internals::ObjectReader& r) { return {r.string("name")}; }
void Tag::encode(Mivell::Internals::ObjectWriter& w) const { w.set("name", Json(name)); }

} // namespace Models

MIVELL_APP_RESOURCE_CODING(::Models::Sequence);
MIVELL_APP_RESOURCE_CODING(::Models::SequenceType);
MIVELL_APP_RESOURCE_CODING(::Models::Skeleton);
MIVELL_APP_RESOURCE_CODING(::Models::Tag);
