/*
 * Checks that requests are signed as the Kestrin scheme demands and that signature refusals are
 * reported. The signing tests rebuild the signed message by hand, as URL, body in hexadecimal,
 * milliseconds and identifier joined by colons, and compare its OpenSSL HMAC with the header. The
 * refusal tests pass answers to didReceive, or call the reporter directly, and look at what the
 * recording clients received. A fixed clock makes the expected values repeatable.
 */
#include "Mivell/Sources/Common/Networking/Augurel/KestrinSigning.hpp"
#include "Mivell/Tests/Augurel/AugurelTestSupport.hpp"
#include "Platform/Runtime/Log.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace AugurelTests;
namespace Kestrin = Mivell::Kestrin;

namespace {

// The milliseconds as the scheme defines them, worked out here.
std::string millisecondsOf(const Foundation::Date& date) {
    // Truncation and not rounding: 0.0015 s is 1.5 ms and gives "1". The seconds are read back
    // from the Date instead of from the literal, so any rounding inside Date affects the expected
    // and the signed value alike. The unsigned cast needs a date not before 1970.
    return std::to_string(static_cast<std::uint64_t>(std::trunc(date.timeIntervalSince1970() * 1000.0)));
}

Foundation::URLRequest plainRequest(const std::string& address, const std::string& method,
                                    std::optional<std::string> body = std::nullopt) {
    Foundation::URLRequest request(url(address));
    request.httpMethod = method;
    // Without a body the field stays unset, which lets the tests also check that signing does not
    // put an empty body in its place.
    if (body) request.httpBody = Foundation::Data::fromString(*body);
    return request;
}

Kestrin::SigningMiddleware middlewareAt(Foundation::Date date, std::shared_ptr<std::vector<SignatureReport>> reports = nullptr) {
    auto configuration = fakeKestrin(std::move(reports));
    // Replaces the clock of the configuration before the middleware is built from it. The date is
    // captured by value, so it outlives this call.
    configuration.now = [date] { return date; };
    return Kestrin::SigningMiddleware(configuration);
}

} // namespace

TEST(KestrinSigning, SignaturesEqualHMACVectorsComputedWithOpenSSL) {
    struct Row {
        const char* name;
        std::string url;
        std::string method;
        std::optional<std::string> body;
        // Written out by hand in each row, so that the test does not repeat the replacement it is
        // checking.
        std::string signedURL;  // the URL text the signature covers
    };
    // The signature covers the URL with "https" turned into "http" wherever it occurs, not just in
    // the scheme. The last row has three occurrences, two of them inside the query, and all three
    // change.
    const Row rows[] = {
        {"GET without body", "https://backend.test/v2/users/setup", "GET", std::nullopt, "http://backend.test/v2/users/setup"},
        {"POST with a JSON body", "https://backend.test/v2/users/privacy_notice", "POST", R"({"version":"2"})",
         "http://backend.test/v2/users/privacy_notice"},
        {"https inside the query", "https://backend.test/v2/go?to=https://a.test/x&then=https://b.test", "GET", std::nullopt,
         "http://backend.test/v2/go?to=http://a.test/x&then=http://b.test"},
    };
    const auto middleware = middlewareAt(fixedDate());
    for (const auto& row : rows) {
        auto request = plainRequest(row.url, row.method, row.body);
        // This call takes the identifier as an argument, so the message can be rebuilt exactly.
        // The willSendRequest call used further down makes its own, which a test must read back
        // from the header.
        auto signed_ = middleware.signed_(request, "REQ-ID-1");
        const std::string ms = millisecondsOf(fixedDate());
        const std::string message = row.signedURL + ":" + (row.body ? hexOf(*row.body) : "") + ":" + ms + ":REQ-ID-1";
        EXPECT_EQ(signed_.value("Kestrin-Signature"), opensslHMAC(testKey, message)) << row.name;
        EXPECT_EQ(signed_.value("Kestrin-Timestamp"), ms) << row.name;
        EXPECT_EQ(signed_.value("Kestrin-Request-Id"), "REQ-ID-1") << row.name;
        EXPECT_EQ(signed_.value("Kestrin-Protocol"), "Sha512") << row.name;
        // The request keeps its own URL and body.
        EXPECT_EQ(signed_.url, request.url) << row.name;
        EXPECT_EQ(signed_.httpBody, request.httpBody) << row.name;
    }
    // A GET signs an empty body part: two colons in a row after the URL.
    auto get = middleware.signed_(plainRequest("https://backend.test/a", "GET"), "R");
    EXPECT_EQ(get.value("Kestrin-Signature"), opensslHMAC(testKey, "http://backend.test/a::" + millisecondsOf(fixedDate()) + ":R"));
}

