/*
 * Turns the ways a backend call can fail into one Error value and back into text or a platform
 * error. A failed request enters at fromRequestFailure, which passes on an error that is already
 * an Error, hands HTTP failures to fromNetroveError and makes the rest unknown. There a body is
 * decoded as a ServerError, whose code picks a dedicated case or falls back to generic. One
 * constant table supplies the case names, server codes and fixed texts, and it is looked up by
 * position, so it has to follow the order of Error::Case.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"

#include "Mivell/Sources/Common/Utilities/ErrorDescription.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"

#include <utility>

namespace Mivell::Augurel {
namespace {

struct CaseEntry {
    Error::Case kind;
    std::string_view name;
    // Empty for the five cases that carry a payload; those are picked by the code below, not by a
    // number from the backend.
    std::optional<std::int64_t> serverCode;
    std::string_view text;  // the description of a case without payload
};

// Rows stand in the order of Error::Case, because entry() uses the case's value as the index:
// headerMissing is case 14 and has to be row 14, counting from 0. A case added to the enum needs
// its row at the same place, or later cases get a neighbour's name and text. The server codes need
// no order; 603 stands before 601.
constexpr CaseEntry cases[] = {
    {Error::Case::unknown, "unknown", std::nullopt, ""},
    {Error::Case::generic, "generic", std::nullopt, ""},
    {Error::Case::noData, "noData", std::nullopt, ""},
    {Error::Case::decodingFailed, "decodingFailed", std::nullopt, ""},
    {Error::Case::malformedErrorMessage, "malformedErrorMessage", std::nullopt, "Malformed error message"},
    {Error::Case::kestrinSignatureMismatch, "kestrinSignatureMismatch", 603, "Kestrin signature mismatch"},
    {Error::Case::kestrinRepeatedTimestamp, "kestrinRepeatedTimestamp", 601, "Kestrin repeated timestamp"},
    {Error::Case::kestrinTimestampTooSkewed, "kestrinTimestampTooSkewed", 602, "Kestrin Timestamp too skewed"},
    {Error::Case::kestrinMalformedRequestID, "kestrinMalformedRequestID", 604, "Kestrin malformed request ID"},
    {Error::Case::kestrinInvalidProtocolException, "kestrinInvalidProtocolException", 605,
     "Kestrin invalid protocol exception"},
    {Error::Case::kestrinMalformedKestrinRequest, "kestrinMalformedKestrinRequest", 606, "Kestrin malformed request"},
    {Error::Case::privacyNoticeConsentMalformed, "privacyNoticeConsentMalformed", 901, "Privacy Notice consent malformed"},
    {Error::Case::privacyNoticeIsAtLeast16Malformed, "privacyNoticeIsAtLeast16Malformed", 902,
     "Privacy Notice 'is at least 16' malformed"},
    {Error::Case::legalVersionMalformed, "legalVersionMalformed", 904, "Legal version malformed"},
    {Error::Case::headerMissing, "headerMissing", 1001, "Missing header"},
    {Error::Case::headerInvalid, "headerInvalid", 1002, "Invalid header"},
    {Error::Case::headerWrongType, "headerWrongType", 1003, "Wrong header type"},
    {Error::Case::headerInconsistency, "headerInconsistency", 1004, "Header inconsistency"},
    {Error::Case::deviceNotFound, "deviceNotFound", 1006, "Device not found"},
    {Error::Case::deviceInvalidPlatform, "deviceInvalidPlatform", 1500, "Invalid device platform"},
    {Error::Case::ltvNotSupported, "ltvNotSupported", 1400, "LTV not supported"},
};

const CaseEntry& entry(Error::Case kind) { return cases[static_cast<std::size_t>(kind)]; }

// The members that ServerError::decode reads into fields of their own. A member newly read there
// belongs here too, or it would also turn up in otherFields.
constexpr std::string_view reservedMembers[] = {"message", "error_code", "dev_message"};

} // namespace

// ---- ServerError ---------------------------------------------------------------

Foundation::Decoded<ServerError> ServerError::decode(const Foundation::Decoder& decoder) {
    auto container = decoder.container();
    if (!container) return tl::unexpected(std::move(container.error()));
    ServerError value;
    auto message = container->decode<std::string>("message");
    if (!message) return tl::unexpected(std::move(message.error()));
    auto code = container->decode<std::int64_t>("error_code");
    if (!code) return tl::unexpected(std::move(code.error()));
    // Two layers: the outer result fails when the member cannot be decoded as a string, while the
    // inner optional is empty when the member is absent, which is no error.
    auto dev = container->decodeIfPresent<std::string>("dev_message");
    if (!dev) return tl::unexpected(std::move(dev.error()));
    value.message = std::move(*message);
    value.errorCode = *code;
    value.devMessage = std::move(*dev);

    // The same decoder is read a second time, now as a free-form value, so that members with names
    // unknown here can be walked and kept.
    auto whole = Mornel::JSONValue::decode(decoder);
    if (!whole) return tl::unexpected(std::move(whole.error()));
    const auto* object = whole->objectValue();
    if (!object)
        return tl::unexpected(decoder.typeMismatch("Dictionary<String, JSONValue>", "Error is not in the form [String: JSONValue]"));
    for (const auto& [key, member] : *object) {
        bool reserved = false;
        for (auto name : reservedMembers) reserved = reserved || key == name;
        if (!reserved) value.otherFields.emplace(key, member);
    }
    return value;
}

Foundation::Decoded<ServerError> ServerError::fromBody(const Foundation::Data& body) {
    return Foundation::JSONDecoder().decode<ServerError>(body);
}

std::string ServerError::description() const {
    std::string text = message + " (code: " + std::to_string(errorCode) + ")";
    if (devMessage) text += " (dev: " + *devMessage + ")";
    return text;
}

// ---- Error ---------------------------------------------------------------------

Error Error::unknown(std::string errorDescription, std::int64_t code) {
    return Error(Case::unknown, Unknown{std::move(errorDescription), code});
}
Error Error::generic(std::int64_t code, std::string message, std::optional<std::string> devMessage,
                     Mornel::JSONValue::Object otherFields) {
    return Error(Case::generic, Generic{code, std::move(message), std::move(devMessage), std::move(otherFields)});
}
Error Error::noData(std::string errorDescription, std::optional<std::int64_t> code) {
    return Error(Case::noData, NoData{std::move(errorDescription), code});
}
Error Error::decodingFailed(std::string errorDescription) {
    return Error(Case::decodingFailed, DecodingFailed{std::move(errorDescription)});
}
Error Error::malformedErrorMessage(Foundation::Data body) {
    return Error(Case::malformedErrorMessage, MalformedErrorMessage{std::move(body)});
}
Error Error::simple(Case kind) {
    // Relies on the cases with a payload coming first in the enum, malformedErrorMessage being the
    // last of them. A new payload case placed after it would slip through with an empty payload,
    // and std::get in description() would then throw.
    if (static_cast<std::size_t>(kind) <= static_cast<std::size_t>(Case::malformedErrorMessage))
        Logger::fatal("Mivell.Augurel.Error." + std::string(toString(kind)) + " carries a payload",
                      Logger::MivellCategory::augurel);
    return Error(kind, std::monostate{});
}

Error Error::fromServerError(const ServerError& serverError) {
    // For example, error_code 602 gives kestrinTimestampTooSkewed and drops the message, while 700
    // has no row in the table and becomes generic with everything the body held.
    if (auto kind = caseOfServerErrorCode(serverError.errorCode)) return simple(*kind);
    return generic(serverError.errorCode, serverError.message, serverError.devMessage, serverError.otherFields);
}

Error Error::fromNetroveError(const ::Netrove::Netrove::Error& netroveError) {
    // Presence decides here, not length: a body that is present but has no bytes is not valid
    // JSON, so it ends as malformedErrorMessage and not as noData.
    if (netroveError.rawData) {
        auto serverError = ServerError::fromBody(*netroveError.rawData);
        if (!serverError) return malformedErrorMessage(*netroveError.rawData);
        return fromServerError(*serverError);
    }
    // Stays empty when no status was received, and description() then leaves out the code part.
    std::optional<std::int64_t> code;
    if (netroveError.responseCode) code = *netroveError.responseCode;
    return noData(nsErrorDebugDescription(netroveError.error), code);
}

Error Error::fromRequestFailure(const Foundation::Error& error, DecodingFailureAt200 rule) {
    // Has to come first: an Error that was already wrapped by asError() keeps its case and payload
    // instead of being flattened into unknown.
    if (const auto* own = from(error)) return *own;
    if (const auto* netroveError = ::Netrove::Netrove::asError(error)) {
        // Tested before the body is read as a server error. Otherwise a 200 answer such as
        // {"estimate": 1}, which lacks "message", would be reported as malformedErrorMessage.
        if (rule == DecodingFailureAt200::isDecodingFailed && netroveError->responseCode == 200)
            return decodingFailed(netroveError->error.localizedDescription());
        return fromNetroveError(*netroveError);
    }
    return unknown(error.localizedDescription(), error.code());
}

std::string Error::description() const {
    switch (kind_) {
    case Case::unknown: {
        const auto& p = std::get<Unknown>(payload_);
        return "Unknown error " + p.errorDescription + " (code: " + std::to_string(p.code) + ")";
    }
    case Case::generic: {
        const auto& p = std::get<Generic>(payload_);
        return "Generic augurel error " + std::to_string(p.code) + ": " + p.message +
               ". Dev message: " + p.devMessage.value_or("<nil>") +
               ". Params: " + Mornel::JSONValue(p.otherFields).description();
    }
    case Case::noData: {
        const auto& p = std::get<NoData>(payload_);
        std::string text = "No data: " + p.errorDescription;
        if (p.code) text += " (code: " + std::to_string(*p.code) + ")";
        return text;
    }
    case Case::decodingFailed: return "Decoding failed: " + std::get<DecodingFailed>(payload_).errorDescription;
    // Serves the cases without payload and also malformedErrorMessage, whose body is left out of
    // the text; callers who need it read payload().
    default: return std::string(entry(kind_).text);
    }
}

Foundation::Error Error::asError() const {
    // The platform code is the position in the enum and not the server's code:
    // kestrinTimestampTooSkewed gives 7, not 602. Reordering the enum therefore changes the codes
    // that observers of the platform error see.
    return Foundation::Error::typed(*this, std::string(errorDomain), static_cast<long>(kind_), description());
}

const Error* Error::from(const Foundation::Error& error) { return error.as<Error>(); }

std::string_view toString(Error::Case kind) { return entry(kind).name; }

std::optional<Error::Case> caseOfServerErrorCode(std::int64_t code) {
    // An empty serverCode compares unequal to every number, so the payload cases cannot be matched
    // here, not even by code 0.
    for (const auto& candidate : cases)
        if (candidate.serverCode == code) return candidate.kind;
    return std::nullopt;
}

bool isSigningRejection(Error::Case kind) {
    // A new signature refusal has to be listed here as well as in the table, since the default
    // answers false for it without any warning.
    switch (kind) {
    case Error::Case::kestrinSignatureMismatch:
    case Error::Case::kestrinRepeatedTimestamp:
    case Error::Case::kestrinTimestampTooSkewed:
    case Error::Case::kestrinMalformedRequestID:
    case Error::Case::kestrinInvalidProtocolException:
    case Error::Case::kestrinMalformedKestrinRequest: return true;
    default: return false;
    }
}

} // namespace Mivell::Augurel
