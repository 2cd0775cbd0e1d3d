#pragma once

#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Quivet/Sources/Manager/Networking/RequestExecutor.hpp"
#include "Quivet/Sources/Models/DebugEventWithMetadata.hpp"

#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace Quivet {

// Where the monitoring service is.
class Environment {
public:
    struct Custom {
        Foundation::URL backendURL;
        friend bool operator==(const Custom&, const Custom&) = default;
    };
    struct Staging {
        friend bool operator==(const Staging&, const Staging&) = default;
    };
    struct Production {
        friend bool operator==(const Production&, const Production&) = default;
    };

    static Environment custom(Foundation::URL backendURL) { return Environment(Custom{std::move(backendURL)}); }
    static Environment staging() { return Environment(Staging{}); }
    static Environment production() { return Environment(Production{}); }
    // The environment the app uses: production.
    static Environment auto_() { return production(); }

    // The base URL of the ingestion service. Production and staging come from
    // the main bundle's information ("ZaveMonitoringURL",
    // "ZaveMonitoringStagingURL") when it names them, else from the built-in
    // addresses.
    Foundation::URL backendURL() const;

    const std::variant<Custom, Staging, Production>& value() const { return value_; }
    friend bool operator==(const Environment&, const Environment&) = default;

private:
    explicit Environment(std::variant<Custom, Staging, Production> value) : value_(std::move(value)) {}
    std::variant<Custom, Staging, Production> value_;
};

// The client of the monitoring service's ingestion request.
struct QuivetNetrove {
    // The body of an upload.
    struct IngestionRequest {
        Foundation::UUID userID;                      // "user_id"
        double sentAt = 0;                            // "sent_at": seconds since 1970
        std::vector<DebugEventWithMetadata> events;  // "payloads"

        static const Foundation::CodingKeys<IngestionRequest>& codingKeys();
    };

    using Result = tl::expected<void, RequestExecutor::Error>;

    // Uploads the list as one POST and waits for the answer; an empty list
    // succeeds at once without a request.
    std::function<Result(const std::vector<DebugEventWithMetadata>& events)> sendEvents;

    static QuivetNetrove live(Environment environment, Foundation::UUID userID, std::string appID,
                              RequestExecutor requestExecutor, Oclund::TimeProvider timeProvider);

    // The base URL with "/v2/public/apps/<appID>/events" appended to its path.
    static Foundation::URL ingestionURL(const Foundation::URL& base, const std::string& appID);
};

} // namespace Quivet
