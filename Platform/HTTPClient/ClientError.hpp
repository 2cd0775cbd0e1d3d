#pragma once

#include "Platform/Foundation/Values/Error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace HTTPClient {

// Every failure of the HTTP client, carried as the typed value of a
// Foundation::Error in the domain "HTTPClient.ClientError" whose code is the
// kind's number.
struct ClientError {
    // The classes of failure: building the request, moving bytes, running out
    // of time, an answer the validation refused, a body the serializer refused.
    enum class Category { requestBuild, transport, timeout, cancelled, validation, serialization };

    // One fixed number per kind.
    enum class Kind : int {
        invalidURL = 1,               // the URL cannot be built or is not absolute
        parameterEncodingFailed = 2,  // the parameters cannot be written into the request
        createURLRequestFailed = 3,   // building the request failed (for example a rewriting hook)
        sessionTaskFailed = 4,        // the transfer failed (connection refused, lost, ...)
        timedOut = 5,                 // no answer within the request's timeout
        serverTrustFailed = 6,        // the server's certificate was not accepted
        explicitlyCancelled = 7,      // the request was cancelled
        unacceptableStatusCode = 8,   // the status code is outside the accepted ones
        unacceptableContentType = 9,  // the content type does not match what was accepted
        missingContentType = 10,      // a body came without a content type
        inputDataNilOrZeroLength = 11, // no body where one is needed
        jsonSerializationFailed = 12, // the body is not JSON
        decodingFailed = 13,          // the JSON does not decode into the model
    };

    Kind kind;
    std::optional<int> statusCode;         // for unacceptableStatusCode
    std::optional<Foundation::Error> underlyingError;
    std::string detail;

    Category category() const;
    int kindNumber() const { return static_cast<int>(kind); }
};

inline constexpr std::string_view clientErrorDomain = "HTTPClient.ClientError";

std::string_view toString(ClientError::Kind kind);
std::string_view toString(ClientError::Category category);

Foundation::Error makeClientError(ClientError::Kind kind, std::string detail,
                                  std::optional<Foundation::Error> underlying = std::nullopt,
                                  std::optional<int> statusCode = std::nullopt);
// The ClientError inside `error`, when it is one.
const ClientError* asClientError(const Foundation::Error& error);

// A transport failure of the URL session as a ClientError (timeouts, trust
// failures and cancellation get their own kinds).
Foundation::Error clientErrorFromTransport(const Foundation::Error& transportError);

} // namespace HTTPClient
