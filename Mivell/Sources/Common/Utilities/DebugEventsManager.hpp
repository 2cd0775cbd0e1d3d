#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Tavlo/Sources/Core/Helpers/TavloValue.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavlo {
class TavloManager;
}

namespace Mivell {

// Sends debug events of the framework and the app to the tracking client.
struct DebugEventsManager {
    // No caller sends the client's lowest severity.
    enum class Severity { notice, warning, error, critical };

    std::function<void(Severity severity, const std::string& message, const std::string& category,
                       const std::optional<std::string>& domain, const std::optional<std::string>& code,
                       const std::optional<std::string>& type, const std::optional<std::string>& description,
                       const Tavlo::TavloDictionary& info, const std::string& file, const std::string& function,
                       std::uint64_t line)>
        track;

    // A platform error: its domain, its code as decimal text and its debug
    // description go as domain, code and description.
    void trackNSError(const Foundation::Error& nsError, Severity severity, const std::string& message,
               const std::string& category, const std::optional<std::string>& type, const Tavlo::TavloDictionary& info,
               const std::string& file, const std::string& function, std::uint64_t line) const;

    // Forwards to the long debug-event form of `tavlo`.
    static DebugEventsManager live(std::shared_ptr<Tavlo::TavloManager> tavlo);
};

} // namespace Mivell
