#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Tavlo {

// The hardware model identifier the kernel reports (the machine field of uname).
std::string platformForTavlo();
// The bytes of a machine field up to its terminator; zero bytes are skipped.
std::string platformFromMachineField(std::string_view field);
// The language part of a locale identifier: the first non-empty piece between "_".
std::optional<std::string> languageIdentifier(std::string_view localeIdentifier);

} // namespace Tavlo
