#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Quivet {

// The code of an error as text: its integer code in decimal (a minus sign when
// negative). The library's own errors carry the index of their case as code.
std::string code(const Foundation::Error& error);

// A list of texts as a bracketed literal: ["a", "b"].
std::string debugList(const std::vector<std::string>& texts);

} // namespace Quivet
