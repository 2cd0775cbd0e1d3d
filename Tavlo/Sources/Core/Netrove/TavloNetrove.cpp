/*
 * Uploads event batches, trying one endpoint after another, and carries two numbers from each
 * decoded reply into the next request. The public send orders the endpoints; the private one
 * builds and signs a request, and its completion either calls it again with the next endpoint or
 * passes the final outcome to dataTaskCompletion. A success makes the responding URL the starting
 * point for the next batch, kept under endpointMutex_, while the numbers live in the key-value
 * storage. start must run before send, because a missing set of dependencies ends in a fatal
 * error.
 */
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Gzip/Gzip.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Tavlo/Sources/Core/Helpers/Console.hpp"
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"

#include <algorithm>

namespace Tavlo::Tavlo {

namespace {
using Mornel::JSONValue;

// Foundation dates count from the start of 2001, so a date with the value 0 becomes 978307200
// here.
double secondsSince1970(const Foundation::Date& date) {
    return date.timeIntervalSinceReferenceDate() + Foundation::Date::timeIntervalBetween1970AndReferenceDate;
}

// Borrows the events through a pointer to avoid another copy of the batch. The pointer must be
// set, and the vector must stay alive, until encode returns.
struct ServerBody {
    std::optional<double> delta;
    std::optional<double> lastEventTimestamp;
    const std::vector<StoredEvent>* events = nullptr;

