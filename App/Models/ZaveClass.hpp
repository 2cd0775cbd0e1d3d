#pragma once

#include "App/Models/Sequence.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Mivell {
class ReflectedFields;
}

namespace Models {

// A generated class. It names its focus, skeleton and sequences by content
// identifier; readers resolve them in the resource container. Persisted with
// the user's data under the field names as keys.
struct ZaveClass {
    static constexpr std::string_view typeName = "ZaveClass";

    std::string name;
    ClassDuration duration;
    double userLevelModifier;
    ContentID focusId;
    // In playing order, transitions included.
    std::vector<ContentID> sequences;
    std::optional<Foundation::Date> creationDate;
    std::optional<Foundation::URL> coverImageURL;
    ContentID skeletonID;

    // The highest level among the class's sequences found in `sequences`.
    std::optional<Level> hardestSequenceLevel(const std::unordered_map<ContentID, Sequence>& sequenceTable) const;

    static const Foundation::CodingKeys<ZaveClass>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const ZaveClass&, const ZaveClass&) = default;
};

// The five-step difficulty scale of the class and course settings.
enum class DifficultyType { easiest = 1, easier = 2, normal = 3, harder = 4, hardest = 5 };

inline constexpr DifficultyType allDifficultyTypes[] = {DifficultyType::easiest, DifficultyType::easier,
                                                        DifficultyType::normal, DifficultyType::harder,
                                                        DifficultyType::hardest};

std::optional<DifficultyType> difficultyTypeFromRawValue(long long rawValue);
inline int rawValue(DifficultyType type) { return static_cast<int>(type); }

} // namespace Models
