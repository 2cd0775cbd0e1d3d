#include "App/Models/ZaveClass.hpp"

#include "App/Models/ContentCodingSupport.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/ResourceCodingImpl.hpp"

namespace Models {

using Mivell::Internals::Json;

std::optional<Level> ZaveClass::hardestSequenceLevel(const std::unordered_map<ContentID, Sequence>& table) const {
    std::optional<Level> hardest;
    for (const auto& id : sequences) {
        const auto found = table.find(id);
        if (found == table.end()) continue;
        if (!hardest || found->second.level > *hardest) hardest = found->second.level;
    }
    return hardest;
}

ZaveClass ZaveClass::decode(const Mivell::Internals::ObjectReader& r) {
    return ZaveClass{
        .name = r.string("name"),
        .duration = readClassDuration(r, "duration"),
        .userLevelModifier = r.number("userLevelModifier"),
        .focusId = r.id("focusId"),
        .sequences = r.ids("sequences"),
        .creationDate = r.optionalDate("creationDate"),
        .coverImageURL = r.optionalURL("coverImageURL"),
        .skeletonID = r.id("skeletonID"),
    };
}

void ZaveClass::encode(Mivell::Internals::ObjectWriter& w) const {
    w.set("name", Json(name));
    w.set("duration", Json(toString(duration)));
    w.set("userLevelModifier", Json(userLevelModifier));
    w.set("focusId", focusId);
    w.set("sequences", sequences);
    if (creationDate) w.set("creationDate", *creationDate);
    if (coverImageURL) w.set("coverImageURL", *coverImageURL);
    w.set("skeletonID", skeletonID);
}

std::optional<DifficultyType> difficultyTypeFromRawValue(long long rawValue) {
    if (rawValue < 1 || rawValue > 5) return std::nullopt;
    return static_cast<DifficultyType>(rawValue);
}

} // namespace Models

MIVELL_RECORD_CODING(::Models::ZaveClass);
