#pragma once

#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLResponse.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/MonitoringClient.hpp"
#include "Tavlo/Sources/Core/DependencyWrappers/TavloURLSession.hpp"
#include "Tavlo/Sources/Core/EventManager/StoredEvent.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tavlo {

// Sends one batch of events; the callback receives the batch, whether it may
// leave the pending storage, and the error when it may not.
class TavloNetrove {
public:
    using Callback = std::function<void(const std::vector<Tavlo::StoredEvent>& events, bool success,
                                        const std::optional<Foundation::Error>& error)>;
    virtual ~TavloNetrove() = default;
    virtual void send(std::vector<Tavlo::StoredEvent> events, Callback callback) = 0;
};

namespace Tavlo {

struct NetroveDependencies {
    Foundation::URL baseURL;
    std::vector<Foundation::URL> secondaryURLs;
    TavloURLSession urlSession;
    std::shared_ptr<Stovra::KVStorage> kvStorage;
    bool isTestEnvironment = true;
    std::string qfxID;
    std::string tavloVersion;
    std::string kestrinKey;
    std::string clientId;
    MonitoringClient quivet;
};

// Uploads batches as gzip-compressed, signed JSON with POST, falling back on
// the other endpoints before it gives up. Create it with std::make_shared.
class TavloNetroveImpl final : public TavloNetrove, public std::enable_shared_from_this<TavloNetroveImpl> {
public:
    struct ServerResponse {
        double delta = 0;
        double lastEventTimestamp = 0;
        static const Foundation::CodingKeys<ServerResponse>& codingKeys();
    };
    struct ServerErrorBody {
        std::int64_t errorCode = 0;
        std::string errorDescription;
        static const Foundation::CodingKeys<ServerErrorBody>& codingKeys();
    };
    struct ServerError {
        enum class Case {
            missingRequiredData, eventValidation, invalidDataFormat, unknown, replayAttack, invalidKestrinSignature,
            malformedIdRequest
        };
        ServerError(Case kind = Case::unknown, std::string message = {}, int status = 0, int httpStatus = 0,
                    std::optional<std::int64_t> errorCode = std::nullopt)
            : kind(kind), message(std::move(message)), status(status), httpStatus(httpStatus), errorCode(errorCode) {}

        Case kind;
        std::string message;  // the first three cases
        int status;           // unknown
        // The status and the error body's "error_code" as they came (not part
        // of the error's identity: two errors compare by case and payload).
        int httpStatus;
        std::optional<std::int64_t> errorCode;

        std::string description() const;
        // The case for a rejected request (status outside 200...299).
        static ServerError from(int status, const std::optional<Foundation::Data>& body);
        Foundation::Error asError() const;
        // Whether the service refused the batch itself, so that sending the
        // same events again cannot succeed: any 422 (the events fail its
        // checks), and a 400 that is not a rejection of the request's
        // signing (codes 601 to 606: a repeated request id, a skewed clock, a
        // signature that does not match), which a request signed anew may
        // pass. A 413 (isTooLarge) refuses the batch's size, not its events.
        // Every other status is a failure of the moment.
        bool refusesBatch() const;
        bool isTooLarge() const { return httpStatus == 413; }
        friend bool operator==(const ServerError& a, const ServerError& b) {
            return a.kind == b.kind && a.message == b.message && a.status == b.status;
        }
    };

    static const Stovra::KVStorageKey<double> deltaKey;               // "delta"
    static const Stovra::KVStorageKey<double> lastEventTimestampKey;  // "last_event_timestamp"
    static constexpr double timeoutInterval = 60;

    void start(NetroveDependencies dependencies);
    void send(std::vector<StoredEvent> events, Callback callback) override;

    std::optional<Foundation::URL> currentEndpoint() const;
    // The gzip-compressed JSON body {"delta", "last_event_timestamp", "events"}
    // with every event's request time set to `now`; events that cannot be
    // encoded are left out and reported; none when nothing can be sent.
    std::optional<Foundation::Data> prepareBody(const std::vector<StoredEvent>& events, double now,
                                                std::optional<double> delta, std::optional<double> lastEventTimestamp) const;
    static std::map<std::string, std::string> computeHeaders(const Foundation::URL& url, const std::string& clientId,
                                                             bool isTestEnvironment, const std::string& qfxID,
                                                             const std::string& version,
                                                             const std::optional<Foundation::Data>& body,
                                                             const std::string& secret,
                                                             const Foundation::UUID& kestrinUUID,
                                                             const Foundation::Date& kestrinNow);
    static Foundation::URLRequest prepareURLRequest(const Foundation::URL& url, const std::string& clientId,
                                                    bool isTestEnvironment, const std::string& qfxID,
                                                    const std::string& version, const Foundation::Data& body,
                                                    const std::string& secret, const Foundation::UUID& kestrinUUID,
                                                    const Foundation::Date& kestrinNow);

private:
    const NetroveDependencies& dependencies() const;
    void send(std::vector<StoredEvent> events, Foundation::URL url, std::vector<Foundation::URL> availableEndpoints,
              Callback callback);
    // Judges a final outcome: the callback's arguments and the numbers for
    // the next request.
    std::optional<ServerResponse> dataTaskCompletion(const std::optional<Foundation::Data>& data,
                                                     const std::optional<Foundation::HTTPURLResponse>& response,
                                                     const std::optional<Foundation::Error>& error, bool& success,
                                                     std::optional<Foundation::Error>& callbackError);

    std::optional<NetroveDependencies> unwrappedDependencies_;
    mutable std::mutex endpointMutex_;
    std::optional<Foundation::URL> currentEndpoint_;
};

} // namespace Tavlo
} // namespace Tavlo
