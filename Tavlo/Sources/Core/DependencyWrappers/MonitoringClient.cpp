/*
 * Builds monitoring clients, each a single `track` function: one that prefixes categories, one
 * that drops events, one that stops the program, and one that converts events for a Quivet client.
 * Clients wrap each other by copying the inner function, so they do not depend on the client they
 * were made from.
 */
#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"

#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Platform/Placeholder/Placeholder.hpp"

#include <cstdint>

namespace Tavlo {

MonitoringClient MonitoringClient::scoped(std::vector<std::string> categories) const {
    auto inner = track;
    return {[inner, categories](const MonitoringEvent& event) {
        if (!inner) return;
        MonitoringEvent scopedEvent = event;
        // Scopes nest outermost first: with scoped({"a"}).scoped({"b"}), an event in {"c"} becomes
        // {"b", "c"} and then {"a", "b", "c"}.
        scopedEvent.categories.insert(scopedEvent.categories.begin(), categories.begin(), categories.end());
        inner(scopedEvent);
    }};
}

MonitoringClient MonitoringClient::noop() {
    return {[](const MonitoringEvent&) {}};
}

MonitoringClient MonitoringClient::unimplemented() {
    return {Placeholder::unimplemented("MonitoringClient.track is unimplemented")};
}

namespace {
::Quivet::DebugEvent::Severity severityOf(MonitoringEvent::Severity severity) {
    switch (severity) {
    case MonitoringEvent::Severity::critical: return ::Quivet::DebugEvent::Severity::critical;
    case MonitoringEvent::Severity::error: return ::Quivet::DebugEvent::Severity::error;
    case MonitoringEvent::Severity::warning: return ::Quivet::DebugEvent::Severity::warning;
    case MonitoringEvent::Severity::info: return ::Quivet::DebugEvent::Severity::info;
    }
    return ::Quivet::DebugEvent::Severity::info;
}
} // namespace

MonitoringClient MonitoringClient::over(const ::Quivet::Quivet& client) {
    return {[track = client.track](const MonitoringEvent& event) {
        if (!track) return;
        // A negative line is sent as 0, since -1 would otherwise turn into 4294967295.
        track(::Quivet::DebugEvent(severityOf(event.severity), event.categories, event.description, event.errorCode,
                                   event.info),
              event.file, event.function, static_cast<std::uint32_t>(event.line < 0 ? 0 : event.line));
    }};
}

} // namespace Tavlo
