/*
 * Maps the metadata entry names to their texts and back through one table, so the two directions
 * cannot disagree.
 */
#include "Ostrel/Sources/Core/CacheError.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <array>
#include <utility>

namespace Ostrel {

namespace {
// DiskCache writes these texts into its metadata files, so after a change entries already stored
// no longer match.
constexpr std::array<std::pair<MetadataKeys, std::string_view>, 3> metadataKeyTexts{{
    {MetadataKeys::filepath, "filepath"},
    {MetadataKeys::filename, "filename"},
    {MetadataKeys::key, "entry_key"},
}};
} // namespace

std::string_view toString(MetadataKeys key) {
    return Runtime::toRawText(metadataKeyTexts, key);
}

std::optional<MetadataKeys> metadataKeysFromString(std::string_view text) {
    return Runtime::fromRawText(metadataKeyTexts, text);
}

} // namespace Ostrel
