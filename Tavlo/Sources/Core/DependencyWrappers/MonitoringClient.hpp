#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo {

// What the library hands to the host's monitoring client.
struct MonitoringEvent {
    enum class Severity { critical, error, warning, info };
    Severity severity = Severity::info;
    std::vector<std::string> categories;  // outermost first
    std::optional<std::string> description;
    std::optional<std::string> errorCode;
    Mornel::JSONValue::Object info;
    std::string file;
    std::string function;
    int line = 0;
};

// The host's monitoring client as the library sees it.
struct MonitoringClient {
    std::function<void(const MonitoringEvent&)> track;

    // A client that puts `categories` in front of every event's path.
    MonitoringClient scoped(std::vector<std::string> categories) const;
    // Drops everything.
    static MonitoringClient empty();
};

} // namespace Tavlo
