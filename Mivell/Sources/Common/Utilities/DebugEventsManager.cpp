/*
 * Connects the framework's debug events to the Tavlo client. `live` fills the `track` function
 * with a closure that maps the severity and hands the event on, and `trackNSError` breaks a
 * platform error into the plain fields `track` takes. Both paths therefore end in whatever `track`
 * holds, so replacing that one function redirects platform errors too.
 */
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"

#include "Mivell/Sources/Common/Utilities/ErrorDescription.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell {

namespace {
// The switch has no default, so compilers that check enum switches can point out a newly added
// severity that lacks a mapping here.
Tavlo::Tavlo::Severity tavloSeverity(DebugEventsManager::Severity severity) {
    switch (severity) {
    case DebugEventsManager::Severity::notice: return Tavlo::Tavlo::Severity::notice;
    case DebugEventsManager::Severity::warning: return Tavlo::Tavlo::Severity::warning;
    case DebugEventsManager::Severity::error: return Tavlo::Tavlo::Severity::error;
    case DebugEventsManager::Severity::critical: return Tavlo::Tavlo::Severity::critical;
    }
    // Reached only by a value outside the four enumerators, which is reported at the highest
    // severity.
    return Tavlo::Tavlo::Severity::critical;
}
} // namespace

void DebugEventsManager::trackNSError(const Foundation::Error& nsError, Severity severity, const std::string& message,
                               const std::string& category, const std::optional<std::string>& type,
                               const Tavlo::TavloDictionary& info, const std::string& file, const std::string& function,
                               std::uint64_t line) const {
    // `track` must be set: calling an empty `std::function` throws `std::bad_function_call`.
    track(severity, message, category, nsError.domain(), std::to_string(nsError.code()), type, nsErrorDebugDescription(nsError),
          info, file, function, line);
}

DebugEventsManager DebugEventsManager::live(std::shared_ptr<Tavlo::TavloManager> tavlo) {
    // The closure shares ownership of the client, keeping it alive as long as any copy of the
    // manager exists. `tavlo` must not be null, as it is dereferenced on each event without a
    // check.
    return {[tavlo = std::move(tavlo)](Severity severity, const std::string& message, const std::string& category,
                                       const std::optional<std::string>& domain, const std::optional<std::string>& code,
                                       const std::optional<std::string>& type,
                                       const std::optional<std::string>& description, const Tavlo::TavloDictionary& info,
                                       const std::string& file, const std::string& function, std::uint64_t line) {
        // The event's fields are filled by position, and several neighbours have the same type, so
        // a swapped pair would still compile.
        tavlo->trackDebugEvent({tavloSeverity(severity), message, category, domain, code, type, description, info, file,
                                function, line});
    }};
}

} // namespace Mivell