TEST(KestrinSigning, TheTimeIsWholeMillisecondsTruncated) {
    struct Row {
        double secondsSince1970;
        const char* timestamp;
    };
    // 0.0015 s is 1.5 ms and 0.0009 s is 0.9 ms. Rounding would give 2 and 1, so the expected "1"
    // and "0" tell truncation from rounding.
    for (auto [seconds, timestamp] : std::initializer_list<Row>{{0.0015, "1"}, {1700000000, "1700000000000"}, {0.0009, "0"}}) {
        auto date = Foundation::Date::timeIntervalSince1970(seconds);
        auto signed_ = middlewareAt(date).signed_(plainRequest("https://backend.test/t", "GET"), "R");
        EXPECT_EQ(signed_.value("Kestrin-Timestamp"), timestamp) << seconds;
        EXPECT_EQ(signed_.value("Kestrin-Signature"),
                  opensslHMAC(testKey, std::string("http://backend.test/t::") + timestamp + ":R"))
            << seconds;
    }
}

TEST(KestrinSigning, TheRoutineSignsWithEitherProtocol) {
    auto request = plainRequest("https://backend.test/p", "POST", "{}");
    // "7b7d" is the body "{}" in hexadecimal. Both protocols sign this same message; the choice
    // changes only the digest and the protocol name in the headers.
    const std::string message = "http://backend.test/p:7b7d:" + millisecondsOf(fixedDate()) + ":ID";
    auto sha512 = Kestrin::sign(request, fixedDate(), testKey, Kestrin::Protocol::sha512, "ID");
    auto sha256 = Kestrin::sign(request, fixedDate(), testKey, Kestrin::Protocol::sha256, "ID");
    EXPECT_EQ(sha512, (Kestrin::SigningHeaders{millisecondsOf(fixedDate()), opensslHMAC(testKey, message), "ID", "Sha512"}));
    EXPECT_EQ(sha256, (Kestrin::SigningHeaders{millisecondsOf(fixedDate()), opensslHMAC(testKey, message, EVP_sha256()), "ID",
                                               "Sha256"}));
    // Hexadecimal doubles the digest length: 32 bytes give 64 characters and 64 bytes give 128.
    EXPECT_EQ(sha256.signature.size(), 64u);
    EXPECT_EQ(sha512.signature.size(), 128u);
}

TEST(KestrinSigning, SigningReplacesEarlierHeadersAndUsesANewIdentifierEachTime) {
    auto request = plainRequest("https://backend.test/v2/users/setup", "GET");
    request.setValue("stale", "Kestrin-Signature");
    // Lower case on purpose: header names ignore case, so signing must replace this field too and
    // not add a second one beside it.
    request.setValue("1", "kestrin-timestamp");
    auto middleware = middlewareAt(fixedDate());
    auto first = middleware.willSendRequest(request);
    auto second = middleware.willSendRequest(request);
    ASSERT_TRUE(first && second);

    // Every field is walked because asking for a value by name yields just one and would hide a
    // duplicate. Each comparison adds 1 when the name matches in any case and 0 otherwise.
    int signatures = 0, timestamps = 0;
    for (const auto& [name, value] : first->allHTTPHeaderFields.fields()) {
        signatures += Foundation::caseInsensitiveEqual(name, "Kestrin-Signature");
        timestamps += Foundation::caseInsensitiveEqual(name, "Kestrin-Timestamp");
    }
    EXPECT_EQ(signatures, 1);
    EXPECT_EQ(timestamps, 1);
    EXPECT_NE(first->value("Kestrin-Signature"), "stale");

    // Same millisecond, new identifiers, so new signatures; each identifier is an upper-case UUID.
    auto id = *first->value("Kestrin-Request-Id");
    EXPECT_NE(id, second->value("Kestrin-Request-Id"));
    EXPECT_NE(first->value("Kestrin-Signature"), second->value("Kestrin-Signature"));
    ASSERT_TRUE(Foundation::UUID::uuidString(id));
    // Printing the parsed UUID gives its canonical text, so this equality also rejects an
    // identifier that parses but is written in another case.
    EXPECT_EQ(Foundation::UUID::uuidString(id)->uuidString(), id);
    EXPECT_EQ(first->value("Kestrin-Signature"),
              opensslHMAC(testKey, "http://backend.test/v2/users/setup::" + millisecondsOf(fixedDate()) + ":" + id));
}

