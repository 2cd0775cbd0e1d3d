#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

// One step of a coding path: a member name, or a position in a list (whose
// text is "Index " and the position, as the platform writes it).
struct CodingKey {
    std::string stringValue;
    std::optional<int> intValue;

    static CodingKey key(std::string_view name) { return {std::string(name), std::nullopt}; }
    static CodingKey index(int position) { return {std::string("Index ").append(std::to_string(position)), position}; }

    friend bool operator==(const CodingKey&, const CodingKey&) = default;
};

using CodingPath = std::vector<CodingKey>;

// The path as one text: members joined by ".", positions as "[n]"; the root
// alone is "(root)". For example "courses[2].focusId".
std::string describeCodingPath(const CodingPath& path);

// Why a value could not be decoded, and where.
struct DecodingError {
    enum class Kind {
        typeMismatch,   // the value has another JSON type than the one asked for
        valueNotFound,  // null (or nothing left) where a value was required
        keyNotFound,    // a required member is missing
        dataCorrupted,  // the bytes are not JSON, or the value is invalid for the type
    };

    Kind kind = Kind::dataCorrupted;
    // The type that was asked for (type mismatch, value not found).
    std::string type;
    // The member that was missing (key not found).
    std::optional<CodingKey> key;
    CodingPath codingPath;
    std::string debugDescription;
    // The error below this one (for broken JSON, the parser's error).
    std::optional<Error> underlyingError;

    static DecodingError typeMismatch(std::string type, CodingPath path, std::string description);
    static DecodingError valueNotFound(std::string type, CodingPath path, std::string description);
    static DecodingError keyNotFound(CodingKey key, CodingPath path, std::string description);
    static DecodingError dataCorrupted(CodingPath path, std::string description,
                                       std::optional<Error> underlying = std::nullopt);

    // What went wrong and where, in one line, for logs and debug events:
    // "Key not found: \"name\" at profile: No value associated with key \"name\"."
    std::string description() const;

    // The platform error form (domain "NSCocoaErrorDomain", code 4864 for
    // corrupt or mismatched data, 4865 for a missing value or key) carrying this
    // value, so that a caller can recover it with as<DecodingError>().
    Error asError() const;

    friend bool operator==(const DecodingError& a, const DecodingError& b) {
        return a.kind == b.kind && a.type == b.type && a.key == b.key && a.codingPath == b.codingPath &&
               a.debugDescription == b.debugDescription;
    }
};

std::string_view toString(DecodingError::Kind kind);

// Why a value could not be encoded, and where: the platform has one kind, an
// invalid value (a non-finite number, text that is not UTF-8, nesting too deep,
// or a top-level value that wrote nothing).
struct EncodingError {
    std::string type;  // the type of the invalid value
    CodingPath codingPath;
    std::string debugDescription;

    static EncodingError invalidValue(std::string type, CodingPath path, std::string description);

    std::string description() const;
    // The platform error form (domain "NSCocoaErrorDomain", code 4866).
    Error asError() const;

    friend bool operator==(const EncodingError&, const EncodingError&) = default;
};

inline constexpr std::string_view cocoaErrorDomain = "NSCocoaErrorDomain";

} // namespace Foundation
