/*
 * Checks how a failed backend call becomes an Augurel error, from the HTTP status and JSON body to
 * the case, its payload and the printed text. Most tests build a Netrove error by hand and give it
 * to fromNetroveError as it is, or wrap it with makeError for fromRequestFailure, which also takes
 * a choice of how to read a 200 answer that did not decode. Expected values come from the Error
 * factories, so the comparisons rely on equality that looks into payloads, and that has a test of
 * its own. Nothing here needs a server or shared state, so the tests can run in any order.
 */
#include "Mivell/Sources/Common/Networking/Augurel/AugurelError.hpp"

#include "Platform/HTTPClient/ClientError.hpp"

#include <gtest/gtest.h>

using Mivell::Augurel::Error;
using Mivell::Augurel::ServerError;
using Case = Error::Case;

namespace Mivell::Augurel {
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of Error. Without it a failed comparison would not print the case and description.
void PrintTo(const Error& error, std::ostream* out) { *out << toString(error.kind()) << ": " << error.description(); }
} // namespace Mivell::Augurel

namespace {

Foundation::Data bytes(std::string_view text) { return Foundation::Data::fromString(text); }

::Netrove::Netrove::Error failure(std::optional<int> status, std::optional<std::string> body) {
    ::Netrove::Netrove::Error error{HTTPClient::makeClientError(HTTPClient::ClientError::Kind::unacceptableStatusCode,
                                                                "refused", std::nullopt, status),
                                    status, std::nullopt};
    // The status is stored twice: inside the client error, where it shows in the description, and
    // beside it, where it becomes the code of noData. Without a body rawData stays unset, and that
    // is what selects noData; a body that is present but unreadable gives malformedErrorMessage
    // instead.
    if (body) error.rawData = bytes(*body);
    return error;
}

} // namespace

TEST(AugurelError, EveryServerCodeMapsToItsCaseAndText) {
    struct Row {
        std::int64_t code;
        Case kind;
        const char* text;
    };
    // The numbers have gaps, and a number in a gap is not an error of the mapping: 1005 is missing
    // here and comes out as generic in the next test.
    const Row rows[] = {
        {601, Case::kestrinRepeatedTimestamp, "Kestrin repeated timestamp"},
        {602, Case::kestrinTimestampTooSkewed, "Kestrin Timestamp too skewed"},
        {603, Case::kestrinSignatureMismatch, "Kestrin signature mismatch"},
        {604, Case::kestrinMalformedRequestID, "Kestrin malformed request ID"},
        {605, Case::kestrinInvalidProtocolException, "Kestrin invalid protocol exception"},
        {606, Case::kestrinMalformedKestrinRequest, "Kestrin malformed request"},
        {901, Case::privacyNoticeConsentMalformed, "Privacy Notice consent malformed"},
        {902, Case::privacyNoticeIsAtLeast16Malformed, "Privacy Notice 'is at least 16' malformed"},
        {904, Case::legalVersionMalformed, "Legal version malformed"},
        {1001, Case::headerMissing, "Missing header"},
        {1002, Case::headerInvalid, "Invalid header"},
        {1003, Case::headerWrongType, "Wrong header type"},
        {1004, Case::headerInconsistency, "Header inconsistency"},
        {1006, Case::deviceNotFound, "Device not found"},
        {1400, Case::ltvNotSupported, "LTV not supported"},
        {1500, Case::deviceInvalidPlatform, "Invalid device platform"},
    };
    for (const auto& row : rows) {
        // Extra members and the dev message are dropped by a dedicated case.
        auto body = R"({"message":"x","error_code":)" + std::to_string(row.code) + R"(,"dev_message":"d","extra":[1]})";
        // The status is 400 for all rows, so the error code in the body alone decides the case.
        auto error = Error::fromNetroveError(failure(400, body));
        EXPECT_EQ(error, Error::simple(row.kind)) << row.code;
        EXPECT_EQ(error.description(), row.text) << row.code;
        // The same failure wrapped as a general error has to give the same result. The 200 option
        // is required by the call but plays no part at status 400.
        EXPECT_EQ(Error::fromRequestFailure(::Netrove::Netrove::makeError(failure(400, body)),
                                            Error::DecodingFailureAt200::readAsErrorBody),
                  Error::simple(row.kind));
    }
}

