#pragma once

#include "Platform/Foundation/Error.hpp"

#include <tl/expected.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace Foundation {

// Keyed archives: a binary property list ("bplist00") whose top object names an
// archiver, a root and a table of objects. Only one shape is supported, the one
// older versions of the app stored: an archived dictionary whose keys and values
// are all texts. Everything else is refused with an error; the reader works on
// untrusted bytes and bounds their size, nesting and object count.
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

// The archived dictionary of texts, or an error in errorDomain with an ErrorCode.
tl::expected<std::map<std::string, std::string>, Error>
unarchivedDictionaryOfStrings(std::span<const std::uint8_t> bytes);

} // namespace KeyedUnarchiver

namespace KeyedArchiver {

// Archives a dictionary of texts in the shape KeyedUnarchiver reads back.
// Keys and values are UTF-8; a text that is not valid UTF-8 is a programming error.
std::vector<std::uint8_t> archivedData(const std::map<std::string, std::string>& dictionary);

} // namespace KeyedArchiver

} // namespace Foundation
