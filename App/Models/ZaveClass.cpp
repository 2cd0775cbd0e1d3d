#include "App/Models/ZaveClass.hpp"

#include "Mivell/Sources/Common/State/ValueReflection.hpp"

namespace Models {

void ZaveClass::reflectFields(Mivell::ReflectedFields& fields) const {
    fields.add("name", name);
    // By its case: the stored text is the number of minutes.
    static constexpr const char* cases[] = {"m15", "m30", "m60"};
    const auto index = static_cast<std::size_t>(duration);
    fields.add("duration", Mivell::ReflectedDescription{index < 3 ? std::string("Models.ClassDuration.") + cases[index]
                                                                   : "Models.ClassDuration(" + std::to_string(index) + ")"});
    fields.add("userLevelModifier", userLevelModifier);
    fields.add("focusId", focusId);
    fields.add("sequences", sequences);
    fields.add("creationDate", creationDate);
    fields.add("coverImageURL", coverImageURL);
    fields.add("skeletonID", skeletonID);
}

std::optional<Level> ZaveClass::hardestSequenceLevel(const std::unordered_map<ContentID, Sequence>& table) const {
    std::optional<Level> hardest;
    for (const auto& id : sequences) {
        const auto found = table.find(id);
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
    if (rawValue < 1 || rawValue > 5) return std::nullopt;
    return static_cast<DifficultyType>(rawValue);
}

} // namespace Models
