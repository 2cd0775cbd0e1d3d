#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Quivet/Sources/Models/DebugEvent.hpp"

#include <cstdint>
#include <string_view>

namespace Quivet {

// An event as it is queued on disk and uploaded: with its identifier, its
// creation time and the source location in its info.
struct DebugEventWithMetadata {
    Foundation::UUID id;
    DebugEvent::Severity severity = DebugEvent::Severity::info;
    std::vector<std::string> categories;
    std::optional<std::string> description;
    std::optional<std::string> errorCode;
    Info info;
    double createdAt = 0;  // seconds since 1970

    DebugEventWithMetadata() = default;
    // Copies the event (no category check) and writes "file", "function" and
    // "line" (the number as text) into its info, replacing same-named entries.
    DebugEventWithMetadata(const DebugEvent& event, Foundation::UUID id, Foundation::Date createdAt,
                           std::string_view file, std::string_view function, std::uint32_t line);

    // The type's name and every field with its value.
    std::string debugDescription() const;

    static const Foundation::CodingKeys<DebugEventWithMetadata>& codingKeys();

    friend bool operator==(const DebugEventWithMetadata&, const DebugEventWithMetadata&) = default;
};

} // namespace Quivet
