/*
 * Checks the upload client against a loopback server, and the signing functions directly. A
 * Fixture holds one server, one client and cleared storage; a test sets the answer, starts the
 * client, sends a batch and waits for the completion. Requests are seen from two sides, as the
 * client built them and as the server got them, because the server inflates bodies while the
 * signature covers the compressed bytes. The numbers from one answer are kept in the key-value
 * storage and travel with the next request, so the order of sends matters within a test.
 */
#include "Tavlo/Sources/Core/Netrove/KestrinSigning.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tavlo/Tests/TavloTestSupport.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Gzip/Gzip.hpp"
#include "Platform/Runtime/Log.hpp"

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

using Mornel::JSONValue;
using namespace Tavlo::Tavlo;
using ServerError = TavloNetroveImpl::ServerError;

namespace {
constexpr const char* secret = "test-signing-key";

// What the completion was given. `events` is the batch as handed back, which can hold more events
// than the request did.
struct Outcome {
    std::vector<StoredEvent> events;
    bool success = false;
    std::optional<Foundation::Error> error;
};

// What the service received: the body inflated and read back as JSON.
struct Received {
    LoopbackServer::Request request;
    JSONValue body;
};

struct Fixture {
    std::unique_ptr<LoopbackServer::Server> server = LoopbackServer::Server::start();
    std::shared_ptr<Stovra::KVStorage> kv = TavloTesting::freshKVStorage();
    std::vector<Tavlo::MonitoringEvent> monitored;
    std::shared_ptr<TavloNetroveImpl> client = std::make_shared<TavloNetroveImpl>();
    // The requests as the client built them (the server inflates bodies it receives).
    std::shared_ptr<std::vector<Foundation::URLRequest>> built = std::make_shared<std::vector<Foundation::URLRequest>>();

    // Numbers left in the storage by an earlier test would show up in the first request, so both
    // keys are cleared before any send.
    Fixture() {
        server->trustInThisProcess();
        kv->remove(TavloNetroveImpl::deltaKey);
        kv->remove(TavloNetroveImpl::lastEventTimestampKey);
    }
    Foundation::URL url(const std::string& path = "/v4/events") const { return *Foundation::URL::string(server->baseURL() + path); }
    // Wraps the live session so that each request is recorded before it is passed on. The first
    // argument is the endpoint tried first, the second the ones to fall back on.
    void start(Foundation::URL base, std::vector<Foundation::URL> secondary = {}) {
        auto session = Foundation::URLSession::make(Foundation::URLSessionConfiguration::defaultConfiguration());
        auto live = Tavlo::TavloURLSession::live(session);
        auto record = built;
        // Captures the list by shared pointer, so the recorder does not depend on the Fixture for
        // it; the monitoring callback below does capture `this`, so a Fixture must not be moved
        // once started.
        Tavlo::TavloURLSession recording{[live, record](Foundation::URLRequest request, Foundation::DataTaskCompletion completion) {
            record->push_back(request);
            return live.dataTask(std::move(request), std::move(completion));
        }};
        client->start(NetroveDependencies{base, secondary, recording, kv, true, "qfx-app",
                                          "iOS-4.0.0", secret, "client-1",
                                          Tavlo::MonitoringClient{[this](const Tavlo::MonitoringEvent& event) { monitored.push_back(event); }}});
    }
    // Turns the asynchronous send into a blocking one. The completion refers to the local promise,
    // so this must not return before it has run; that also keeps one send from overlapping the
    // next.
    Outcome send(std::vector<StoredEvent> events) {
        std::promise<Outcome> promise;
        client->send(std::move(events), [&](const std::vector<StoredEvent>& sent, bool success,
                                            const std::optional<Foundation::Error>& error) {
            promise.set_value({sent, success, error});
        });
        auto future = promise.get_future();
        EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
        return future.get();
    }
    // Joins the server's view of request `index` with the body the client built, and puts the
    // compressed bytes back in `request.body` for the signature check. The index fits both lists
    // only while every attempt reaches this server; after a failed attempt elsewhere `built` would
    // be one ahead.
    Received received(std::size_t index) const {
        auto request = server->requests().at(index);
        const auto& sent = *built->at(index).httpBody;
        request.body = sent.toString();
        EXPECT_TRUE(Gzip::isGzipped(std::span(sent.data(), sent.count())));
        auto inflated = Gzip::decompress(std::span(sent.data(), sent.count()), Gzip::Format::gzip, 1 << 24);
        EXPECT_TRUE(inflated);
        auto body = Foundation::JSONDecoder().decode<JSONValue>(*inflated);
        EXPECT_TRUE(body);
        // An undecodable body has already failed the expectation above; the empty value avoids
        // dereferencing nothing.
        return {request, body ? *body : JSONValue()};
    }
    // Can be called again in the middle of a test: the new answer then applies to the sends that
    // follow.
    void answer(int status, std::string body) {
        server->route("POST", "/v4/events", [status, body](const LoopbackServer::Request&) {
            return LoopbackServer::Response(status, body);
        });
    }
};
} // namespace