TEST(AugurelError, StatusAndBodyGiveTheCaseAndText) {
    struct Row {
        const char* name;
        std::optional<int> status;
        std::optional<std::string> body;
        Error expected;
        std::string text;
    };
    // A body needs a text message and an integer error_code to be read; otherwise the raw bytes
    // are kept in malformedErrorMessage. A readable body with an unlisted code is generic, and
    // members other than the three known ones become its params: 42 with "extra":1 gives params
    // ["extra": 1]. A null dev_message counts as absent, while a null among the other members is
    // kept and printed as nil.
    const Row rows[] = {
        {"generic with dev message", 400, R"({"message":"x","error_code":42,"dev_message":"d","extra":1})",
         Error::generic(42, "x", "d", {{"extra", 1}}), R"(Generic augurel error 42: x. Dev message: d. Params: ["extra": 1])"},
        {"generic without dev message", 500, R"({"message":"x","error_code":1005})",
         Error::generic(1005, "x", std::nullopt, {}), "Generic augurel error 1005: x. Dev message: <nil>. Params: [:]"},
        {"null dev message, nested other fields", 422,
         R"({"message":"m","error_code":500,"dev_message":null,"a":null,"b":{"c":"t"}})",
         Error::generic(500, "m", std::nullopt, {{"a", nullptr}, {"b", Mornel::JSONValue::Object{{"c", "t"}}}}),
         R"(Generic augurel error 500: m. Dev message: <nil>. Params: ["a": nil, "b": ["c": "t"]])"},
        {"an array", 400, R"([1,2])", Error::malformedErrorMessage(bytes("[1,2]")), "Malformed error message"},
        {"no error code", 400, R"({"message":"x"})", Error::malformedErrorMessage(bytes(R"({"message":"x"})")),
         "Malformed error message"},
        {"code as text", 400, R"({"message":"x","error_code":"603"})",
         Error::malformedErrorMessage(bytes(R"({"message":"x","error_code":"603"})")), "Malformed error message"},
        {"not JSON", 502, "<html>", Error::malformedErrorMessage(bytes("<html>")), "Malformed error message"},
    };
    for (const auto& row : rows) {
        auto error = Error::fromNetroveError(failure(row.status, row.body));
        EXPECT_EQ(error, row.expected) << row.name;
        EXPECT_EQ(error.description(), row.text) << row.name;
    }
}

TEST(AugurelError, AFailureWithoutBodyIsNoDataWithItsStatus) {
    auto withStatus = Error::fromNetroveError(failure(503, std::nullopt));
    // Has to stop the test on another case, because std::get below throws when the variant holds a
    // different payload.
    ASSERT_EQ(withStatus.kind(), Case::noData);
    const auto& payload = std::get<Error::NoData>(withStatus.payload());
    EXPECT_EQ(payload.code, 503);
    EXPECT_EQ(payload.errorDescription, R"(Error Domain=HTTPClient.ClientError Code=8 "unacceptableStatusCode (503): refused")");
    EXPECT_TRUE(withStatus.description().ends_with(" (code: 503)")) << withStatus.description();

    // No answer arrived, so there is no status. The -1004 of the underlying error stays inside the
    // text and is not taken for a code, which also leaves out the "(code: ...)" suffix.
    auto noAnswer = Error::fromNetroveError({Foundation::Error("NSURLErrorDomain", -1004, "no connection"), std::nullopt, std::nullopt});
    EXPECT_EQ(noAnswer, Error::noData(R"(Error Domain=NSURLErrorDomain Code=-1004 "no connection")", std::nullopt));
    EXPECT_EQ(noAnswer.description(), R"(No data: Error Domain=NSURLErrorDomain Code=-1004 "no connection")");
}

