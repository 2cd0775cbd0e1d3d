#pragma once

// Reading the enumerations of content records (source files only).

#include "App/Models/Level.hpp"
#include "Mivell/Sources/Components/RemoteContents/Internals/JSONReading.hpp"

namespace Models {

inline Level readLevel(const Mivell::Internals::ObjectReader& reader, std::string_view key) {
    return reader.rawValue<Level>(key, &levelFromString, "Level");
}

inline ClassDuration readClassDuration(const Mivell::Internals::ObjectReader& reader, std::string_view key) {
    return reader.rawValue<ClassDuration>(key, &classDurationFromString, "ClassDuration");
}

} // namespace Models
