#pragma once

#include <string_view>

namespace Tavlo {

// One console line of the library, "[TAVLO] " followed by the text, written to
// the system log (subsystem "Tavlo", category "console").
void consoleLine(std::string_view text);

} // namespace Tavlo