TEST(AugurelError, AnUndecodableSuccessIsDecodingFailedOnlyForTheTypedCalls) {
    // Valid JSON, but without message and error_code, so reading it as an error body can only end
    // in malformedErrorMessage.
    const std::string body = R"({"settings":{}})";
    ::Netrove::Netrove::Error at200{HTTPClient::makeClientError(HTTPClient::ClientError::Kind::decodingFailed, "no key me"),
                                    200, bytes(body)};
    auto platform = ::Netrove::Netrove::makeError(at200);
    // One and the same failure gives two results, chosen by the caller's option: here the decoding
    // error's description is kept, below the body is.
    EXPECT_EQ(Error::fromRequestFailure(platform, Error::DecodingFailureAt200::isDecodingFailed),
              Error::decodingFailed(at200.error.localizedDescription()));
    EXPECT_EQ(Error::fromRequestFailure(platform, Error::DecodingFailureAt200::readAsErrorBody),
              Error::malformedErrorMessage(bytes(body)));
    // The typed calls read any other status as an error body.
    EXPECT_EQ(Error::fromRequestFailure(::Netrove::Netrove::makeError(failure(400, R"({"message":"x","error_code":603})")),
                                        Error::DecodingFailureAt200::isDecodingFailed),
              Error::simple(Case::kestrinSignatureMismatch));
    // Anything else is unknown with its description and code.
    auto other = Error::fromRequestFailure(Foundation::Error("Other", 7, "boom"), Error::DecodingFailureAt200::readAsErrorBody);
    EXPECT_EQ(other, Error::unknown("boom", 7));
    EXPECT_EQ(other.description(), "Unknown error boom (code: 7)");
    // A backend error passes through unchanged.
    EXPECT_EQ(Error::fromRequestFailure(Error::simple(Case::headerMissing).asError(), Error::DecodingFailureAt200::isDecodingFailed),
              Error::simple(Case::headerMissing));
}

TEST(AugurelError, EqualityComparesCaseAndEveryPayloadValue) {
    // Same code, message and dev message; only a value inside params differs, so equality must
    // compare params deeply.
    EXPECT_NE(Error::generic(1, "m", std::nullopt, {{"a", 1}}), Error::generic(1, "m", std::nullopt, {{"a", 2}}));
    // A missing status is different from any number, even when the text is equal.
    EXPECT_NE(Error::noData("t", 404), Error::noData("t", std::nullopt));
    EXPECT_EQ(Error::malformedErrorMessage(Foundation::Data()), Error::malformedErrorMessage(Foundation::Data()));
    EXPECT_NE(Error::simple(Case::headerMissing), Error::simple(Case::headerInvalid));
    // The conversion to a general error keeps the text, so code that only sees a Foundation error
    // can still show it.
    EXPECT_EQ(Error::simple(Case::ltvNotSupported).asError().localizedDescription(), "LTV not supported");
}

TEST(AugurelServerError, ReadsTheBodyAndDescribesIt) {
    auto decoded = ServerError::fromBody(bytes(R"({"message":"bad","error_code":-3,"dev_message":"why","k":true})"));
    ASSERT_TRUE(decoded) << decoded.error().description();
    // The inner parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the commas between the braces.
    EXPECT_EQ(*decoded, (ServerError{"bad", -3, "why", {{"k", true}}}));
    EXPECT_EQ(decoded->description(), "bad (code: -3) (dev: why)");
    // An absent dev message drops its whole "(dev: ...)" part here, whereas the generic error's
    // text prints <nil> for it.
    EXPECT_EQ((ServerError{"bad", 7, std::nullopt, {}}).description(), "bad (code: 7)");

    // In order: no message, a fractional code, a message that is a number, and a top level that is
    // not an object. All of them fail instead of being converted or filled with defaults.
    for (const char* body : {R"({"error_code":1})", R"({"message":"m","error_code":1.5})", R"({"message":2,"error_code":1})",
                             R"("text")"})
        EXPECT_FALSE(ServerError::fromBody(bytes(body))) << body;
}

TEST(AugurelErrorDeathTest, ACaseWithPayloadIsNotSimple) {
    // A simple error has no place for a payload, so asking for one with noData ends the process.
    // The check runs in a child process and matches the text on its standard error. GoogleTest
    // runs suites named *DeathTest before the others.
    EXPECT_DEATH(Error::simple(Case::noData), "carries a payload");
}
