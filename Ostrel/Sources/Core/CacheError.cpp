#include "Ostrel/Sources/Core/CacheError.hpp"

#include <array>
#include <utility>

namespace Ostrel {

namespace {
constexpr std::array<std::pair<MetadataKeys, std::string_view>, 3> metadataKeyTexts{{
    {MetadataKeys::filepath, "filepath"},
    {MetadataKeys::filename, "filename"},
    {MetadataKeys::key, "entry_key"},
}};
} // namespace

std::string_view toString(MetadataKeys key) {
    for (const auto& [value, text] : metadataKeyTexts)
        if (value == key) return text;
    return {};
}

std::optional<MetadataKeys> metadataKeysFromString(std::string_view text) {
    for (const auto& [value, raw] : metadataKeyTexts)
        if (raw == text) return value;
    return std::nullopt;
}

} // namespace Ostrel
