/*
 * Carries the output of the tracking tasks to its receivers. The detail functions walk the
 * context's services in list order and give each one the same data, so an empty list sends
 * nothing. Custom events take another path: they go to the Tavlo client, and a console logger
 * among the services gets an echo. These functions are not templates, so the loops exist once
 * instead of once per state and action type.
 */
#include "Mivell/Sources/Components/Analytics/TrackingTasks/TrackingTask.hpp"

#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell {

// Searches by dynamic type, so the first match in list order wins. The pointer is borrowed from
// the service list and must not outlive it; null means no such service.
ConsoleLoggerTrackingService* ExecutionContext::consoleLoggerTrackingService() const {
    for (const auto& service : trackingServices)
        if (auto* console = dynamic_cast<ConsoleLoggerTrackingService*>(service.get())) return console;
    return nullptr;
}

void ExecutionContext::trackCustomEvent(const std::string& in, const Tavlo::TavloDictionary& data) const {
    // The echo carries a prefix that sets it apart from user actions: "UserFeedback" is logged as
    // "trackCustomEvent [UserFeedback]".
    if (auto* console = consoleLoggerTrackingService()) console->trackTavloSpecificEvent("trackCustomEvent [" + in + "]", data);
    tavlo->trackCustomEvent(in, data);
}

namespace detail {

void sendUserAction(const ExecutionContext& context, const std::string& name, const Tavlo::TavloDictionary& data) {
    for (const auto& service : context.trackingServices) service->trackUserAction(name, data);
}

void sendUserInfo(const ExecutionContext& context, const Tavlo::TavloDictionary& data) {
    for (const auto& service : context.trackingServices) service->updateUserInfo(data);
}

void sendSessionData(const ExecutionContext& context, const Tavlo::TavloDictionary& data) {
    for (const auto& service : context.trackingServices) service->updateSessionData(data);
}

// The file and line macros expand inside this function, so each log sent here reports this place
// and not the task that caused it.
void sendLog(const ExecutionContext& context, const std::string& logName, Tavlo::Tavlo::Severity severity,
             const Tavlo::TavloDictionary& data) {
    for (const auto& service : context.trackingServices)
        service->trackDebugEvent({.severity = severity,
                                  .message = logName,
                                  .category = "legacy_track_log",
                                  .info = data,
                                  .file = __FILE__,
                                  .function = "execute(context:previousState:nextState:dispatchable:)",
                                  .line = __LINE__});
}

void sendDebugEvent(const ExecutionContext& context, const DebugEventFields& event, const Tavlo::TavloDictionary& info) {
    for (const auto& service : context.trackingServices)
        service->trackDebugEvent({.severity = event.severity,
                                  .message = event.message,
                                  .category = event.category,
                                  .domain = event.domain,
                                  .code = event.code,
                                  .type = event.type,
                                  .description = event.description,
                                  .info = info,
                                  .file = event.file,
                                  .function = event.function,
                                  .line = event.line});
}

DebugEventFields legacyLogFields(std::string logName, Tavlo::Tavlo::Severity severity) {
    // Filled by position: the four empty values are domain, code, type and description, in the
    // order DebugEventFields declares them.
    return {severity,     std::move(logName), "legacy_track_log",
            std::nullopt, std::nullopt,       std::nullopt,
            std::nullopt, __FILE__,           "init(logName:severity:shouldExecute:logDataClosure:)",
            __LINE__};
}

} // namespace detail
} // namespace Mivell
