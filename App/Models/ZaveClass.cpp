#include "App/Models/ZaveClass.hpp"

#include "App/Models/ContentCodingSupport.hpp"

namespace Models {

std::optional<Level> ZaveClass::hardestSequenceLevel(const std::unordered_map<ContentID, Sequence>& table) const {
    std::optional<Level> hardest;
    for (const auto& id : sequences) {
        const auto found = table.find(id);
        if (found == table.end()) continue;
        if (!hardest || found->second.level > *hardest) hardest = found->second.level;
    }
    return hardest;
}

Foundation::Decoded<ZaveClass> ZaveClass::decode(const Foundation::Decoder& decoder) {
    ZAVE_KEYED_CONTAINER(decoder, c);
    ZAVE_DECODE(c, name, std::string, "name");
    ZAVE_DECODE(c, duration, ClassDuration, "duration");
    ZAVE_DECODE(c, userLevelModifier, double, "userLevelModifier");
    ZAVE_DECODE(c, focusId, ContentID, "focusId");
    ZAVE_DECODE(c, sequences, std::vector<ContentID>, "sequences");
    ZAVE_DECODE_IF_PRESENT(c, creationDate, Foundation::Date, "creationDate");
    ZAVE_DECODE_IF_PRESENT(c, coverImageURL, Foundation::URL, "coverImageURL");
    ZAVE_DECODE(c, skeletonID, ContentID, "skeletonID");
    return ZaveClass{std::move(*name),      *duration,           *userLevelModifier,        std::move(*focusId),
                     std::move(*sequences), *creationDate,       std::move(*coverImageURL), std::move(*skeletonID)};
}

Foundation::EncodeResult ZaveClass::encode(const Foundation::Encoder& encoder) const {
    auto c = encoder.container();
    ZAVE_ENCODE(c, "name", name);
    ZAVE_ENCODE(c, "duration", duration);
    ZAVE_ENCODE(c, "userLevelModifier", userLevelModifier);
    ZAVE_ENCODE(c, "focusId", focusId);
    ZAVE_ENCODE(c, "sequences", sequences);
    ZAVE_ENCODE_IF_PRESENT(c, "creationDate", creationDate);
    ZAVE_ENCODE_IF_PRESENT(c, "coverImageURL", coverImageURL);
    ZAVE_ENCODE(c, "skeletonID", skeletonID);
    return {};
}

std::optional<DifficultyType> difficultyTypeFromRawValue(long long rawValue) {
    if (rawValue < 1 || rawValue > 5) return std::nullopt;
    return static_cast<DifficultyType>(rawValue);
}

} // namespace Models
