/*
 * Turns tracking calls into what each receiver takes: a call on the client, a line of text for a
 * logger function, or a local notification. The client service passes calls straight on, while the
 * console and notification services ask their isEnabled function again at each event, so a switch
 * takes effect from the next one. Data maps are first converted with Tavlo::toJSONObject. The
 * console prints that object's description; a notification body prefers pretty JSON and falls back
 * to the same description.
 */
#include "Mivell/Sources/Components/Analytics/Internals/TrackingServices/TrackingService.hpp"

#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/UserNotifications/UNNotificationRequest.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

#include <cmath>

namespace Mivell {

namespace {

std::string orEmpty(const std::optional<std::string>& text) { return text ? *text : std::string(); }

// The JSON the platform's writer accepts: finite numbers only; a date as its
// description.
std::optional<Foundation::AnyJSON> toWritableJSON(const Mornel::JSONValue& value) {
    using Case = Mornel::JSONValue::Case;
    // Works recursively, and one refused value refuses the whole tree: {a: 1, b: [2, NaN]} gives
    // nullopt, not an object with b missing or shortened. The caller can then show the complete
    // data in another form instead of JSON that silently lost a member.
    switch (value.kind()) {
    case Case::string: return Foundation::AnyJSON(*value.stringValue());
    case Case::int_: return Foundation::AnyJSON(static_cast<long long>(*value.intValue()));
    case Case::double_:
        // JSON has no notation for NaN or infinity.
        if (!std::isfinite(*value.doubleValue())) return std::nullopt;
        return Foundation::AnyJSON(*value.doubleValue());
    case Case::bool_: return Foundation::AnyJSON(*value.boolValue());
    case Case::null: return Foundation::AnyJSON(nullptr);
    case Case::date: return Foundation::AnyJSON(value.description());
    case Case::array: {
        Foundation::AnyJSON::Array out;
        for (const auto& element : *value.arrayValue()) {
            auto converted = toWritableJSON(element);
            if (!converted) return std::nullopt;
            out.push_back(std::move(*converted));
        }
        return Foundation::AnyJSON(std::move(out));
    }
    case Case::object: {
        Foundation::AnyJSON::Object out;
        for (const auto& [key, member] : *value.objectValue()) {
            auto converted = toWritableJSON(member);
            if (!converted) return std::nullopt;
            out.insert_or_assign(key, std::move(*converted));
        }
        return Foundation::AnyJSON(std::move(out));
    }
    }
    // Reached only if kind() is none of the listed cases, since each of them returns.
    return std::nullopt;
}

} // namespace

std::string dataDescription(const Tavlo::TavloDictionary& data) { return Tavlo::toJSONObject(data).description(); }

// MARK: defaults

void TrackingService::trackDebugEvent(const Tavlo::DebugEventReport& report) {
    // Only message, severity and info survive this default; category, domain, code, type and
    // location are dropped. A service that wants them overrides the method, as the three services
    // below do.
    trackLog(report.message, report.severity, report.info);
}

// MARK: Tavlo

void TavloTrackingService::trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) {
    tavlo->trackUserAction(name, data);
}

void TavloTrackingService::trackLog(const std::string& named, Tavlo::Tavlo::Severity severity, const Tavlo::TavloDictionary& with) {
    // A log reaches the client as a debug event. Its file, function and line name this method, not
    // the place that logged, so the log's name in `message` is what tells events apart. The
    // designated initialisers must stay in the declaration order of DebugEventReport.
    tavlo->trackDebugEvent({.severity = severity,
                            .message = named,
                            .category = "TavloTrackingService",
                            .info = with,
                            .file = __FILE__,
                            .function = "trackLog(named:severity:with:)",
                            .line = __LINE__});
}

// Passed on whole, so the report keeps its own category and location instead of those trackLog
// fills in.
void TavloTrackingService::trackDebugEvent(const Tavlo::DebugEventReport& report) { tavlo->trackDebugEvent(report); }

void TavloTrackingService::updateSessionData(const Tavlo::TavloDictionary& with) { tavlo->updateSessionData(with); }
void TavloTrackingService::updateUserInfo(const Tavlo::TavloDictionary& with) { tavlo->updateUserInfo(with); }

// MARK: console

void ConsoleLoggerTrackingService::trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) {
    // Asked before the text is built, so a disabled logger never pays for describing the data. The
    // same order holds in the other methods of this service.
    if (!isEnabled()) return;
    loggerFunction("Tracked event '" + name + "' with data: " + dataDescription(data));
}

void ConsoleLoggerTrackingService::trackLog(const std::string& named, Tavlo::Tavlo::Severity severity,
                                            const Tavlo::TavloDictionary& with) {
    if (!isEnabled()) return;
    loggerFunction("Tracked log '" + named + "' [" + std::string(Tavlo::Tavlo::name(severity)) + "] with data: " +
                   dataDescription(with));
}

