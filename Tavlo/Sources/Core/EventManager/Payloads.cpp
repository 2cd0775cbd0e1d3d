/*
 * Converts the event payloads to the JSON dictionaries that become an event's data. The data()
 * methods share small helpers that write absent optionals as null and string lists as arrays. Ids
 * and timestamps of the payloads are left out of the dictionaries, since a stored event has its
 * own fields for them. Severity's number and name conversions live here too.
 */
#include "Tavlo/Sources/Core/EventManager/Payloads.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <limits>

namespace Tavlo::Tavlo {

namespace {
using Mornel::JSONValue;

// Keeps the key present with a null value, so the set of keys in an event doesn't depend on which
// values were known.
template <class T>
JSONValue orNull(const std::optional<T>& value) {
    return value ? JSONValue(*value) : JSONValue();
}
// For an optional UUID overload resolution prefers this plain function to the template, and so the
// UUID is written as its text.
JSONValue orNull(const std::optional<Foundation::UUID>& value) {
    return value ? JSONValue(value->uuidString()) : JSONValue();
}
// Keeps the order of the texts; an empty list gives an empty array, not null.
JSONValue strings(const std::vector<std::string>& texts) {
    JSONValue::Array array;
    for (const auto& text : texts) array.emplace_back(text);
    return JSONValue(std::move(array));
}
} // namespace

std::optional<Severity> severityFromRawValue(std::int64_t rawValue) {
    // The check must come before the cast, which would accept any number: 4 gives critical, while
    // 5 and -1 give nothing. A new severity needs this bound and the name table extended.
    if (rawValue < 0 || rawValue > 4) return std::nullopt;
    return static_cast<Severity>(rawValue);
}

namespace {
constexpr std::pair<Severity, std::string_view> severityNames[] = {
    {Severity::debug, "Debug"}, {Severity::notice, "Notice"}, {Severity::warning, "Warning"},
    {Severity::error, "Error"}, {Severity::critical, "Critical"},
};
} // namespace

std::string_view name(Severity severity) { return Runtime::toRawText(severityNames, severity); }

JSONDictionary UserAction::Payload::data() const {
    return {
        {"action_kind", JSONValue(actionKind)},
        {"action_info", JSONValue(actionInfo)},
        {"seconds_from_session_start", orNull(secondsFromSessionStart)},
        {"session_id", orNull(sessionId)},
        {"process_id", JSONValue(processId.uuidString())},
        {"last_foreground_session_id", orNull(lastForegroundSessionId)},
        {"is_background_event", JSONValue(isBackgroundEvent)},
    };
}

JSONDictionary DebugEvent::Payload::data() const {
    // Source lines always fit a signed 64-bit integer; anything larger is clamped.
    auto lineNumber = static_cast<long long>(std::min<std::uint64_t>(line, std::numeric_limits<long long>::max()));
    return {
        {"severity", JSONValue(std::string(name(severity)))},
        {"message", JSONValue(message)},
        {"category", JSONValue(category)},
        {"domain", orNull(domain)},
        {"code", orNull(code)},
        {"type", orNull(type)},
        {"description", orNull(description)},
        {"info", JSONValue(info)},
        {"file", JSONValue(file)},
        {"function", JSONValue(function)},
        {"line", JSONValue(lineNumber)},
    };
}

// Nothing here is optional, so null never stands for a missing member; unchanged users simply give
// empty arrays.
JSONDictionary UserInfoUpdated::Payload::data() const {
    return {
        {"old_user_info", JSONValue(oldUserInfo)},
        {"new_user_info", JSONValue(newUserInfo)},
        {"updated_keys", strings(updatedKeys)},
        {"lost_keys", strings(lostKeys)},
    };
}

} // namespace Tavlo::Tavlo
