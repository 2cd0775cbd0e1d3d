/*
 * Checks the upload path, from the HTTP executor up to the sender that posts a batch of events,
 * largely against a loopback HTTPS server. Such a test registers routes, builds a live executor or
 * sender, and passes the request through one of the two send helpers, which move to a pool thread
 * and bring the result back. Tests of finished transfers, log levels and base addresses need no
 * server and call the functions directly. The address test swaps the process-wide main bundle and
 * has to put the earlier one back before the next case runs.
 */
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"
#include "Quivet/Sources/Manager/Quivet.hpp"
#include "Quivet/Tests/QuivetTestSupport.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace Quivet;

namespace {

// Each instance starts its own server, so routes and request counts do not carry over from one
// test to another. The member initialiser starts the server before the constructor body uses it to
// set up trust for this process; HTTPS requests to it depend on that step.
struct Loopback {
    std::unique_ptr<LoopbackServer::Server> server = LoopbackServer::Server::start();
    Loopback() { server->trustInThisProcess(); }
    // The parsed URL is dereferenced unchecked, so the path must form a valid URL when appended to
    // the base address, which means it starts with a slash.
    Foundation::URL url(const std::string& path) const { return *Foundation::URL::string(server->baseURL() + path); }
};

// An answer after which the server closes the connection, so that stopping the
// server does not wait for the shared session's idle connection.
LoopbackServer::Response closing(int status, std::string body, std::string type = "application/json") {
    LoopbackServer::Response response(status, std::move(body), std::move(type));
    response.headers.emplace_back("Connection", "close");
    return response;
}

// Sends through the live executor from a pool thread, as the library does: a
// blocking send refuses the main thread.
RequestExecutor::Result send(const RequestExecutor& executor, const Foundation::URL& url, RequestExecutor::HTTPMethod method,
                             const std::optional<Mornel::AnyEncodable>& body, const Foundation::JSONEncoder& encoder) {
    // The lambda fills this through a reference, so the helper relies on runOnPoolThread returning
    // only after the work has run. The optional is there because a result cannot be named before
    // the call has produced one.
    std::optional<RequestExecutor::Result> result;
    TestSupport::runOnPoolThread([&] { result = executor.syncExecute(url, method, body, encoder); });
    return std::move(*result);
}

// The same detour through a pool thread for the batch sender, with the result again captured by
// reference and moved out afterwards.
QuivetNetrove::Result send(const QuivetNetrove& netrove, const std::vector<DebugEventWithMetadata>& events) {
    std::optional<QuivetNetrove::Result> result;
    TestSupport::runOnPoolThread([&] { result = netrove.sendEvents(events); });
    return std::move(*result);
}

// A minimal encodable body. Its single double shows how numbers are written, its two-word name
// shows whether keys are converted, and a NaN in it makes encoding fail.
struct Stamp {
    double createdAt = 0;
    static const Foundation::CodingKeys<Stamp>& codingKeys() {
        // Built once on first use and then returned by reference, so the reference stays valid for
        // the rest of the process.
        static const Foundation::CodingKeys<Stamp> keys{{"createdAt", &Stamp::createdAt}};
        return keys;
    }
};

// Each route stands for one outcome: success without data, failure with readable text, failure
// with unreadable bytes, and an echo of what was sent.
TEST(RequestExecutor, StatusesAndBodiesOverHTTPS) {
    Loopback loopback;
    loopback.server->route("POST", "/empty", [](const LoopbackServer::Request&) { return closing(204, ""); });
    loopback.server->route("POST", "/missing",
                           [](const LoopbackServer::Request&) { return closing(404, "not found", "text/plain"); });
    loopback.server->route("POST", "/binary", [](const LoopbackServer::Request&) {
        // The bytes ff fe are not valid UTF-8. The length of 2 is passed explicitly, so the string
        // is built from exactly these bytes.
        return closing(500, std::string("\xff\xfe", 2), "application/octet-stream");
    });
    loopback.server->route("POST", "/ok", [](const LoopbackServer::Request& request) {
        // Echoes the content type and the body, so the client side can check what really went over
        // the wire.
        return closing(200, request.header("Content-Type") + "|" + request.body, "text/plain");
    });
    const auto executor = RequestExecutor::live();

    auto empty = send(executor, loopback.url("/empty"), RequestExecutor::HTTPMethod::post, std::nullopt, forRequestBody());
    ASSERT_TRUE(empty);
    // A 204 counts as success and gives empty data; it is not reported as data that was
    // unavailable.
    EXPECT_TRUE(empty->isEmpty());

    auto missing = send(executor, loopback.url("/missing"), RequestExecutor::HTTPMethod::post, std::nullopt,
                                        Foundation::JSONEncoder());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().description(), "The request failed [404]: not found");

