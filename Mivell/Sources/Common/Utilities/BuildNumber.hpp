#pragma once

#include "Varnet/Sources/Varnet.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace Mivell {

// A build-number text as a decimal 64-bit integer: an optional "+" or "-",
// then digits only. Anything else (empty, "1.2.3", "12a", out of range) gives none.
std::optional<std::int64_t> parseBuildNumber(std::string_view text);

// The bundle's build number ("CFBundleVersion") as an integer; a missing or
// unreadable one stops the program with "Cannot decode CFBundleVersion from Bundle".
std::int64_t buildNumber(const Varnet::Varnet& varnet);

} // namespace Mivell