TEST(KestrinSigning, OnlySignatureRefusalsWith400AreReported) {
    struct Row {
        const char* name;
        std::optional<int> status;
        std::optional<std::string> body;
        bool reported;
    };
    // A report needs both status 400 and a signature error code in a JSON body. Code 603 at 401
    // fails the first condition and 1001 at 400 the second; an unknown member such as "extra" does
    // no harm.
    const Row rows[] = {
        {"603 at 400", 400, R"({"message":"x","error_code":603,"extra":1})", true},
        {"601 at 400", 400, R"({"message":"x","error_code":601})", true},
        {"606 at 400", 400, R"({"message":"x","error_code":606})", true},
        {"603 at 401", 401, R"({"message":"x","error_code":603})", false},
        {"1001 at 400", 400, R"({"message":"x","error_code":1001})", false},
        {"not JSON at 400", 400, "oops", false},
        {"no body at 400", 400, std::nullopt, false},
        {"no answer", std::nullopt, R"({"message":"x","error_code":603})", false},
    };
    for (const auto& row : rows) {
        auto reports = std::make_shared<std::vector<SignatureReport>>();
        auto middleware = middlewareAt(fixedDate(), reports);
        std::optional<Foundation::HTTPURLResponse> response;
        // The last row has no status, so no response is built although a body is present. That
        // covers the case of a request that got no answer.
        if (row.status) response.emplace(url("https://backend.test/x"), *row.status, Foundation::HTTPHeaderFields());
        std::optional<Foundation::Data> body;
        if (row.body) body = Foundation::Data::fromString(*row.body);
        middleware.didReceive(response, std::nullopt, body);
        // An ASSERT, because calling front() on an empty vector below would be undefined.
        ASSERT_EQ(reports->size(), row.reported ? 1u : 0u) << row.name;
        if (row.reported) {
            EXPECT_EQ(reports->front().statusCode, 400) << row.name;
            EXPECT_EQ(reports->front().body, body) << row.name;
        }
    }
}

TEST(KestrinSigning, ARefusalGoesToTheTrackingAndMonitoringClients) {
    auto tavlo = std::make_shared<RecordingTavlo>();
    RecordingMonitoring monitoring;
    // The result is the callable that a configuration takes as its reportSignatureError hook.
    // Calling it directly bypasses the middleware and its choice of which answers to report.
    auto report = Kestrin::trackKestrinError(tavlo, monitoring.client());

    const std::string body = R"({"message":"x","error_code":603})";
    report(400, Foundation::Data::fromString(body));
    ASSERT_EQ(tavlo->debugEvents.size(), 1u);
    const auto& tracked = tavlo->debugEvents[0];
    EXPECT_EQ(tracked.severity, Tavlo::Tavlo::Severity::error);
    // Pins the number behind the enumerator, so reordering the severities makes the test fail.
    EXPECT_EQ(static_cast<int>(tracked.severity), 3);
    EXPECT_EQ(tracked.message, "Kestrin validation error");
    EXPECT_EQ(tracked.category, "Kestrin");
    EXPECT_FALSE(tracked.domain || tracked.code || tracked.type || tracked.description);
    EXPECT_EQ(tracked.info, (Tavlo::TavloDictionary{{"status_code", 400}, {"response_body", body}}));
    EXPECT_EQ(tracked.function, "trackKestrinError(statusCode:data:)");

    ASSERT_EQ(monitoring.tracked->size(), 1u);
    const auto& event = monitoring.tracked->at(0).event;
    EXPECT_EQ(event, (Quivet::DebugEvent(Quivet::DebugEvent::Severity::error, std::vector<std::string>{"networking", "kestrin"},
                                         "Kestrin validation error", std::nullopt,
                                         {{"status_code", Mornel::JSONValue(400)}, {"response_body", Mornel::JSONValue(body)}})));
    EXPECT_EQ(monitoring.tracked->at(0).function, "trackKestrinError(statusCode:data:)");

    // A body that is not UTF-8 is reported without it.
    report(400, Foundation::Data::fromString("\xff\xfe"));
    // The byte 0xff never occurs in UTF-8, so the text conversion fails. The "response_body" key
    // is then missing altogether, not present with an empty value, and the status is still
    // reported.
    EXPECT_EQ(tavlo->debugEvents.back().info, (Tavlo::TavloDictionary{{"status_code", 400}}));
    EXPECT_EQ(monitoring.tracked->back().event.info, (Quivet::Info{{"status_code", Mornel::JSONValue(400)}}));
}

