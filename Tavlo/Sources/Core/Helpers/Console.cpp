/*
 * Writes at notice level, joining prefix and text into one string first, so the view needs no
 * terminator.
 */
#include "Tavlo/Sources/Core/Helpers/Console.hpp"

#include "Platform/Runtime/Log.hpp"

#include <string>

namespace Tavlo {

void consoleLine(std::string_view text) {
    Runtime::Log::write(Runtime::Log::Level::notice, "Tavlo", "console", std::string("[TAVLO] ").append(text));
}

} // namespace Tavlo