TEST(TavloUpload, SendsASignedCompressedBatch) {
    Fixture f;
    f.answer(200, R"({"delta":1.5,"last_event_timestamp":12.25})");
    f.start(f.url());
    auto before = std::chrono::system_clock::now();
    auto outcome = f.send({TavloTesting::sampleEvent("a"), TavloTesting::sampleEvent("b")});
    EXPECT_TRUE(outcome.success);
    EXPECT_EQ(outcome.events.size(), 2u);
    auto [request, body] = f.received(0);
    EXPECT_EQ(request.method, "POST");
    struct Header {
        const char* name;
        const char* value;
    };
    for (const auto& [name, value] : std::initializer_list<Header>{{"Content-Type", "application/json"},
                                                                   {"Content-Encoding", "gzip"},
                                                                   {"Qfx-Id", "qfx-app"},
                                                                   {"Tavlo-Client-ID", "client-1"},
                                                                   {"Tavlo-Tester", "true"},
                                                                   {"Tavlo-Version", "iOS-4.0.0"},
                                                                   {"Kestrin-Protocol", "Sha512"}})
        EXPECT_EQ(request.header(name), value) << name;
    // The service's check of the signature.
    auto milliseconds = std::stoll(request.header("Kestrin-Timestamp"));
    auto sinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
    // Allows 10 s between the clock read before the send and the time in the header.
    EXPECT_NEAR(static_cast<double>(milliseconds), static_cast<double>(sinceEpoch), 10000);
    // The signed text starts with http even for an https endpoint, and it holds the body as hex of
    // the compressed bytes. Signing the inflated JSON would give another value.
    auto signedText = "http://127.0.0.1:" + std::to_string(f.server->port()) + "/v4/events:" +
                      Crypto::hexString(Crypto::bytesOf(request.body)) + ":" + std::to_string(milliseconds) + ":" +
                      request.header("Kestrin-Request-Id");
    auto mac = Crypto::hmacSHA512(Crypto::bytesOf(signedText), Crypto::bytesOf(secret));
    EXPECT_EQ(request.header("Kestrin-Signature"), Crypto::hexString(std::span(mac.data(), mac.count())));
    EXPECT_TRUE(Foundation::UUID::uuidString(request.header("Kestrin-Request-Id")));
    // Parsing the identifier and printing it again must give the same text, so the header has to
    // use the canonical spelling.
    EXPECT_EQ(request.header("Kestrin-Request-Id"), Foundation::UUID::uuidString(request.header("Kestrin-Request-Id"))->uuidString());
    // The body: no numbers on the first send, each event with the request time.
    const auto& object = *body.objectValue();
    EXPECT_FALSE(object.contains("delta"));
    EXPECT_FALSE(object.contains("last_event_timestamp"));
    const auto& events = *object.at("events").arrayValue();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].objectValue()->at("id"), JSONValue("a"));
    EXPECT_TRUE(events[0].objectValue()->at("request_timestamp").doubleValue());

    // The empty answer takes effect one request later: the second body still carries 1.5 and 12.25
    // from the first answer, and the third carries neither.
    f.answer(200, "");
    f.send({TavloTesting::sampleEvent("c")});
    auto second = f.received(1).body;
    EXPECT_EQ(second.objectValue()->at("delta"), JSONValue(1.5));
    EXPECT_EQ(second.objectValue()->at("last_event_timestamp"), JSONValue(12.25));
    f.send({TavloTesting::sampleEvent("d")});
    EXPECT_FALSE(f.received(2).body.objectValue()->contains("delta")) << "an empty answer clears the numbers";
}

