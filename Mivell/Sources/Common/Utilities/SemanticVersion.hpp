#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace Mivell {

// A major.minor.patch version, coded as its one text and ordered part by part.
struct SemanticVersion {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    SemanticVersion() = default;
    SemanticVersion(std::int64_t major, std::int64_t minor, std::int64_t patch)
        : major(major), minor(minor), patch(patch) {}
    // Parses the text: split at every "."; the first three parts are major,
    // minor and patch, later parts are ignored. A part that is not a decimal
    // integer (an optional sign and digits, within 64 bits) reads as 0, and so
    // does a missing part ("1.2" is 1.2.0).
    explicit SemanticVersion(std::string_view text);
    SemanticVersion(const char* text) : SemanticVersion(std::string_view(text)) {}  // NOLINT: from a literal

    // The version 0.0.0, made once on first use and shared.
    static const SemanticVersion& zero();

    // "major.minor.patch" in decimal, a negative part keeping its "-".
    std::string description() const;

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
    friend std::strong_ordering operator<=>(const SemanticVersion&, const SemanticVersion&) = default;

    // One text value; a stored value that is not text fails with a type mismatch.
    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const;
    static Foundation::Decoded<SemanticVersion> decode(const Foundation::Decoder& decoder);
};

} // namespace Mivell