    auto binary = send(executor, loopback.url("/binary"), RequestExecutor::HTTPMethod::post, std::nullopt,
                                       Foundation::JSONEncoder());
    ASSERT_FALSE(binary);
    // A body that cannot be read as text is replaced by N/A in the description, while the status
    // is still given.
    EXPECT_EQ(binary.error().description(), "The request failed [500]: N/A");
    // Code 1 stands for an unsuccessful status. The neighbouring tests pin 0 for a generic error,
    // 2 for absent data and 3 for an absent response.
    EXPECT_EQ(binary.error().asError().code(), 1);

    auto ok = send(executor, loopback.url("/ok"), RequestExecutor::HTTPMethod::post, Mornel::AnyEncodable(Stamp{1.5}),
                                   Foundation::JSONEncoder());
    ASSERT_TRUE(ok);
    // The plain encoder keeps the key as createdAt. Only the encoder from forRequestBody turns it
    // into created_at.
    EXPECT_EQ(ok->toString(), R"(application/json|{"createdAt":1.5})");

    auto nullBody = send(executor, loopback.url("/ok"), RequestExecutor::HTTPMethod::post, std::nullopt,
                                         Foundation::JSONEncoder());
    // A POST without a body still sends the JSON text null and the JSON content type, so the
    // server does not see an empty request.
    EXPECT_EQ(nullBody->toString(), "application/json|null");
}

// Failures before any answer arrives, whether in encoding or in connecting, end up in the one
// generic error case with code 0.
TEST(RequestExecutor, UnwritableBodyAndUnreachableServerAreGeneric) {
    const auto executor = RequestExecutor::live();
    // JSON has no way to write NaN, so encoding the body fails. The address therefore has no part
    // in the expected error.
    auto unwritable = send(executor, *Foundation::URL::string("https://127.0.0.1:1/x"), RequestExecutor::HTTPMethod::post,
                                           Mornel::AnyEncodable(Stamp{std::numeric_limits<double>::quiet_NaN()}),
                                           Foundation::JSONEncoder());
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().asError().code(), 0);
    // Calling rfind with position 0 can match only at the start, so this is a prefix test. The
    // rest of the text comes from the underlying error and is left open.
    EXPECT_EQ(unwritable.error().description().rfind("A generic error was found: ", 0), 0u);

    // The port is looked up at run time as one where nothing listens, so the connection itself
    // fails and no status exists.
    auto refused = send(executor, 
        *Foundation::URL::string("https://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/x"),
        RequestExecutor::HTTPMethod::get, std::nullopt, Foundation::JSONEncoder());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(std::holds_alternative<RequestExecutor::Error::Generic>(refused.error().value));
}

