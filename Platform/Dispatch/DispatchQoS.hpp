#pragma once

#include <optional>
#include <string_view>

namespace Dispatch {

// Quality of service, lowest first. Work of a higher class is taken from the
// pool's backlog before work of a lower one.
enum class DispatchQoS { unspecified, background, utility, default_, userInitiated, userInteractive };

std::string_view toString(DispatchQoS qos); // "unspecified", "background", "utility", "default", ...
std::optional<DispatchQoS> qosFromString(std::string_view text);

} // namespace Dispatch