TEST(TavloUpload, RejectionsMapToServerErrors) {
    struct Case {
        int status;
        std::string body;
        ServerError expected;
        const char* description;
    };
    using C = ServerError::Case;
    // Status and error code decide together. Code 601 is a replay under 400 but unknown under 422,
    // and an unknown error carries the HTTP status, not the code: 602 under 400 gives 400. Only
    // the three 422 cases keep the service's message.
    for (const auto& c : std::initializer_list<Case>{
             {422, R"({"error_code":100,"message":"x"})", {C::missingRequiredData, "x", 0}, "Missing a required data: x"},
             {422, R"({"error_code":101,"message":"x"})", {C::eventValidation, "x", 0}, "Failed event validation: x"},
             {422, R"({"error_code":102,"message":"x"})", {C::invalidDataFormat, "x", 0}, "Invalid data format: x"},
             {400, R"({"error_code":601,"message":"m"})", {C::replayAttack, "", 0}, "Reply attack detected"},
             {400, R"({"error_code":602,"message":"m"})", {C::unknown, "", 400}, "Unknown error with code: 400"},
             {400, R"({"error_code":603,"message":"m"})", {C::invalidKestrinSignature, "", 0}, "Invalid Kestrin signature"},
             {400, R"({"error_code":604,"message":"m"})", {C::malformedIdRequest, "", 0}, "Malformed Id request"},
             {422, R"({"error_code":601,"message":"m"})", {C::unknown, "", 422}, "Unknown error with code: 422"},
             {500, "", {C::unknown, "", 500}, "Unknown error with code: 500"},
         }) {
        Fixture f;
        // Stored beforehand so that the check at the end can tell a cleared number from one that
        // was never there.
        f.kv->set(3.0, TavloNetroveImpl::deltaKey);
        std::vector<std::string> lines;
        Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { lines.push_back(entry.message); });
        f.answer(c.status, c.body);
        f.start(f.url());
        auto outcome = f.send({TavloTesting::sampleEvent("a")});
        // The sink refers to the local `lines`, so it is taken out before the first ASSERT, which
        // could leave the test early.
        Runtime::Log::resetSink();
        EXPECT_FALSE(outcome.success) << c.body;
        ASSERT_TRUE(outcome.error);
        // Gives null when the error is of another type, which the fallback test uses to tell a
        // transport failure from a refusal.
        const auto* error = outcome.error->as<ServerError>();
        ASSERT_TRUE(error) << c.body;
        EXPECT_EQ(*error, c.expected) << c.body;
        EXPECT_EQ(error->description(), c.description);
        EXPECT_NE(std::find(lines.begin(), lines.end(), std::string("[TAVLO] Server Error: ") + c.description), lines.end());
        EXPECT_FALSE(f.kv->get(TavloNetroveImpl::deltaKey)) << "a rejection clears the numbers";
    }
}

