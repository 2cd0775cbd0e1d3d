#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Foundation {

// What every reader of JSON text from outside checks before it parses, so that
// all of them refuse the same texts: nesting of arrays and objects deeper than
// maximumJSONNestingDepth (a deep text would exhaust the stack of whatever walks
// the tree), and a NUL byte anywhere (the parser takes it for the end of the
// input, so a text after a value and a NUL would pass unread; a NUL is never
// part of a valid document). Returns what is wrong and where, or nothing.
std::optional<std::string> jsonTextProblem(std::string_view bytes);

} // namespace Foundation
