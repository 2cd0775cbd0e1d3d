/*
 * Turns a plain event into the form that is stored and uploaded, and gives that form its debug
 * text and JSON keys. The source location has no fields of its own: it travels inside info.
 */
#include "Quivet/Sources/Models/DebugEventWithMetadata.hpp"

#include "Platform/Foundation/Values/Text.hpp"
#include "Quivet/Sources/Shared/ErrorCode.hpp"

#include <cstdio>

namespace Quivet {

DebugEventWithMetadata::DebugEventWithMetadata(const DebugEvent& event, Foundation::UUID id, Foundation::Date createdAt,
                                               std::string_view file, std::string_view function, std::uint32_t line)
    : id(id),
      severity(event.severity),
      categories(event.categories),
      description(event.description),
      errorCode(event.errorCode),
      info(event.info),
      createdAt(createdAt.timeIntervalSince1970()) {
    // These writes follow the copy of the event's info, so the call site wins over a caller's own
    // "file" entry; the event passed in stays unchanged.
    info.insert_or_assign("file", Mornel::JSONValue(std::string(file)));
    info.insert_or_assign("function", Mornel::JSONValue(std::string(function)));
    info.insert_or_assign("line", Mornel::JSONValue(std::to_string(line)));
}

std::string DebugEventWithMetadata::debugDescription() const {
    char created[64];
    // Seventeen significant digits are enough to tell any two doubles apart, so the printed time
    // is exact.
    std::snprintf(created, sizeof created, "%.17g", createdAt);
    return "DebugEventWithMetadata(id: " + id.uuidString() + ", severity: " + std::string(toString(severity)) +
           ", categories: " + debugList(categories) + ", description: " +
           (description ? Foundation::Text::debugQuoted(*description) : std::string("nil")) +
           ", errorCode: " + (errorCode ? Foundation::Text::debugQuoted(*errorCode) : std::string("nil")) +
           ", info: " + Mornel::JSONValue(info).description() + ", createdAt: " + created + ")";
}

// Events already queued on disk are read back by these names, so renaming one affects files
// written earlier.
const Foundation::CodingKeys<DebugEventWithMetadata>& DebugEventWithMetadata::codingKeys() {
    static const Foundation::CodingKeys<DebugEventWithMetadata> keys{
        {"id", &DebugEventWithMetadata::id},
        {"severity", &DebugEventWithMetadata::severity},
        {"categories", &DebugEventWithMetadata::categories},
        {"description", &DebugEventWithMetadata::description},
        {"errorCode", &DebugEventWithMetadata::errorCode},
        {"info", &DebugEventWithMetadata::info},
        {"createdAt", &DebugEventWithMetadata::createdAt},
    };
    return keys;
}

} // namespace Quivet
