// The control interface on its own loopback port: every request carries the
// token in "Control-Token"; bodies and answers are JSON.
//   POST /faults           {"service", "path", "kind", "status", "body", "delay_ms", "times"}
//   POST /reset            {"users": bool}
//   GET  /received?service=<name>
//   GET  /tracking/events, GET /monitoring/payloads
//   POST /content/deployments {"id", "languages", "seed", "poses", "sequences", "timestamp", "publish", "tag"}
//   POST /backend/settings {key: value, ...}
//   POST /backend/staff    {"keychain_id", "staff"}
//   POST /backend/estimate {"estimate": number or null}
#include "Tools/LocalServices/ServicesImpl.hpp"

namespace LocalServices {
namespace {

// Headers become an array of [name, value] pairs and not an object, so repeated names and their
// order survive.
Json receivedJSON(const Received& entry) {
    Json headers = Json::array();
    for (const auto& [name, value] : entry.headers) headers.push_back(Json::array({name, value}));
    return Json{{"method", entry.method},   {"path", entry.path},       {"query", entry.query},
                {"headers", headers},        {"body", entry.decodedBody}, {"status", entry.status},
                {"answer", entry.answer}};
}

// The stored texts are JSON themselves and are parsed so that the answer nests objects instead of
// quoted strings. A text that fails to parse throws, which the route wrapper turns into a 400.
Json listJSON(const std::vector<std::string>& texts) {
    Json list = Json::array();
    for (const auto& text : texts) list.push_back(Json::parse(text));
    return list;
}

} // namespace

// Gives nullopt when the kind is absent, not a string or unknown. An optional field of the wrong
// type throws from value() instead, and the route wrapper answers that with 400.
std::optional<Fault> faultFromJSON(const Json& body) {
    Fault fault;
    if (!body.is_object() || !body.contains("kind") || !body["kind"].is_string()) return std::nullopt;
    auto kind = faultKindFromString(body["kind"]);
    if (!kind) return std::nullopt;
    fault.kind = *kind;
    // The default depends on the kind: 502 for an HTML error page, 500 for the others. An explicit
    // status wins over both.
    fault.status = body.value("status", fault.kind == Fault::Kind::htmlErrorPage ? 502 : 500);
    fault.body = body.value("body", std::string());
    fault.delay = std::chrono::milliseconds(body.value("delay_ms", 0));
    fault.times = body.value("times", 0);
    return fault;
}

void Services::Impl::installControl() {
    // Wraps each control handler with the token check, the parsing and the error answers, so the
    // handlers below deal only with a parsed body.
    auto route = [this](const std::string& method, const std::string& path,
                        std::function<Response(const Request&, const Json& body)> handler) {
        // The handler is captured by copy because the parameter ends with this call, while the
        // route goes on using it.
        control->route(method, path, [this, handler](const Request& request) {
            // Comes before parsing, so a request without the token gets 401 whatever its body
            // holds.
            if (request.header("Control-Token") != token) return errorResponse(401, 401, "Unauthorized");
            // An empty body counts as {}, which lets GET requests through. With exceptions turned
            // off, malformed text yields a discarded value, tested next.
            Json body = request.body.empty() ? Json::object() : Json::parse(request.body, nullptr, false);
            if (body.is_discarded()) return errorResponse(400, 400, "Malformed body");
            // Handlers read fields with at(), get() and value(), which throw on a missing key or a
            // wrong type. Catching here turns these into a 400 naming the cause.
            try {
                return handler(request, body);
            } catch (const Json::exception& error) {
                return errorResponse(400, 400, "Malformed body", error.what());
            }
        });
    };
    route("POST", "/faults", [this](const Request&, const Json& body) {
        auto service = serviceFromString(body.value("service", std::string()));
        auto fault = faultFromJSON(body);
        const std::string path = body.value("path", std::string());
        // The empty test must precede path[0]. Faults are looked up by path, hence the leading
        // slash.
        if (!service || !fault || path.empty() || path[0] != '/')
            return errorResponse(400, 400, "A fault needs a service, a path and a kind");
        std::lock_guard lock(mutex);
        // Keyed by service and path: a second fault for the same pair replaces the first and
        // starts with its own count.
        faults[{*service, path}] = ScriptedFault{*fault, fault->times};
        return jsonResponse(200, Json::object());
    });
    route("POST", "/reset", [this](const Request&, const Json& body) {
        reset(body.value("users", false));
        return jsonResponse(200, Json::object());
    });
    route("GET", "/received", [this](const Request& request, const Json&) {
        const std::string prefix = "service=";
        // Matches only at the start of the query and takes all that follows as the name, so
        // "service=content&x=1" asks for "content&x=1".
        auto service = request.query.rfind(prefix, 0) == 0 ? serviceFromString(request.query.substr(prefix.size()))
                                                            : std::nullopt;
        if (!service) return errorResponse(400, 400, "Name a service: ?service=backend|content|tracking|monitoring");
        Json list = Json::array();
        std::lock_guard lock(mutex);
        for (const auto& entry : received[static_cast<int>(*service)]) list.push_back(receivedJSON(entry));
        return jsonResponse(200, list);
    });
    route("GET", "/tracking/events", [this](const Request&, const Json&) {
        std::lock_guard lock(mutex);
        return jsonResponse(200, listJSON(trackingEvents));
    });
    route("GET", "/monitoring/payloads", [this](const Request&, const Json&) {
        std::lock_guard lock(mutex);
        return jsonResponse(200, listJSON(monitoringPayloads));
    });
    route("POST", "/content/deployments", [this](const Request&, const Json& body) {
        Deployment deployment;
        // The id is the one required field; without it at() throws and the answer is 400. This and
        // the fields down to the timestamp are read before the lock, so an error in them leaves
        // the deployments untouched.
        deployment.id = body.at("id").get<std::int64_t>();
        if (body.contains("languages")) deployment.languages = body["languages"].get<std::vector<std::string>>();
        if (deployment.languages.empty()) deployment.languages = {"en"};
        // Each absent field keeps the default that Deployment itself carries.
        deployment.content.seed = body.value("seed", deployment.content.seed);
        deployment.content.poses = body.value("poses", deployment.content.poses);
        deployment.content.sequences = body.value("sequences", deployment.content.sequences);
        deployment.timestamp = body.value("timestamp", deployment.timestamp);
        // As one added in code: its media addresses name this host, which serves them.
        deployment = served(std::move(deployment));
        std::lock_guard lock(mutex);
        // Same order as addDeployment: store, publish if asked, then route, all under one lock, so
        // no metadata request sees a half-added deployment.
        deployments[deployment.id] = deployment;
        if (body.value("publish", false)) published = deployment.id;
        // Independent of publish: a deployment can be reachable through its tag while the
        // published one stays as it was.
        if (body.contains("tag")) tagged[body["tag"].get<std::string>()] = deployment.id;
        routeDeployment(deployment);
        if (options.serveMedia) routeMedia(deployment);
        return jsonResponse(200, Json::object());
    });
    route("POST", "/backend/settings", [this](const Request&, const Json& body) {
        if (!body.is_object()) return errorResponse(400, 400, "Settings are a JSON object");
        std::lock_guard lock(mutex);
        // Merges: named keys are overwritten and the others kept. Posting {"a":1} and then {"b":2}
        // leaves both, and the answer shows the whole result. An empty body therefore just reads
        // the settings.
        for (const auto& [key, value] : body.items()) settings[key] = value;
        return jsonResponse(200, settings);
    });
    route("POST", "/backend/staff", [this](const Request&, const Json& body) {
        // Both fields are read before userFor is reached, so an incomplete body changes no user.
        const std::string keychainID = body.at("keychain_id").get<std::string>();
        const bool staff = body.at("staff").get<bool>();
        std::lock_guard lock(mutex);
        userFor(keychainID)["is_quillferner"] = staff;
        saveUsers();
        return jsonResponse(200, Json::object());
    });
    route("POST", "/backend/estimate", [this](const Request&, const Json& body) {
        std::lock_guard lock(mutex);
        // Anything but a number, including null and an absent key, clears the estimate.
        if (body.contains("estimate") && body["estimate"].is_number()) estimate = body["estimate"].get<double>();
        else estimate.reset();
        return jsonResponse(200, Json::object());
    });
}

} // namespace LocalServices