    Foundation::EncodeResult encode(const Foundation::Encoder& encoder) const {
        auto container = encoder.container();
        // An absent number leaves its key out of the JSON. The first failure ends the encoding and
        // is returned as it is.
        if (auto result = container.encodeIfPresent("delta", delta); !result) return result;
        if (auto result = container.encodeIfPresent("last_event_timestamp", lastEventTimestamp); !result) return result;
        return container.encode("events", *events);
    }
};

constexpr const char* serverErrorDomain = "Tavlo.TavloNetroveImpl.ServerError";
} // namespace

const Stovra::KVStorageKey<double> TavloNetroveImpl::deltaKey("delta");
const Stovra::KVStorageKey<double> TavloNetroveImpl::lastEventTimestampKey("last_event_timestamp");

const Foundation::CodingKeys<TavloNetroveImpl::ServerResponse>& TavloNetroveImpl::ServerResponse::codingKeys() {
    static const Foundation::CodingKeys<ServerResponse> keys{
        {"delta", &ServerResponse::delta},
        {"last_event_timestamp", &ServerResponse::lastEventTimestamp},
    };
    return keys;
}

const Foundation::CodingKeys<TavloNetroveImpl::ServerErrorBody>& TavloNetroveImpl::ServerErrorBody::codingKeys() {
    static const Foundation::CodingKeys<ServerErrorBody> keys{
        {"error_code", &ServerErrorBody::errorCode},
        {"message", &ServerErrorBody::errorDescription},
    };
    return keys;
}

// There is no default label, so a Case without a label of its own gets the final text. That text
// prints status, which from fills in only for unknown.
std::string TavloNetroveImpl::ServerError::description() const {
    switch (kind) {
    case Case::missingRequiredData: return "Missing a required data: " + message;
    case Case::eventValidation: return "Failed event validation: " + message;
    case Case::invalidDataFormat: return "Invalid data format: " + message;
    case Case::replayAttack: return "Reply attack detected";
    case Case::invalidKestrinSignature: return "Invalid Kestrin signature";
    case Case::malformedIdRequest: return "Malformed Id request";
    case Case::unknown: break;
    }
    return "Unknown error with code: " + std::to_string(status);
}

// Starts from unknown and narrows it only when both the status and the body's code match. A 422
// with code 101 becomes eventValidation with the server's message; a 422 with code 999 stays
// unknown. A body that is absent or cannot be decoded also stays unknown, with errorCode empty.
TavloNetroveImpl::ServerError TavloNetroveImpl::ServerError::from(int status, const std::optional<Foundation::Data>& body) {
    ServerError unknown{Case::unknown, {}, status, status, std::nullopt};
    if (!body) return unknown;
    auto decoded = Foundation::JSONDecoder().decode<ServerErrorBody>(*body);
    if (!decoded) return unknown;
    const auto code = decoded->errorCode;
    // Kept even when no case matches, because refusesBatch reads it: a 400 with code 602 has no
    // case here but must still count as a signing rejection.
    unknown.errorCode = code;
    // Sets status to 0 because equality compares it and only unknown uses it as payload. The real
    // status goes into httpStatus.
    const auto known = [&](Case which, std::string text) { return ServerError{which, std::move(text), 0, status, code}; };
    const auto& message = decoded->errorDescription;
    if (status == 422) {
        switch (code) {
        case 100: return known(Case::missingRequiredData, message);
        case 101: return known(Case::eventValidation, message);
        case 102: return known(Case::invalidDataFormat, message);
        default: break;
        }
    } else if (status == 400) {
        switch (code) {
        case 601: return known(Case::replayAttack, {});
        case 603: return known(Case::invalidKestrinSignature, {});
        case 604: return known(Case::malformedIdRequest, {});
        default: break;
        }
    }
    return unknown;
}

bool TavloNetroveImpl::ServerError::refusesBatch() const {
    // from yields these three kinds only with 422, so the checks on kind matter for errors
    // constructed directly, whose httpStatus defaults to 0.
    if (httpStatus == 422 || kind == Case::missingRequiredData || kind == Case::eventValidation ||
        kind == Case::invalidDataFormat)
        return true;
    if (httpStatus != 400) return false;
    // Without a code there is no sign of a signing rejection, so a 400 with an unreadable body
    // counts as a refusal of the batch, while a 400 with code 603 does not.
    const bool signingRejection = errorCode && *errorCode >= 601 && *errorCode <= 606;
    return !signingRejection;
}

// The numeric code is the position in Case, so unknown gives 3. Reordering the enumerators changes
// the codes that receivers see.
Foundation::Error TavloNetroveImpl::ServerError::asError() const {
    return Foundation::Error::typed(*this, serverErrorDomain, static_cast<long>(kind), description());
}

// The reference points into the optional, so a further call to start changes what earlier callers
// hold.
const NetroveDependencies& TavloNetroveImpl::dependencies() const {
    if (!unwrappedDependencies_) Runtime::fatalError("Call start before using the Netrove");
    return *unwrappedDependencies_;
}

void TavloNetroveImpl::start(NetroveDependencies dependencies) {
    unwrappedDependencies_ = std::move(dependencies);
    // The mutex covers only the endpoint, not the dependencies, so start has to finish before
    // other threads use the object. The URL is read from the member because the parameter has been
    // moved from.
    std::lock_guard lock(endpointMutex_);
    currentEndpoint_ = unwrappedDependencies_->baseURL;
}

// Returns a copy taken under the lock, so the caller can use it after another thread has moved the
// endpoint.
std::optional<Foundation::URL> TavloNetroveImpl::currentEndpoint() const {
    std::lock_guard lock(endpointMutex_);
    return currentEndpoint_;
}

// Orders the attempts: the current endpoint first, then the secondary URLs in their given order
// without duplicates, then the base URL. With secondaries A, B, A, base C and current endpoint B,
// the order is B, A, C.
void TavloNetroveImpl::send(std::vector<StoredEvent> events, Callback callback) {
    const auto& deps = dependencies();
    std::vector<Foundation::URL> candidates;
    for (const auto& url : deps.secondaryURLs)
        if (std::find(candidates.begin(), candidates.end(), url) == candidates.end()) candidates.push_back(url);
    if (std::find(candidates.begin(), candidates.end(), deps.baseURL) == candidates.end()) candidates.push_back(deps.baseURL);
    auto endpoint = currentEndpoint().value_or(deps.baseURL);
    // Keeps the first endpoint from being tried twice. A current endpoint that came from a
    // response and is not in the list removes nothing and is simply an extra first attempt.
    std::erase(candidates, endpoint);
    send(std::move(events), std::move(endpoint), std::move(candidates), std::move(callback));
}

void TavloNetroveImpl::send(std::vector<StoredEvent> events, Foundation::URL url,
                            std::vector<Foundation::URL> availableEndpoints, Callback callback) {
    // Runs once per attempt, so each one reads the clock and the stored numbers afresh and gets
    // its own request id, signing time and signature, which also covers the URL.
    const auto& deps = dependencies();
    double now = secondsSince1970(Foundation::Date::now());
    auto delta = deps.kvStorage->get(deltaKey);
    auto lastEventTimestamp = deps.kvStorage->get(lastEventTimestampKey);
    auto body = prepareBody(events, now, delta, lastEventTimestamp);
    // Nothing can be sent, so the batch is reported as done and may leave the pending storage. The
    // callback runs here before send returns, and the stored numbers stay as they were.
    if (!body) {
        callback(events, true, std::nullopt);
        return;
    }
    auto request = prepareURLRequest(url, deps.clientId, deps.isTestEnvironment, deps.qfxID, deps.tavloVersion, *body,
                                     deps.kestrinKey, Foundation::UUID(), Foundation::Date::now());
    // A weak pointer, so a request under way does not keep this object alive.
    std::weak_ptr<TavloNetroveImpl> weak = weak_from_this();
    // The lambda is mutable because a retry moves the captured batch, endpoints and callback
    // onwards. After that the captures are spent, so it must not run a second time.
    auto completion = [weak, events = std::move(events), availableEndpoints = std::move(availableEndpoints),
                       callback = std::move(callback)](std::optional<Foundation::Data> data,
                                                       std::optional<Foundation::HTTPURLResponse> response,
                                                       std::optional<Foundation::Error> error) mutable {
        auto self = weak.lock();
        // With the object gone there is no retry and no storage to update; the batch is reported
        // as not sent and so stays pending.
        if (!self) {
            callback(events, false, error);
            return;
        }
        bool accepted = !error && response && response->statusCode() >= 200 && response->statusCode() <= 299;
        // Any failure moves on while endpoints remain, even a 422, and is neither logged nor
        // reported; the caller learns only of the last attempt's error. The list loses one entry
        // per round, so two remaining endpoints mean at most two more requests.
        if (!accepted && !availableEndpoints.empty()) {
            auto next = availableEndpoints.front();
            availableEndpoints.erase(availableEndpoints.begin());
            self->send(std::move(events), std::move(next), std::move(availableEndpoints), std::move(callback));
            return;
        }
        bool success = false;
        std::optional<Foundation::Error> callbackError;
        auto numbers = self->dataTaskCompletion(data, response, error, success, callbackError);
        // The numbers are written before the caller hears of the outcome, so
        // that a send that follows at once carries them.
        if (numbers) {
            self->dependencies().kvStorage->set(numbers->delta, deltaKey);
            self->dependencies().kvStorage->set(numbers->lastEventTimestamp, lastEventTimestampKey);
        } else {
            // Reached after a failure, but also after an accepted batch whose reply held no
            // readable numbers. Removing both makes the next body omit the keys instead of
            // repeating old values.
            self->dependencies().kvStorage->remove(deltaKey);
            self->dependencies().kvStorage->remove(lastEventTimestampKey);
        }
        callback(events, success, callbackError);
    };
    auto task = deps.urlSession.dataTask(std::move(request), std::move(completion));
    // A data task is created suspended and does nothing until it is resumed.
    if (task) task->resume();
}

// The returned numbers and success are separate results: an empty return can accompany success.
// callbackError is written only on failure, so the caller must pass it in empty.
std::optional<TavloNetroveImpl::ServerResponse>
TavloNetroveImpl::dataTaskCompletion(const std::optional<Foundation::Data>& data,
                                     const std::optional<Foundation::HTTPURLResponse>& response,
                                     const std::optional<Foundation::Error>& error, bool& success,
                                     std::optional<Foundation::Error>& callbackError) {
    // Tested before the status, so a transport error takes precedence over a response that came
    // with it.
    if (error) {
        consoleLine("Error detected: " + error->domain() + " " + std::to_string(error->code()) + " " +
                    error->localizedDescription());
        success = false;
        callbackError = error;
        return std::nullopt;
    }
    if (response && (response->statusCode() < 200 || response->statusCode() > 299)) {
        auto serverError = ServerError::from(response->statusCode(), data);
        consoleLine("Server Error: " + serverError.description());
        success = false;
        callbackError = serverError.asError();
        return std::nullopt;
    }
    consoleLine("Events sent successfully to tavlo");
    {
        // The inner block releases the lock before the reply is decoded. The response's URL can
        // differ from the requested one after a redirect. An emptied endpoint makes the next send
        // start from the base URL.
        std::lock_guard lock(endpointMutex_);
        if (response) currentEndpoint_ = response->url();
        else currentEndpoint_.reset();
    }
    success = true;
    if (!data) return std::nullopt;
    auto decoded = Foundation::JSONDecoder().decode<ServerResponse>(*data);
    // A reply that cannot be decoded costs only the numbers. success stays true, since the batch
    // was accepted and would otherwise remain pending and be sent again.
    if (!decoded) {
        consoleLine(decoded.error().description());
        return std::nullopt;
    }
    return *decoded;
}

std::optional<Foundation::Data> TavloNetroveImpl::prepareBody(const std::vector<StoredEvent>& events, double now,
                                                              std::optional<double> delta,
                                                              std::optional<double> lastEventTimestamp) const {
    Foundation::JSONEncoder encoder;
    // The time is stamped on copies, so the caller's events, which later go to the callback, keep
    // their own values.
    std::vector<StoredEvent> copies = events;
    for (auto& copy : copies) copy.requestTimestamp = now;
    auto json = encoder.encode(ServerBody{delta, lastEventTimestamp, &copies});
    // Events are encoded one by one only after the whole batch has failed, to find the ones at
    // fault. If one of three cannot be encoded, it is reported and the other two are sent.
    if (!json) {
        std::vector<StoredEvent> kept;
        for (auto& copy : copies) {
            auto alone = encoder.encode(copy);
            if (alone) {
                kept.push_back(std::move(copy));
                continue;
            }
            dependencies().quivet.track(jsonEncodingErrorReport(
                copy, alone.error(), __FILE__, "prepareBody(events:now:delta:lastEventTimestamp:)", __LINE__));
        }
        if (kept.empty()) return std::nullopt;
        json = encoder.encode(ServerBody{delta, lastEventTimestamp, &kept});
        // The two numbers are encoded again here, so this can fail although each kept event passed
        // on its own.
        if (!json) return std::nullopt;
    }
    auto compressed = Gzip::compress(std::span(json->data(), json->count()));
    if (!compressed) {
        dependencies().quivet.track(MonitoringEvent{MonitoringEvent::Severity::error,
                                                    {"gzip_error"},
                                                    "Could not gzip the JSON encoded data",
                                                    std::nullopt,
                                                    {{"error_message", JSONValue(compressed.error().localizedDescription())}},
                                                    __FILE__,
                                                    "prepareBody(events:now:delta:lastEventTimestamp:)",
                                                    __LINE__});
        return std::nullopt;
    }
    // The move is explicit because the data sits inside the result wrapper, which a plain return
    // would copy from.
    return std::move(*compressed);
}

// The signature is computed over the body exactly as passed in, so this must be the compressed
// data. The secret only keys the signature and is not itself a header.
std::map<std::string, std::string> TavloNetroveImpl::computeHeaders(const Foundation::URL& url, const std::string& clientId,
                                                                    bool isTestEnvironment, const std::string& qfxID,
                                                                    const std::string& version,
                                                                    const std::optional<Foundation::Data>& body,
                                                                    const std::string& secret,
                                                                    const Foundation::UUID& kestrinUUID,
                                                                    const Foundation::Date& kestrinNow) {
    std::map<std::string, std::string> headers{
        {"Content-Type", "application/json"},
        {"Content-Encoding", "gzip"},
        {"Qfx-Id", qfxID},
        {"Tavlo-Client-ID", clientId},
        {"Tavlo-Tester", isTestEnvironment ? "true" : "false"},
        {"Tavlo-Version", version},
    };
    // A signing header would replace an earlier one of the same name. Moving the values is allowed
    // because the loop owns the temporary map until it ends.
    for (auto& [name, value] : kestrinHeaders(url, body, kestrinNow, kestrinUUID.uuidString(), secret))
        headers.insert_or_assign(name, std::move(value));
    return headers;
}

Foundation::URLRequest TavloNetroveImpl::prepareURLRequest(const Foundation::URL& url, const std::string& clientId,
                                                           bool isTestEnvironment, const std::string& qfxID,
                                                           const std::string& version, const Foundation::Data& body,
                                                           const std::string& secret, const Foundation::UUID& kestrinUUID,
                                                           const Foundation::Date& kestrinNow) {
    Foundation::URLRequest request(url, Foundation::URLRequestCachePolicy::useProtocolCachePolicy, timeoutInterval);
    request.httpMethod = "POST";
    // The headers are signed over the same url and body that the request carries. Changing either
    // afterwards would leave a signature that no longer matches.
    for (const auto& [name, value] : computeHeaders(url, clientId, isTestEnvironment, qfxID, version, body, secret,
                                                    kestrinUUID, kestrinNow))
        request.setValue(value, name);
    request.httpBody = body;
    return request;
}

} // namespace Tavlo::Tavlo
