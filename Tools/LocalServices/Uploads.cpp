// Event tracking ("/v4/events": gzip, signed) and monitoring (the app's event
// collection): both check what they receive and keep what they accepted.
#include "Tools/LocalServices/ServicesImpl.hpp"

namespace LocalServices {
namespace {

// What is wrong with one tracking event, or "".
std::string eventProblem(const Json& event) {
    // The first problem found is returned, worded to follow the event's position, as in "event 3
    // has no id". The object test comes first because the lookups below need an object.
    if (!event.is_object()) return "is not an object";
    // Key, type and content are tested in this order: [] on a const value must not be used for a
    // missing key, and get<std::string>() throws on anything but a string.
    if (!event.contains("type") || !event["type"].is_string() || event["type"].get<std::string>().empty())
        return "has no type";
    if (!event.contains("id") || !event["id"].is_string() || event["id"].get<std::string>().empty()) return "has no id";
    if (!event.contains("timestamp") || !event["timestamp"].is_number()) return "has no timestamp";
    // Optional, but a number when present, since the handler reads it as a double.
    if (event.contains("request_timestamp") && !event["request_timestamp"].is_number())
        return "has a request_timestamp that is not a number";
    // Unlike type and id, app may be an empty string.
    if (!event.contains("app") || !event["app"].is_string()) return "has no app";
    if (!event.contains("user") || !event["user"].is_object()) return "has no user object";
    if (!event.contains("data") || !event["data"].is_object()) return "has no data object";
    return "";
}

// What is wrong with one monitoring payload, or "".
std::string payloadProblem(const Json& payload) {
    static const std::set<std::string> severities = {"critical", "error", "warning", "info"};
    if (!payload.is_object()) return "is not an object";
    // is_string() must come before isUppercaseUUID, as the value is passed on as a string.
    // Lower-case hex digits are refused.
    if (!payload.contains("id") || !payload["id"].is_string() || !isUppercaseUUID(payload["id"])) return "has no UUID id";
    if (!payload.contains("severity") || !payload["severity"].is_string() || !severities.contains(payload["severity"]))
        return "has no known severity";
    if (!payload.contains("categories") || !payload["categories"].is_array()) return "has no categories";
    // An empty list of categories passes.
    for (const auto& word : payload["categories"])
        if (!word.is_string()) return "has a category that is not a string";
    if (!payload.contains("info") || !payload["info"].is_object()) return "has no info object";
    if (!payload.contains("created_at") || !payload["created_at"].is_number()) return "has no created_at";
    // Both may be absent or null. An error_code of "42" is accepted, the number 42 is not.
    for (const char* key : {"description", "error_code"})
        if (payload.contains(key) && !payload[key].is_string() && !payload[key].is_null())
            return std::string("has a ") + key + " that is not a string";
    return "";
}

} // namespace

void Services::Impl::installUploads() {
    // Read once, when the handlers are installed, so the server at index 2 must already exist and
    // have its final port; the signature check gets this port with each request.
    const int trackingPort = servers[2]->port();
    // The checks run from headers to signature to body, and the first failure decides the answer.
    // An upload that is wrong in several ways therefore reports the earliest one.
    serve(Service::tracking, "POST", "/v4/events", [this, trackingPort](const Request& request) {
        // An empty header counts as missing.
        for (const char* name : {"Qfx-Id", "Tavlo-Client-ID", "Tavlo-Tester", "Tavlo-Version"})
            if (request.header(name).empty()) return trackingError(422, 100, std::string("The header ") + name + " is missing");
        if (request.header("Qfx-Id") != options.qfxID) return trackingError(422, 102, "Qfx-Id names another app");
        if (const auto tester = request.header("Tavlo-Tester"); tester != "true" && tester != "false")
            return trackingError(422, 102, "Tavlo-Tester is neither true nor false");
        if (request.header("Content-Encoding") != "gzip") return trackingError(422, 102, "The body must be gzip-compressed");
        // Compares the beginning only, so "application/json; charset=utf-8" passes too.
        if (request.header("Content-Type").rfind("application/json", 0) != 0)
            return trackingError(422, 102, "The body must be JSON");
        // Runs on the request as received, with the body still compressed; unpacking and parsing
        // come only after the signature was accepted.
        if (auto problem = signatures->check(request, trackingPort))
            return trackingError(400, problem->errorCode, problem->message + ": " + problem->detail);
        auto inflated = inflate(request.body);
        if (!inflated) return trackingError(422, 102, "The body is not a gzip stream");
        Json body = Json::parse(*inflated, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return trackingError(422, 102, "The body is not a JSON object");
        if (!body.contains("events")) return trackingError(422, 100, "events");
        if (!body["events"].is_array()) return trackingError(422, 102, "events is not an array");
        // Both are optional: a client that has had no answer yet has neither to send.
        for (const char* key : {"delta", "last_event_timestamp"})
            if (body.contains(key) && !body[key].is_number())
                return trackingError(422, 102, std::string(key) + " is not a number");
        // The loop checks the whole batch before anything is kept, so one bad event refuses all of
        // them. Both maxima start at 0, which is also what an empty events array answers with.
        double latestRequest = 0, latestEvent = 0;
        for (std::size_t i = 0; i < body["events"].size(); ++i) {
            const Json& event = body["events"][i];
            if (auto problem = eventProblem(event); !problem.empty())
                return trackingError(422, 101, "event " + std::to_string(i) + " " + problem);
            latestEvent = std::max(latestEvent, event["timestamp"].get<double>());
            if (event.contains("request_timestamp"))
                latestRequest = std::max(latestRequest, event["request_timestamp"].get<double>());
        }
        // Milliseconds to seconds, dividing by a double to keep the fraction: 1780272010000
        // becomes 1780272010.0. With a latest request time of 1780272008.5 the answer's delta is
        // 1.5; without any request time it is 0.
        const double serverTime = static_cast<double>(now()) / 1000.0;
        {
            // Held only while the events are appended, so parsing and checking do not hold up
            // other users of the lists.
            std::lock_guard lock(mutex);
            for (const auto& event : body["events"]) trackingEvents.push_back(event.dump());
        }
        // "delta": the service's clock less the client's at sending; the time of
        // the latest event received.
        return jsonResponse(200, Json{{"delta", latestRequest > 0 ? serverTime - latestRequest : 0.0},
                                      {"last_event_timestamp", latestEvent}});
    });

    // The app id becomes part of the path at installation, so the handler does not check it: an
    // upload for another id does not reach it.
    serve(Service::monitoring, "POST", "/v2/public/apps/" + options.monitoringAppID + "/events", [this](const Request& request) {
        auto bad = [](const std::string& detail) { return errorResponse(400, 400, "Malformed body", detail); };
        if (request.header("Content-Type").rfind("application/json", 0) != 0) return bad("the body must be JSON");
        Json body = Json::parse(request.body, nullptr, false);
        if (body.is_discarded() || !body.is_object()) return bad("the body is not a JSON object");
        if (!body.contains("user_id") || !body["user_id"].is_string() || !isUppercaseUUID(body["user_id"]))
            return bad("user_id is not an upper-case UUID");
        if (!body.contains("sent_at") || !body["sent_at"].is_number()) return bad("sent_at is not a number");
        if (!body.contains("payloads") || !body["payloads"].is_array()) return bad("payloads is not an array");
        // Positions count from 0. As with tracking, the whole batch is checked first, and one bad
        // payload means that none is kept.
        for (std::size_t i = 0; i < body["payloads"].size(); ++i)
            if (auto problem = payloadProblem(body["payloads"][i]); !problem.empty())
                return bad("payload " + std::to_string(i) + " " + problem);
        // The same mutex guards the tracking events; it is taken only once nothing can be refused
        // any more.
        std::lock_guard lock(mutex);
        for (const auto& payload : body["payloads"]) monitoringPayloads.push_back(payload.dump());
        return jsonResponse(200, Json::object());
    });
}

} // namespace LocalServices
