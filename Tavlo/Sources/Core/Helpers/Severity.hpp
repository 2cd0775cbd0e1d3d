#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tavlo::Tavlo {

// How grave a log line or debug event is; held as its raw value 0...4.
enum class Severity : std::int64_t { debug = 0, notice = 1, warning = 2, error = 3, critical = 4 };

inline constexpr std::array<Severity, 5> allSeverities{Severity::debug, Severity::notice, Severity::warning,
                                                       Severity::error, Severity::critical};

std::optional<Severity> severityFromRawValue(std::int64_t rawValue);
// "Debug", "Notice", "Warning", "Error", "Critical".
std::string_view name(Severity severity);

} // namespace Tavlo::Tavlo