// Feeds data, response and error straight into the function that turns a finished transfer into a
// result, which reaches combinations a real server would hardly produce.
TEST(RequestExecutor, OutcomesOfAFinishedTransfer) {
    const auto url = *Foundation::URL::string("https://example.invalid/");
    auto response = [&](int status) { return Foundation::HTTPURLResponse(url, status, {}); };
    struct Case { int status; bool success; };
    // Success is the range 200 to 299. The values 199 and 300 lie just outside it and 200 and 299
    // just inside, so a shifted bound fails here.
    for (auto [status, success] : std::initializer_list<Case>{{199, false}, {200, true}, {204, true}, {299, true}, {300, false}, {500, false}}) {
        auto result = RequestExecutor::result(Foundation::Data::fromString("x"), response(status), std::nullopt);
        EXPECT_EQ(result.has_value(), success) << status;
    }
    // Absent data differs from empty data: the same status 204 succeeded above when bytes were
    // given, but fails with code 2 when there are none.
    auto noBytes = RequestExecutor::result(std::nullopt, response(204), std::nullopt);
    ASSERT_FALSE(noBytes);
    EXPECT_EQ(noBytes.error().description(), "Response data was not available");
    EXPECT_EQ(noBytes.error().asError().code(), 2);
    // Here the data is present, though empty, so the absent response is what gets reported.
    auto noResponse = RequestExecutor::result(Foundation::Data(), std::nullopt, std::nullopt);
    ASSERT_FALSE(noResponse);
    EXPECT_EQ(noResponse.error().description(), "The request was completed but the response was not available");
    EXPECT_EQ(noResponse.error().asError().code(), 3);
    // A transport error takes precedence. The status 200 does not turn this into success, and the
    // absent data is not what gets reported.
    auto failed = RequestExecutor::result(std::nullopt, response(200), Foundation::Error("d", 9, "lost"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().description(), "A generic error was found: lost");
}

TEST(RequestExecutor, RequestBodyWriterAndMethodTexts) {
    // The request body encoder writes snake case keys, indents by two spaces and keeps a decimal
    // part on whole doubles, so 2 becomes 2.0.
    EXPECT_EQ(*forRequestBody().encodeToString(Stamp{2}), "{\n  \"created_at\": 2.0\n}");
    EXPECT_EQ(toString(RequestExecutor::HTTPMethod::post), "POST");
    EXPECT_EQ(httpMethodFromString("GET"), RequestExecutor::HTTPMethod::get);
    // Method names are matched with their case, so the lower-case form gives no method.
    EXPECT_FALSE(httpMethodFromString("post"));
}

// The level is shared static state. The first check holds only as long as nothing earlier in the
// same process has set it.
TEST(QuivetLogLevel, StartsAtErrorAndWritesNothing) {
    EXPECT_EQ(::Quivet::Quivet::logLevel(), LogLevel::error);
    ::Quivet::Quivet::setLogLevel(LogLevel::debug);
    EXPECT_EQ(::Quivet::Quivet::logLevel(), LogLevel::debug);
    EXPECT_LT(rank(LogLevel::debug), rank(LogLevel::info));
    EXPECT_LT(rank(LogLevel::default_), rank(LogLevel::error));
    // A value outside the enumeration ranks like the default level, so a bad cast still has a
    // defined place in the order.
    EXPECT_EQ(rank(static_cast<LogLevel>(42)), rank(LogLevel::default_));
    ::testing::internal::CaptureStderr();
    Logging::write(LogLevel::fault, "discarded line");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Builds an event with a fixed id, so two records in one batch differ only in description, error
// code and time. Tests therefore tell them apart by these fields.
DebugEventWithMetadata record(const char* description, std::optional<std::string> errorCode, double createdAt) {
    DebugEventWithMetadata made;
    made.id = *Foundation::UUID::uuidString("00000000-0000-4000-8000-000000000001");
    made.categories = {"c"};
    made.description = description;
    made.errorCode = std::move(errorCode);
    // The camel case key is deliberate: it shows whether the snake case conversion of the payload
    // also touches keys supplied by the caller.
    made.info = {{"camelKey", Mornel::JSONValue(1)}};
    made.createdAt = createdAt;
    return made;
}

// Follows a batch from the sender to the server and then checks the body twice: as raw text for
// order and indentation, and as decoded JSON for the values.
TEST(QuivetNetrove, PostsTheBatchToTheAppsEventCollection) {
    Loopback loopback;
    // The base address carries a path of its own, which must be kept in front of the collection's
    // path. The answer is not JSON, yet sending succeeds, so its content does not decide the
    // outcome.
    loopback.server->route("POST", "/base/v2/public/apps/Zave/events",
                           [](const LoopbackServer::Request&) { return closing(200, "ignored"); });
    QuivetTests::ManualClock clock;
    // This reading is expected back as sent_at, separate from the creation times inside the
    // events.
    clock.set(1234.5);
    const auto userID = *Foundation::UUID::uuidString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    auto netrove = QuivetNetrove::live(Environment::custom(loopback.url("/base")), userID, "Zave", RequestExecutor::live(),
                                       clock.provider());

    // An empty batch is a success that costs no request, as the count of 0 on the server confirms.
    EXPECT_TRUE(send(netrove, {}));
    EXPECT_EQ(loopback.server->requestCount(), 0u);

    ASSERT_TRUE(send(netrove, {record("first", "E7", 10), record("second", std::nullopt, 11)}));
    const auto requests = loopback.server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    const std::string& body = requests[0].body;
    EXPECT_LT(body.find("\"payloads\""), body.find("\"sent_at\""));
    EXPECT_LT(body.find("\"sent_at\""), body.find("\"user_id\""));
    EXPECT_NE(body.find("\n  \"payloads\""), std::string::npos) << "indented";
    auto json = Foundation::JSONDecoder().decode<Mornel::JSONValue>(body);
    ASSERT_TRUE(json) << body;
    const auto& top = *json->objectValue();
    EXPECT_EQ(top.at("sent_at"), Mornel::JSONValue(1234.5));
    // The id was parsed from lower case, but it is sent in upper case.
    EXPECT_EQ(top.at("user_id"), Mornel::JSONValue("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    const auto& payloads = *top.at("payloads").arrayValue();
    ASSERT_EQ(payloads.size(), 2u);
    const auto& first = *payloads[0].objectValue();
    EXPECT_EQ(first.at("error_code"), Mornel::JSONValue("E7"));
    EXPECT_EQ(first.at("created_at"), Mornel::JSONValue(10));
    EXPECT_EQ(first.at("description"), Mornel::JSONValue("first"));
    // Keys inside info go out as the caller wrote them, although errorCode beside them became
    // error_code.
    EXPECT_EQ(first.at("info"), Mornel::JSONValue(Info{{"camelKey", Mornel::JSONValue(1)}}));
    EXPECT_EQ(first.count("errorCode"), 0u);
    // An event without an error code omits the key altogether and does not write null.
    EXPECT_EQ(payloads[1].objectValue()->count("error_code"), 0u);
    // Events keep the order in which they were handed over.
    EXPECT_LT(body.find("first"), body.find("second"));
}

// A refused batch must come back as the executor's own error case with its status, so that a
// caller can still tell a 400 from a lost connection.
TEST(QuivetNetrove, UnsuccessfulStatusReachesTheCallerUnchanged) {
    Loopback loopback;
    loopback.server->route("POST", "/v2/public/apps/Zave/events",
                           [](const LoopbackServer::Request&) { return closing(400, "bad"); });
    auto netrove = QuivetNetrove::live(Environment::custom(loopback.url("")), Foundation::UUID(), "Zave",
                                       RequestExecutor::live(), Oclund::TimeProvider::live());
    auto sent = send(netrove, {record("x", std::nullopt, 1)});
    ASSERT_FALSE(sent);
    const auto* unsuccessful = std::get_if<RequestExecutor::Error::UnsuccessfulResponse>(&sent.error().value);
    ASSERT_NE(unsuccessful, nullptr);
    EXPECT_EQ(unsuccessful->statusCode, 400);
}

TEST(QuivetNetrove, EnvironmentsAndPaths) {
    EXPECT_EQ(Environment::auto_(), Environment::production());
    // Only the scheme and the difference between the two are checked here. The exact addresses are
    // pinned by the test of configured addresses.
    EXPECT_EQ(Environment::production().backendURL().scheme(), "https");
    EXPECT_EQ(Environment::staging().backendURL().scheme(), "https");
    EXPECT_NE(Environment::staging().backendURL(), Environment::production().backendURL());
    struct Case { const char* base; const char* url; };
    // The base may have no path, a path, or a path with a trailing slash. The last two give the
    // same URL, so joining must not leave a double slash.
    for (auto [base, url] : std::initializer_list<Case>{{"https://h.example", "https://h.example/v2/public/apps/Zave/events"},
                                                        {"https://h.example/api", "https://h.example/api/v2/public/apps/Zave/events"},
                                                        {"https://h.example/api/", "https://h.example/api/v2/public/apps/Zave/events"}})
        EXPECT_EQ(QuivetNetrove::ingestionURL(*Foundation::URL::string(base), "Zave").absoluteString(), url) << base;
}

// Each case puts one value into the main bundle's dictionary, resolves the address and compares
// both the URL used and the lines logged.
TEST(QuivetNetrove, ConfiguredAddressesMustBeHTTPSAndAWrongOneIsReported) {
    struct Case {
        const char* key;
        // Without a value the key is left out of the dictionary. That is the normal case and logs
        // nothing.
        std::optional<Foundation::PropertyListValue> value;
        const char* used;
        // The single line expected in the log, or nothing when the configured address is accepted
        // or absent.
        std::optional<std::string> error;
    };
    const std::string https = "which is none of the https URLs; ";
    // Refused values include plain http, text that is no URL, an https URL without a host, and a
    // number. Each falls back to the built-in address and logs one line. The number is reported as
    // not being a text, so its value is not quoted.
    for (const auto& c : std::initializer_list<Case>{
             {"ZaveMonitoringURL", std::nullopt, "https://monitoring.zave.app", std::nullopt},
             {"ZaveMonitoringURL", "https://own.example/m", "https://own.example/m", std::nullopt},
             {"ZaveMonitoringStagingURL", "https://staging.example", "https://staging.example", std::nullopt},
             {"ZaveMonitoringURL", "http://own.example", "https://monitoring.zave.app",
              "ZaveMonitoringURL in Info.json is \"http://own.example\", " + https + "https://monitoring.zave.app is used"},
             {"ZaveMonitoringStagingURL", "not a url", "https://monitoring-staging.zave.app",
              "ZaveMonitoringStagingURL in Info.json is \"not a url\", " + https +
                  "https://monitoring-staging.zave.app is used"},
             {"ZaveMonitoringURL", "https:///v2", "https://monitoring.zave.app",
              "ZaveMonitoringURL in Info.json is \"https:///v2\", " + https + "https://monitoring.zave.app is used"},
             {"ZaveMonitoringURL", "", "https://monitoring.zave.app",
              "ZaveMonitoringURL in Info.json is \"\", " + https + "https://monitoring.zave.app is used"},
             {"ZaveMonitoringURL", Foundation::PropertyListValue(443), "https://monitoring.zave.app",
              "ZaveMonitoringURL in Info.json is not a text, " + https + "https://monitoring.zave.app is used"},
         }) {
        Foundation::PropertyListDictionary info{{"CFBundleIdentifier", "app.zave"}};
        if (c.value) info[c.key] = *c.value;
        // The main bundle belongs to the whole process, so the earlier one is kept here and put
        // back as soon as the address has been read.
        const auto previous = Foundation::Bundle::main();
        Foundation::Bundle::setMain(Foundation::Bundle::withInfoDictionary("/nowhere", info));
        // The key also decides which environment is asked, since each environment reads a key of
        // its own.
        const bool staging = std::string_view(c.key) == "ZaveMonitoringStagingURL";
        std::string url;
        // The address is resolved inside the closure because resolving it is what logs the error.
        auto errors = TestSupport::errorsLoggedBy(
            [&] { url = (staging ? Environment::staging() : Environment::production()).backendURL().absoluteString(); });
        Foundation::Bundle::setMain(previous);
        EXPECT_EQ(url, c.used) << c.key << " " << c.used;
        EXPECT_EQ(errors, c.error ? std::vector<std::string>{*c.error} : std::vector<std::string>{}) << c.used;
    }
}

} // namespace
