#pragma once

#include "Ostrel/Sources/Core/CacheError.hpp"
#include "Platform/Foundation/Values/Data.hpp"

#include <map>
#include <optional>
#include <string>

namespace Mivell {

class ReflectedFields;

// What one bulk read of the media cache found: the bytes per key, the cache's
// error for the read as a whole and the metadata per key. Equal when the three
// are equal (cache errors by their case only).
struct MultipleCacheResult {
    std::map<std::string, Foundation::Data> result;
    std::optional<Ostrel::CacheError> cacheError;
    std::map<std::string, std::map<std::string, std::string>> metadata;

    void reflectFields(ReflectedFields& fields) const;

    friend bool operator==(const MultipleCacheResult&, const MultipleCacheResult&) = default;
};

} // namespace Mivell
