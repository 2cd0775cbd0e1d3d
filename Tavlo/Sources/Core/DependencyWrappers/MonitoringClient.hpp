#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Quivet {
struct Quivet;
}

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
    static MonitoringClient noop();
    // For set-ups that must report nothing: a call stops the program with
    // "MonitoringClient.track is unimplemented".
    static MonitoringClient unimplemented();
    // The host's monitoring client: every event becomes its debug event (same
    // severity, categories, description, error code and information), tracked
    // with the event's file, function and line.
    static MonitoringClient over(const ::Quivet::Quivet& client);
};

} // namespace Tavlo
