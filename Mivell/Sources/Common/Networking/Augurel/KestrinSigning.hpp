#pragma once

#include "Netrove/Sources/Core/HTTPRequest.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Quivet/Sources/Models/DebugEvent.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Tavlo {
class TavloManager;
}

namespace Mivell {

namespace MivellDebugEvents {
// The framework's category of networking events, with its node for request
// signing: "networking" / "kestrin".
struct Networking {
    std::string category = "networking";
    Quivet::SimpleCategory kestrin{"kestrin"};
};
} // namespace MivellDebugEvents

namespace Kestrin {

inline constexpr const char* timestampHeader = "Kestrin-Timestamp";
inline constexpr const char* signatureHeader = "Kestrin-Signature";
inline constexpr const char* requestIdHeader = "Kestrin-Request-Id";
inline constexpr const char* protocolHeader = "Kestrin-Protocol";

// The MAC of a signature: HMAC-SHA512 ("Sha512") or HMAC-SHA256 ("Sha256").
enum class Protocol { sha512, sha256 };
std::string_view toString(Protocol protocol);  // "Sha512", "Sha256"

// The four header values of one signed request, in this order.
struct SigningHeaders {
    std::string timestamp;
    std::string signature;
    std::string requestId;
    std::string protocol;
    friend bool operator==(const SigningHeaders&, const SigningHeaders&) = default;
};

// Signs a request made at `date` under `secret`: the signature covers the
// URL's text with every "https://" turned into "http://", the body in
// hexadecimal (empty without a body), the milliseconds since 1970 truncated
// and the request identifier, joined by ":". The event-tracking client's
// uploads are signed by the same routine.
SigningHeaders sign(const Foundation::URLRequest& request, const Foundation::Date& date, std::string_view secret,
                    Protocol protocol, const std::string& requestId);

// What signs the backend's requests: the key (from the app's settings, never
// from source, and never logged), the clock, and where the backend's refusals
// of a signature are reported.
struct RequestConfiguration {
    using ReportSignatureError = std::function<void(int statusCode, const std::optional<Foundation::Data>& body)>;

    std::string secret;
    std::function<Foundation::Date()> now;
    ReportSignatureError reportSignatureError;
};

// Reports a refused signature as the debug event "Kestrin validation error"
// to the event-tracking client (category "Kestrin") and to the monitoring
// client (networking / kestrin), with the status code and, when it is UTF-8
// text, the body.
RequestConfiguration::ReportSignatureError trackKestrinError(std::shared_ptr<Tavlo::TavloManager> tavlo,
                                                             Quivet::Quivet monitoring);

// The first middleware of every backend request: signs it with a new random
// request identifier and the configuration's clock (replacing any signing
// header it already has), and reports a 400 answer whose body is one of the
// backend's signature refusals.
struct SigningMiddleware : ::Netrove::HTTPRequestMiddleware {
    explicit SigningMiddleware(RequestConfiguration configuration) : configuration(std::move(configuration)) {}

    RequestConfiguration configuration;

    tl::expected<Foundation::URLRequest, Foundation::Error> willSendRequest(Foundation::URLRequest request) override;
    void didReceive(const std::optional<Foundation::HTTPURLResponse>& response,
                    const std::optional<Foundation::URLRequest>& request,
                    const std::optional<Foundation::Data>& data) override;

    // The same with a given request identifier.
    Foundation::URLRequest signed_(Foundation::URLRequest request, const std::string& requestId) const;
};

} // namespace Kestrin
} // namespace Mivell