TEST(TavloUpload, FallsBackOnAnotherEndpointAndStaysThere) {
    Fixture f;
    f.answer(200, "");
    // Nothing listens on a closed port, so the connection fails before any HTTP answer exists.
    auto unreachable = *Foundation::URL::string("https://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/v4/events");
    f.start(unreachable, {f.url()});
    EXPECT_TRUE(f.send({TavloTesting::sampleEvent("a")}).success);
    EXPECT_EQ(f.server->requestCount(), 1u);
    // The endpoint that answered becomes the current one, and the second send goes to it.
    EXPECT_EQ(f.client->currentEndpoint(), f.url());
    EXPECT_TRUE(f.send({TavloTesting::sampleEvent("b")}).success);
    EXPECT_EQ(f.server->requestCount(), 2u);

    // With no other endpoint the failure reaches the caller, as a transport error and not as a
    // ServerError.
    Fixture single;
    single.start(unreachable);
    auto outcome = single.send({TavloTesting::sampleEvent("a")});
    EXPECT_FALSE(outcome.success);
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(outcome.error->as<ServerError>());
}

TEST(TavloUpload, LeavesOutEventsThatCannotBeEncoded) {
    Fixture f;
    f.answer(200, "");
    f.start(f.url());
    // JSON has no way to write NaN, so this one value makes the whole event unencodable.
    auto broken = TavloTesting::sampleEvent("nan", {{"action_info", JSONValue(JSONValue::Object{{"x", JSONValue(std::nan(""))}})}});
    auto outcome = f.send({TavloTesting::sampleEvent("a"), broken, TavloTesting::sampleEvent("c")});
    EXPECT_TRUE(outcome.success);
    // Three events come back as sent although the body held two. A caller that removes what was
    // sent thus drops the broken event too, instead of trying it again.
    EXPECT_EQ(outcome.events.size(), 3u) << "the left-out event leaves with its batch";
    EXPECT_EQ(f.received(0).body.objectValue()->at("events").arrayValue()->size(), 2u);
    ASSERT_EQ(f.monitored.size(), 1u);
    EXPECT_EQ(f.monitored[0].categories, (std::vector<std::string>{"json_encoding_error"}));
    EXPECT_EQ(f.monitored[0].description, "Received an event with a value which isn\u2019t encodable as a JSON array or JSON object");
    // The report names the keys of the event's information, not the values.
    EXPECT_EQ(f.monitored[0].info.at("event_info_keys"), JSONValue(JSONValue::Array{JSONValue("x")}));

    auto none = f.send({broken});
    // A batch with nothing left to send still counts as success; a failure would keep it pending
    // for good.
    EXPECT_TRUE(none.success);
    EXPECT_EQ(f.server->requestCount(), 1u) << "nothing encodable: no request";
}

TEST(KestrinSigning, SignsTheURLBodyTimeAndRequestId) {
    auto url = *Foundation::URL::string("https://example.test/v4/events");
    auto body = Foundation::Data::fromString("ab");
    // 1.2345 s is 1234.5 ms, and the timestamp drops the half: 1234.
    auto headers = Tavlo::kestrinHeaders(url, body, Foundation::Date::timeIntervalSince1970(1.2345), "REQ", "k");
    EXPECT_EQ(headers.at("Kestrin-Timestamp"), "1234");
    // The bytes of "ab" are 61 and 62 in hex, hence 6162. Without a body the field is empty but
    // both colons stay, as the next check shows.
    EXPECT_EQ(Tavlo::kestrinSigningText(url, body, 1234, "REQ"), "http://example.test/v4/events:6162:1234:REQ");
    EXPECT_EQ(Tavlo::kestrinSigningText(url, std::nullopt, 1, "R"), "http://example.test/v4/events::1:R");
    auto mac = Crypto::hmacSHA512(Crypto::bytesOf("http://example.test/v4/events:6162:1234:REQ"), Crypto::bytesOf("k"));
    EXPECT_EQ(headers.at("Kestrin-Signature"), Crypto::hexString(std::span(mac.data(), mac.count())));
}

TEST(TavloUploadDeathTest, SendBeforeStartStops) {
    // The null completion does not matter, since the call stops before it could be used.
    ZAVE_EXPECT_FATAL(std::make_shared<TavloNetroveImpl>()->send({}, nullptr), "Call start before using the Netrove");
}
