#pragma once

#include "Mornel/Sources/JSON/JSONValue.hpp"
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Mivell::Augurel {

// The body the backend sends with a refused request: "message" and
// "error_code" (required), "dev_message" (optional) and every other member of
// the object, kept as it came. It is only ever read, never written.
struct ServerError {
    std::string message;
    std::int64_t errorCode = 0;
    std::optional<std::string> devMessage;
    Mornel::JSONValue::Object otherFields;

    static Foundation::Decoded<ServerError> decode(const Foundation::Decoder& decoder);
    // Decoded with a JSON decoder in its default configuration.
    static Foundation::Decoded<ServerError> fromBody(const Foundation::Data& body);

    // "<message> (code: <code>)", then " (dev: <dev message>)" when there is one.
    std::string description() const;

    friend bool operator==(const ServerError&, const ServerError&) = default;
};

// How a backend call failed.
class Error {
public:
    enum class Case {
        unknown,
        generic,
        noData,
        decodingFailed,
        malformedErrorMessage,
        kestrinSignatureMismatch,
        kestrinRepeatedTimestamp,
        kestrinTimestampTooSkewed,
        kestrinMalformedRequestID,
        kestrinInvalidProtocolException,
        kestrinMalformedKestrinRequest,
        privacyNoticeConsentMalformed,
        privacyNoticeIsAtLeast16Malformed,
        legalVersionMalformed,
        headerMissing,
        headerInvalid,
        headerWrongType,
        headerInconsistency,
        deviceNotFound,
        deviceInvalidPlatform,
        ltvNotSupported,
    };

    struct Unknown {
        std::string errorDescription;
        std::int64_t code = 0;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };
    struct Generic {
        std::int64_t code = 0;
        std::string message;
        std::optional<std::string> devMessage;
        Mornel::JSONValue::Object otherFields;
        friend bool operator==(const Generic&, const Generic&) = default;
    };
    struct NoData {
        std::string errorDescription;
        std::optional<std::int64_t> code;
        friend bool operator==(const NoData&, const NoData&) = default;
    };
    struct DecodingFailed {
        std::string errorDescription;
        friend bool operator==(const DecodingFailed&, const DecodingFailed&) = default;
    };
    struct MalformedErrorMessage {
        Foundation::Data body;
        friend bool operator==(const MalformedErrorMessage&, const MalformedErrorMessage&) = default;
    };
    using Payload = std::variant<std::monostate, Unknown, Generic, NoData, DecodingFailed, MalformedErrorMessage>;

    static Error unknown(std::string errorDescription, std::int64_t code);
    static Error generic(std::int64_t code, std::string message, std::optional<std::string> devMessage,
                         Mornel::JSONValue::Object otherFields);
    static Error noData(std::string errorDescription, std::optional<std::int64_t> code);
    static Error decodingFailed(std::string errorDescription);
    static Error malformedErrorMessage(Foundation::Data body);
    // One of the cases without payload; a case with one stops the program.
    static Error simple(Case kind);

    // The case of a server error's code (the dedicated cases keep nothing of
    // the body), or generic with the body's code, message, dev message and
    // other fields.
    static Error fromServerError(const ServerError& serverError);
    // A failure of the HTTP layer: its body read as a server error (a body that
    // is not one travels whole in malformedErrorMessage); without a body,
    // noData with the underlying error's debug description and the status code.
    static Error fromNetroveError(const ::Netrove::Netrove::Error& netroveError);

    // How a call ends when its awaited request fails. For the calls whose
    // answer must decode as the typed set-up response (the set-up and the
    // re-engagement), an answer with status 200 that did not decode is
    // decodingFailed; every other failure of the HTTP layer goes through
    // fromNetroveError; any other error is unknown with its description and code.
    enum class DecodingFailureAt200 { isDecodingFailed, readAsErrorBody };
    static Error fromRequestFailure(const Foundation::Error& error, DecodingFailureAt200 rule);

    Case kind() const { return kind_; }
    const Payload& payload() const { return payload_; }

    // The text of the case, for people.
    std::string description() const;
    // The platform error form (domain "Mivell.Augurel.Error", code the case's
    // position), carrying this value.
    Foundation::Error asError() const;
    static const Error* from(const Foundation::Error& error);

    friend bool operator==(const Error&, const Error&) = default;

private:
    Error(Case kind, Payload payload) : kind_(kind), payload_(std::move(payload)) {}

    Case kind_;
    Payload payload_;
};

inline constexpr std::string_view errorDomain = "Mivell.Augurel.Error";

// The case names, as written in the code ("kestrinSignatureMismatch").
std::string_view toString(Error::Case kind);
// The dedicated case of a server error code, if it has one.
std::optional<Error::Case> caseOfServerErrorCode(std::int64_t code);
// Whether the case is one of the backend's refusals of a request signature.
bool isSigningRejection(Error::Case kind);

} // namespace Mivell::Augurel
