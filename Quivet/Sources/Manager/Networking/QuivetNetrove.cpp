/*
 * Uploads a list of events to the monitoring service as one blocking POST. The closure made by
 * live resolves the environment's base URL, appends the app's path, wraps the events with the user
 * id and the sending time, and passes the body to the request executor with the shared encoder.
 * Only success or the executor's error comes back.
 */
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/System/InfoSettings.hpp"
#include "Quivet/Sources/Shared/QuivetLog.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quivet {
namespace {

// The address under `key` of Info.json; one that is not an https URL is
// reported and the default used.
Foundation::URL configuredURL(const char* key, const char* fallback) {
    // The main bundle, its information and a usable URL under the key must all be there; if one is
    // missing, control falls through to the fallback, which is dereferenced unchecked and so must
    // be a literal that parses.
    if (auto bundle = Foundation::Bundle::main(); bundle && bundle->infoDictionary())
        if (auto url = Foundation::InfoSettings::httpsURL(*bundle->infoDictionary(), key, std::string(fallback) + " is used"))
            return *url;
    return *Foundation::URL::string(fallback);
}

} // namespace

Foundation::URL Environment::backendURL() const {
    // A custom address is returned as given, without a look at Info.json.
    if (const auto* custom = std::get_if<Custom>(&value_)) return custom->backendURL;
    if (std::holds_alternative<Staging>(value_))
        return configuredURL("ZaveMonitoringStagingURL", "https://monitoring-staging.zave.app");
    return configuredURL("ZaveMonitoringURL", "https://monitoring.zave.app");
}

const Foundation::CodingKeys<QuivetNetrove::IngestionRequest>& QuivetNetrove::IngestionRequest::codingKeys() {
    // The encoder sorts keys, so the order of this table doesn't show in the output: "payloads" is
    // written first, then "sent_at", then "user_id".
    static const Foundation::CodingKeys<IngestionRequest> keys{
        {"user_id", &IngestionRequest::userID},
        {"sent_at", &IngestionRequest::sentAt},
        {"payloads", &IngestionRequest::events},
    };
    return keys;
}

Foundation::URL QuivetNetrove::ingestionURL(const Foundation::URL& base, const std::string& appID) {
    // The false marks the last component as a file, not a directory, so no slash is added at the
    // end. App id "demo" gives the path "/v2/public/apps/demo/events" on a base without a path.
    return base.appendingPathComponent("v2/public/apps/" + appID + "/events", false);
}

QuivetNetrove QuivetNetrove::live(Environment environment, Foundation::UUID userID, std::string appID,
                                  RequestExecutor requestExecutor, Oclund::TimeProvider timeProvider) {
    QuivetNetrove netrove;
    netrove.sendEvents = [environment = std::move(environment), userID, appID = std::move(appID),
                          requestExecutor = std::move(requestExecutor),
                          timeProvider](const std::vector<DebugEventWithMetadata>& events) -> Result {
        if (events.empty()) return {};
        Logging::log(LogLevel::info, [&] { return "Sending " + std::to_string(events.size()) + " event(s):\n"; });
        for (const auto& event : events) Logging::log(LogLevel::info, [&] { return event.debugDescription(); });

        // Worked out anew for each send, so the bundle's settings are consulted every time unless
        // the environment is custom.
        const auto url = ingestionURL(environment.backendURL(), appID);
        IngestionRequest body{userID, timeProvider.time().timeIntervalSince1970(), events};
        auto sent = requestExecutor.syncExecute(url, RequestExecutor::HTTPMethod::post, Mornel::AnyEncodable(std::move(body)),
                                                forRequestBody());
        // The answer's bytes are dropped; the error moves on unchanged, so the caller can still
        // tell a refused request from a failed transfer.
        if (!sent) return tl::unexpected(std::move(sent.error()));
        return {};
    };
    return netrove;
}

} // namespace Quivet