TEST(KestrinSigning, TheKeyAppearsInNoLogLineAndNoReport) {
    std::vector<std::string> lines;
    // Collects the lines of every category, since the key must appear in none of them.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry.category + " " + entry.message); });
    auto tavlo = std::make_shared<RecordingTavlo>();
    RecordingMonitoring monitoring;
    auto configuration = fakeKestrin();
    // Puts the reporter for both clients in place of the recording hook, so the check covers the
    // whole way from didReceive to the two clients.
    configuration.reportSignatureError = Kestrin::trackKestrinError(tavlo, monitoring.client());
    Kestrin::SigningMiddleware middleware(configuration);

    auto signed_ = middleware.willSendRequest(plainRequest("https://backend.test/v2/users/setup", "GET"));
    ASSERT_TRUE(signed_);
    middleware.didReceive(Foundation::HTTPURLResponse(url("https://backend.test/v2/users/setup"), 400, {}), *signed_,
                          Foundation::Data::fromString(R"({"message":"x","error_code":603})"));
    Runtime::Log::resetSink();

    // Makes sure a report was really made; without one, the searches for the key would have no
    // report to look through.
    ASSERT_EQ(tavlo->debugEvents.size(), 1u);
    for (const auto& line : lines) EXPECT_EQ(line.find(testKey), std::string::npos) << line;
    for (const auto& [name, value] : signed_->allHTTPHeaderFields.fields())
        EXPECT_EQ(value.find(testKey), std::string::npos) << name;
    EXPECT_EQ(monitoring.tracked->at(0).event.debugDescription().find(testKey), std::string::npos);
}

TEST(KestrinSigning, ARefusalOfAnyLengthIsReportedWhole) {
    auto tavlo = std::make_shared<RecordingTavlo>();
    RecordingMonitoring monitoring;
    auto configuration = fakeKestrin();
    configuration.reportSignatureError = Kestrin::trackKestrinError(tavlo, monitoring.client());
    Kestrin::SigningMiddleware middleware(configuration);

    // A message of 3000 characters, some of them beyond one byte.
    std::string message;
    // Each round adds "a", a euro sign of three bytes and a full stop: three characters and five
    // bytes. The message thus has 3000 characters in 5000 bytes, and a cut by either count would
    // show in the comparison below.
    for (int i = 0; i < 1000; ++i) message += "a\xE2\x82\xAC.";
    // The message holds no quotes or backslashes, so it can go into the JSON without escaping.
    // Code 602 is one more code that must be reported.
    const std::string body = R"({"message":")" + message + R"(","error_code":602})";
    middleware.didReceive(Foundation::HTTPURLResponse(url("https://backend.test/v2/users/setup"), 400, {}), std::nullopt,
                          Foundation::Data::fromString(body));
    ASSERT_EQ(tavlo->debugEvents.size(), 1u);
    EXPECT_EQ(tavlo->debugEvents[0].info.at("response_body"), Tavlo::TavloValue(body));
    ASSERT_EQ(monitoring.tracked->size(), 1u);
    EXPECT_EQ(monitoring.tracked->at(0).event.info.at("response_body"), Mornel::JSONValue(body));
}
