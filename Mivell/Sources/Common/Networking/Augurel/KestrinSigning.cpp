/*
 * Signs outgoing requests and passes on the backend's refusals of a signature. Before a request
 * goes out, the middleware takes one time from its clock and one fresh identifier, has the shared
 * Tavlo routine compute the signature, and writes the results as headers. After an answer, it
 * narrows a 400 down to a signing refusal and calls the configured callback, which
 * trackKestrinError can build. Secret, clock and callback come from the configuration, and nothing
 * is remembered between requests.
 */
#include "Mivell/Sources/Common/Networking/Augurel/KestrinSigning.hpp"

#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"
#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/Values/Text.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"

namespace Mivell::Kestrin {

std::string_view toString(Protocol protocol) { return protocol == Protocol::sha512 ? "Sha512" : "Sha256"; }

SigningHeaders sign(const Foundation::URLRequest& request, const Foundation::Date& date, std::string_view secret,
                    Protocol protocol, const std::string& requestId) {
    // One signing scheme for the whole system: the event-tracking client's.
    auto headers = ::Tavlo::kestrinHeaders(request.url, request.httpBody, date, requestId, secret);
    SigningHeaders result{headers.at(timestampHeader), headers.at(signatureHeader), headers.at(requestIdHeader),
                          std::string(toString(protocol))};
    if (protocol == Protocol::sha256) {
        // The MAC must cover the same milliseconds that go out in the timestamp header, so the
        // text is built from the header value and not from the date again: "1234" is parsed back
        // to 1234. Only the signature is replaced; the timestamp and identifier stay as the shared
        // routine gave them.
        auto text = ::Tavlo::kestrinSigningText(request.url, request.httpBody, std::stoll(result.timestamp), requestId);
        auto mac = Crypto::hmacSHA256(Crypto::bytesOf(text), Crypto::bytesOf(secret));
        result.signature = Crypto::hexString(std::span(mac.data(), mac.count()));
    }
    return result;
}

Foundation::URLRequest SigningMiddleware::signed_(Foundation::URLRequest request, const std::string& requestId) const {
    const Foundation::Date date = configuration.now();
    // The signature covers the URL and body as they are at this point, so a later step that
    // changes either would make it stale. The headers set below are not part of the signed text.
    auto headers = sign(request, date, configuration.secret, Protocol::sha512, requestId);
    request.setValue(headers.timestamp, timestampHeader);
    request.setValue(headers.signature, signatureHeader);
    request.setValue(headers.requestId, requestIdHeader);
    request.setValue(headers.protocol, protocolHeader);
    return request;
}

tl::expected<Foundation::URLRequest, Foundation::Error> SigningMiddleware::willSendRequest(Foundation::URLRequest request) {
    return signed_(std::move(request), Foundation::UUID().uuidString());
}

void SigningMiddleware::didReceive(const std::optional<Foundation::HTTPURLResponse>& response,
                                   const std::optional<Foundation::URLRequest>&,
                                   const std::optional<Foundation::Data>& data) {
    // The cheap checks come first, so a body is parsed only for a 400 that has one.
    if (!response || response->statusCode() != 400 || !data) return;
    auto serverError = Augurel::ServerError::fromBody(*data);
    if (!serverError) return;
    // Other 400 answers, such as an ordinary validation error, end here without a report.
    if (!Augurel::isSigningRejection(Augurel::Error::fromServerError(*serverError).kind())) return;
    if (configuration.reportSignatureError) configuration.reportSignatureError(400, data);
}

RequestConfiguration::ReportSignatureError trackKestrinError(std::shared_ptr<Tavlo::TavloManager> tavlo,
                                                             Quivet::Quivet monitoring) {
    // The callback owns its share of the manager, which therefore lives at least as long as the
    // callback.
    return [tavlo = std::move(tavlo), monitoring = std::move(monitoring)](int statusCode,
                                                                         const std::optional<Foundation::Data>& body) {
        // Written out by hand because __func__ inside a lambda would give "operator()".
        static constexpr const char* function = "trackKestrinError(statusCode:data:)";
        std::optional<std::string> text;
        // Without a well-formed body the "response_body" key is left out of both reports, not sent
        // empty.
        if (body && Foundation::Text::isWellFormed(body->toString())) text = body->toString();

        ::Tavlo::TavloDictionary info{{"status_code", statusCode}};
        if (text) info.emplace("response_body", *text);
        if (tavlo)
            tavlo->trackDebugEvent({.severity = ::Tavlo::Tavlo::Severity::error,
                                    .message = "Kestrin validation error",
                                    .category = "Kestrin",
                                    .info = info,
                                    .file = __FILE__,
                                    .function = function,
                                    .line = __LINE__});

        Quivet::Info monitoringInfo{{"status_code", Mornel::JSONValue(statusCode)}};
        if (text) monitoringInfo.emplace("response_body", Mornel::JSONValue(*text));
        auto path = Quivet::CategoriesPathUpTo<MivellDebugEvents::Networking>::root({})[&MivellDebugEvents::Networking::kestrin];
        if (monitoring.track)
            monitoring.track(Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, path, "Kestrin validation error",
                                                std::nullopt, std::move(monitoringInfo)),
                             __FILE__, function, __LINE__);
    };
}

} // namespace Mivell::Kestrin
