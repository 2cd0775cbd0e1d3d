#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Ostrel {

// Why a lookup found nothing. Two errors are equal when they are the same
// case, whatever a network error carries. `cancelled`: the lookup was
// cancelled while a level that answers every lookup (the memory level) ran
// it; its completion runs once, with this.
struct CacheError {
    enum class Case { networkError, miss, emptyBulk, partial, inconsistentInflightStatus, malformedURL, cancelled };

    Case kind;
    std::optional<Foundation::Error> underlying;  // networkError only

    static CacheError networkError(std::optional<Foundation::Error> error = std::nullopt) {
        return {Case::networkError, std::move(error)};
    }
    static CacheError miss() { return {Case::miss, std::nullopt}; }
    static CacheError emptyBulk() { return {Case::emptyBulk, std::nullopt}; }
    static CacheError partial() { return {Case::partial, std::nullopt}; }
    static CacheError inconsistentInflightStatus() { return {Case::inconsistentInflightStatus, std::nullopt}; }
    static CacheError malformedURL() { return {Case::malformedURL, std::nullopt}; }
    static CacheError cancelled() { return {Case::cancelled, std::nullopt}; }

    friend bool operator==(const CacheError& a, const CacheError& b) { return a.kind == b.kind; }
};

// Names of the entries of a metadata map.
enum class MetadataKeys { filepath, filename, key };
std::string_view toString(MetadataKeys key);  // "filepath", "filename", "entry_key"
std::optional<MetadataKeys> metadataKeysFromString(std::string_view text);

// Text entries that travel with a value.
using Metadata = std::map<std::string, std::string>;

} // namespace Ostrel
