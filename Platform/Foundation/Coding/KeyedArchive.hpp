#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace Foundation {

// Keyed archives: a binary property list ("bplist00") whose top object names an
// archiver, a root and a table of objects. The reader works on untrusted bytes
// and bounds their size, nesting and object count; a malformed archive is
// refused with an error.

// A value of a keyed archive as the reader takes it: null, a flag, a whole or
// floating number, a text, an array or a dictionary of such values. Any other
// archived object (a date, raw bytes, another class) reads as `other`, and a
// dictionary member whose key is not a text is left out.
struct ArchivedValue {
    enum class Kind { null, boolean, integer, real, text, array, dictionary, other };

    Kind kind = Kind::null;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string text;
    std::vector<ArchivedValue> elements;  // the items of an array, the values of a dictionary
    std::vector<std::string> keys;        // the keys of a dictionary, one per value

    static ArchivedValue null() { return {}; }
    static ArchivedValue flag(bool value);
    static ArchivedValue wholeNumber(std::int64_t value);
    static ArchivedValue floatingNumber(double value);
    static ArchivedValue string(std::string value);
    static ArchivedValue array(std::vector<ArchivedValue> items);
    static ArchivedValue dictionary(std::vector<std::pair<std::string, ArchivedValue>> members);

    friend bool operator==(const ArchivedValue&, const ArchivedValue&) = default;
};

namespace KeyedUnarchiver {

inline constexpr const char* errorDomain = "Foundation.KeyedUnarchiver";

enum class ErrorCode : long {
    tooLarge = 1,          // more bytes or objects than the reader accepts
    notPropertyList = 2,   // no "bplist00" header or no valid trailer
    malformed = 3,         // offsets, lengths or references out of bounds, bad text
    tooDeep = 4,           // nesting beyond the bound
    cycle = 5,             // an object that contains itself
    unsupported = 6,       // an object kind the reader does not take
    notKeyedArchive = 7,   // a property list, but not an archive of the supported shape
    notDictionaryOfTexts = 8,
};

// Largest archive the reader accepts, in bytes.
inline constexpr std::size_t maximumSize = 256 * 1024;

// The archived dictionary of texts, or an error in errorDomain with an ErrorCode
// (also when a key or a value is not a text).
tl::expected<std::map<std::string, std::string>, Error>
unarchivedDictionaryOfStrings(std::span<const std::uint8_t> bytes);

// The archive's root object, or an error in errorDomain with an ErrorCode.
tl::expected<ArchivedValue, Error> unarchivedObject(std::span<const std::uint8_t> bytes);

} // namespace KeyedUnarchiver

namespace KeyedArchiver {

// Archives a dictionary of texts in the shape KeyedUnarchiver reads back.
// Keys and values are UTF-8; a text that is not valid UTF-8 is a programming error.
std::vector<std::uint8_t> archivedData(const std::map<std::string, std::string>& dictionary);

// Archives a value (null as the platform's null object, numbers and flags as
// property-list values, arrays and dictionaries as their archived classes); an
// `other` value is a programming error.
std::vector<std::uint8_t> archivedData(const ArchivedValue& root);

} // namespace KeyedArchiver

} // namespace Foundation
