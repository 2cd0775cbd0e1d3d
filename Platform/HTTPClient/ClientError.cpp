/*
 * Builds the HTTP client's errors and sorts them. makeClientError wraps a kind, with its optional
 * status, cause and detail, into a Foundation::Error and composes the readable description;
 * clientErrorFromTransport picks the kind for a URL session failure and then goes through the same
 * function. asClientError is the way back from the general error to the typed value, from which
 * category() gives the coarser class.
 */
#include "Platform/HTTPClient/ClientError.hpp"

#include "Platform/Foundation/Networking/URLSession.hpp"

namespace HTTPClient {

// Has no default label, so a compiler that warns about unhandled enumerators can point here when a
// kind is added. Certificate failures count as transport, while timeouts and cancellation have
// classes of their own.
ClientError::Category ClientError::category() const {
    switch (kind) {
    case Kind::invalidURL:
    case Kind::parameterEncodingFailed:
    case Kind::createURLRequestFailed: return Category::requestBuild;
    case Kind::sessionTaskFailed:
    case Kind::serverTrustFailed: return Category::transport;
    case Kind::timedOut: return Category::timeout;
    case Kind::explicitlyCancelled: return Category::cancelled;
    case Kind::unacceptableStatusCode:
    case Kind::unacceptableContentType:
    case Kind::missingContentType: return Category::validation;
    case Kind::inputDataNilOrZeroLength:
    case Kind::jsonSerializationFailed:
    case Kind::decodingFailed: return Category::serialization;
    }
    return Category::transport;
}

// The views point at string literals, so they stay valid for the whole run. makeClientError starts
// its description with these names, so renaming one changes the error text.
std::string_view toString(ClientError::Kind kind) {
    switch (kind) {
    case ClientError::Kind::invalidURL: return "invalidURL";
    case ClientError::Kind::parameterEncodingFailed: return "parameterEncodingFailed";
    case ClientError::Kind::createURLRequestFailed: return "createURLRequestFailed";
    case ClientError::Kind::sessionTaskFailed: return "sessionTaskFailed";
    case ClientError::Kind::timedOut: return "timedOut";
    case ClientError::Kind::serverTrustFailed: return "serverTrustFailed";
    case ClientError::Kind::explicitlyCancelled: return "explicitlyCancelled";
    case ClientError::Kind::unacceptableStatusCode: return "unacceptableStatusCode";
    case ClientError::Kind::unacceptableContentType: return "unacceptableContentType";
    case ClientError::Kind::missingContentType: return "missingContentType";
    case ClientError::Kind::inputDataNilOrZeroLength: return "inputDataNilOrZeroLength";
    case ClientError::Kind::jsonSerializationFailed: return "jsonSerializationFailed";
    case ClientError::Kind::decodingFailed: return "decodingFailed";
    }
    return "sessionTaskFailed";
}

std::string_view toString(ClientError::Category category) {
    switch (category) {
    case ClientError::Category::requestBuild: return "requestBuild";
    case ClientError::Category::transport: return "transport";
    case ClientError::Category::timeout: return "timeout";
    case ClientError::Category::cancelled: return "cancelled";
    case ClientError::Category::validation: return "validation";
    case ClientError::Category::serialization: return "serialization";
    }
    return "transport";
}

Foundation::Error makeClientError(ClientError::Kind kind, std::string detail, std::optional<Foundation::Error> underlying,
                                  std::optional<int> statusCode) {
    std::string description = std::string(toString(kind));
    if (statusCode) description += " (" + std::to_string(*statusCode) + ")";
    // The cause's text is used only when there is no detail. A status of 404 with neither gives
    // "unacceptableStatusCode (404)".
    if (!detail.empty()) description += ": " + detail;
    else if (underlying) description += ": " + underlying->localizedDescription();
    const int number = static_cast<int>(kind);
    // The description is complete by now, so underlying and detail can be moved from.
    return Foundation::Error::typed(ClientError{kind, statusCode, std::move(underlying), std::move(detail)},
                                    std::string(clientErrorDomain), number, std::move(description));
}

const ClientError* asClientError(const Foundation::Error& error) { return error.as<ClientError>(); }

// URL errors not listed below, and errors that are no URL error, stay sessionTaskFailed. The
// original goes along as the underlying error and, as the detail is empty, supplies the
// description's text: a timeout reads "timedOut: " followed by the session's own message.
Foundation::Error clientErrorFromTransport(const Foundation::Error& transportError) {
    ClientError::Kind kind = ClientError::Kind::sessionTaskFailed;
    if (const auto* url = Foundation::asURLError(transportError)) {
        switch (url->code) {
        case Foundation::URLError::Code::timedOut: kind = ClientError::Kind::timedOut; break;
        case Foundation::URLError::Code::cancelled: kind = ClientError::Kind::explicitlyCancelled; break;
        case Foundation::URLError::Code::serverCertificateUntrusted:
        case Foundation::URLError::Code::secureConnectionFailed: kind = ClientError::Kind::serverTrustFailed; break;
        case Foundation::URLError::Code::badURL:
        case Foundation::URLError::Code::unsupportedURL: kind = ClientError::Kind::invalidURL; break;
        default: break;
        }
    }
    return makeClientError(kind, "", transportError);
}

} // namespace HTTPClient
