/*
 * Finds the hardest level of a generated class, names its coded keys, and checks raw difficulty
 * numbers before they become enumerators.
 */
#include "App/Models/ZaveClass.hpp"

namespace Models {

std::optional<Level> ZaveClass::hardestSequenceLevel(const std::unordered_map<ContentID, Sequence>& table) const {
    std::optional<Level> hardest;
    for (const auto& id : sequences) {
        const auto found = table.find(id);
        // Identifiers missing from the table are skipped; if none is found, or the class has no
        // sequences, the result stays empty.
        if (found == table.end()) continue;
        if (!hardest || found->second.level > *hardest) hardest = found->second.level;
    }
    return hardest;
}

const Foundation::CodingKeys<ZaveClass>& ZaveClass::codingKeys() {
    static const Foundation::CodingKeys<ZaveClass> keys{
        {"name", &ZaveClass::name},
        {"duration", &ZaveClass::duration},
        {"userLevelModifier", &ZaveClass::userLevelModifier},
        {"focusId", &ZaveClass::focusId},
        {"sequences", &ZaveClass::sequences},
        {"creationDate", &ZaveClass::creationDate},
        {"coverImageURL", &ZaveClass::coverImageURL},
        {"skeletonID", &ZaveClass::skeletonID},
    };
    return keys;
}

std::optional<DifficultyType> difficultyTypeFromRawValue(long long rawValue) {
    // The bounds follow the first and last enumerators: 3 gives normal, while 0 and 6 give
    // nothing.
    if (rawValue < 1 || rawValue > 5) return std::nullopt;
    return static_cast<DifficultyType>(rawValue);
}

} // namespace Models