void ConsoleLoggerTrackingService::trackDebugEvent(const Tavlo::DebugEventReport& report) {
    if (!isEnabled()) return;
    // Every label is printed even when its value is absent, so reports line up when compared. The
    // location joins its parts as file#function:line, for example Cart.cpp#load:42.
    loggerFunction("Tracked debug event [" + std::string(Tavlo::Tavlo::name(report.severity)) + "]\nmessage: " +
                   report.message + "\ncategory: " + report.category + "\ndomain: " + orEmpty(report.domain) +
                   "\ncode: " + orEmpty(report.code) + "\ntype: " + orEmpty(report.type) +
                   "\ndescription: " + orEmpty(report.description) + "\ninfo: " + dataDescription(report.info) +
                   "\nlocation: " + report.file + "#" + report.function + ":" + std::to_string(report.line) +
                   "\n----------");
}

void ConsoleLoggerTrackingService::updateSessionData(const Tavlo::TavloDictionary& with) {
    if (!isEnabled()) return;
    loggerFunction("Updated session data with data: " + dataDescription(with));
}

void ConsoleLoggerTrackingService::updateUserInfo(const Tavlo::TavloDictionary& with) {
    if (!isEnabled()) return;
    loggerFunction("Updated user info with data: " + dataDescription(with));
}

// Not part of the TrackingService interface, so a caller needs the concrete console logger, which
// ExecutionContext::consoleLoggerTrackingService() looks up.
void ConsoleLoggerTrackingService::trackTavloSpecificEvent(const std::string& name, const Tavlo::TavloDictionary& data) {
    if (!isEnabled()) return;
    loggerFunction("Tavlo specific event " + name + " with data: " + dataDescription(data));
}

// MARK: notifications

void NotificationLoggerTrackingService::trackUserAction(const std::string& name, const Tavlo::TavloDictionary& data) {
    postNotification("💎 Tavlo Event", "--> " + name, data);
}

void NotificationLoggerTrackingService::trackLog(const std::string& named, Tavlo::Tavlo::Severity severity,
                                                 const Tavlo::TavloDictionary& with) {
    // This text becomes the notification's subtitle, despite the variable's name; the data map
    // fills the body. A log named checkout ends in "legacy_track_log:checkout".
    std::string body = "[";
    body += Tavlo::Tavlo::name(severity);
    body += "] --> legacy_track_log:";
    body += named;
    postNotification("💎 Tavlo Debug Event", body, with);
}

void NotificationLoggerTrackingService::trackDebugEvent(const Tavlo::DebugEventReport& report) {
    // Also a subtitle: category cart with message failed ends in "--> cart:failed".
    std::string body = "[";
    body += Tavlo::Tavlo::name(report.severity);
    body += "] --> ";
    body += report.category;
    body += ":";
    body += report.message;
    postNotification("💎 Tavlo Debug Event", body, report.info);
}

void NotificationLoggerTrackingService::updateSessionData(const Tavlo::TavloDictionary& with) {
    postNotification("💎 Tavlo SessionData updated", std::nullopt, with);
}

void NotificationLoggerTrackingService::updateUserInfo(const Tavlo::TavloDictionary& with) {
    postNotification("💎 Tavlo UserInfo updated", std::nullopt, with);
}

bool NotificationLoggerTrackingService::presentsAlert(const std::string& requestThreadIdentifier) const {
    // Repeats the conditions of postNotification, so a notification posted just before the service
    // was disabled is not presented afterwards. The identifier is the one stamped on each posted
    // request, which keeps the app's other notification threads out.
    return !dependencies.isProduction && dependencies.isEnabled() && requestThreadIdentifier == threadIdentifier;
}

std::string NotificationLoggerTrackingService::body(const Tavlo::TavloDictionary& data) {
    if (data.empty()) return "No data provided";
    const Mornel::JSONValue object = Tavlo::toJSONObject(data);
    // Text that is not UTF-8 is refused by the writer: the readable form then.
    if (auto json = toWritableJSON(object))
        if (auto text = Foundation::JSONSerialization::string(*json, {.prettyPrinted = true})) return *text;
    // Reached when a number was not finite or the writer returned no text, so data that cannot be
    // written as JSON still gets a body.
    return object.description();
}

void NotificationLoggerTrackingService::postNotification(const std::string& title,
                                                         const std::optional<std::string>& subtitle,
                                                         const Tavlo::TavloDictionary& data) {
    // The production flag comes first, so isEnabled is not even called on a production build, and
    // no body is built for a notification that will not be posted.
    if (dependencies.isProduction || !dependencies.isEnabled()) return;
    UserNotifications::UNNotificationContent content;
    content.title = title;
    content.subtitle = subtitle.value_or("");
    content.body = body(data);
    content.threadIdentifier = threadIdentifier;
    // Without an addRequest function the notification is dropped silently. Each request gets its
    // own UUID because the notification centre replaces an earlier request that has the same
    // identifier; the null trigger asks for delivery at once.
    if (dependencies.addRequest)
        dependencies.addRequest(
            UserNotifications::UNNotificationRequest::request(Foundation::UUID().uuidString(), std::move(content), nullptr));
}

} // namespace Mivell
