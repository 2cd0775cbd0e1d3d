/*
 * Tests the tracking and monitoring uploads from both ends. The real clients send events to the
 * local services, and the tests compare what the services kept with what was sent and what the
 * clients report with how the services answered. Requests that a client would not make are put
 * together by hand and sent through perform. Both fixtures turn their client's sending into a
 * blocking call, so that the service's records can be read as soon as it returns.
 */
#include "Tools/LocalServices/Tests/ServicesTestSupport.hpp"

#include "Platform/Crypto/Crypto.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Gzip/Gzip.hpp"
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"
#include "Stovra/Sources/KVStorage/KVStorage.hpp"
#include "Tavlo/Sources/Core/Netrove/TavloNetrove.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <optional>

using namespace ServicesTesting;
using LocalServices::Fault;
using LocalServices::Service;
using Tavlo::Tavlo::StoredEvent;
using Tavlo::Tavlo::TavloNetroveImpl;
using Json = nlohmann::json;

namespace {

// Builds the same event for the same index each time, so someEvents(5) begins with the events of
// someEvents(3). Even indexes get the custom type and odd ones the user action, so a batch of two
// or more covers both.
std::vector<StoredEvent> someEvents(int count) {
    std::vector<StoredEvent> events;
    for (int i = 0; i < count; ++i) {
        StoredEvent event;
        event.type = i % 2 ? Tavlo::Tavlo::EventType::userAction() : Tavlo::Tavlo::EventType::custom("class_feedback");
        event.id = "E-" + std::to_string(i);
        // Half seconds are exact in binary, so these times can be compared with literals: index 2
        // gives 1780272002.5 and index 4 gives 1780272004.5.
        event.timestamp = 1780272000.5 + i;
        event.app = "zave";
        event.user.ids = {{"userdefaults_id", "UD-1"}};
        event.data = {{"action", Mornel::JSONValue("class_started")}, {"index", Mornel::JSONValue(i)}};
        events.push_back(event);
    }
    return events;
}

// The result of one upload, taken out of the client's callback.
struct Outcome {
    bool success = false;
    // Stays empty on success and also for an error of another type, so a test can tell a refusal
    // the client understood from a failed transfer.
    std::optional<TavloNetroveImpl::ServerError> serverError;
};

class Tracking : public ServicesTest {
protected:
    // Given to the client and read by the test, which finds here what the client stored from an
    // answer.
    std::shared_ptr<Stovra::KVStorage> storage = std::make_shared<Stovra::KVStorage>(Foundation::UserDefaults::standard());

    // Makes a started client that uploads to the local tracking service. Another key gives uploads
    // whose signature the service refuses.
    std::shared_ptr<TavloNetroveImpl> client(const std::string& key = signingKey) {
        // The values are matched by position, so they must follow the order of the members of
        // NetroveDependencies.
        Tavlo::Tavlo::NetroveDependencies dependencies{*Foundation::URL::string(local().trackingEventsURL()),
                                                       {},
                                                       Tavlo::TavloURLSession::live(session()),
                                                       storage,
                                                       true,
                                                       "zave-test",
                                                       "iOS-4.0.0",
                                                       key,
                                                       "UD-1",
                                                       Tavlo::MonitoringClient::noop()};
        auto made = std::make_shared<TavloNetroveImpl>();
        made->start(dependencies);
        return made;
    }

    // Waits for the completion callback. The promise is shared with the callback and can be set
    // once only, so this relies on one callback per send.
    Outcome send(TavloNetroveImpl& uploader, std::vector<StoredEvent> events) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        auto future = promise->get_future();
        uploader.send(std::move(events), [promise](const std::vector<StoredEvent>&, bool success,
                                                   const std::optional<Foundation::Error>& error) {
            Outcome outcome{success, std::nullopt};
            if (error)
                if (const auto* typed = error->as<TavloNetroveImpl::ServerError>()) outcome.serverError = *typed;
            promise->set_value(outcome);
        });
        return future.get();
    }
};

// Sends two batches through one client, because the second must carry the numbers that the service
// gave in its answer to the first.
TEST_F(Tracking, UploadsOfTheTrackingClientArriveWhole) {
    auto uploader = client();
    const auto first = someEvents(3);
    auto second = someEvents(5);
    // Leaves E-3 and E-4, so the batches hold three and two events and do not overlap.
    second.erase(second.begin(), second.begin() + 3);
    ASSERT_TRUE(send(*uploader, first).success);
    ASSERT_TRUE(send(*uploader, second).success);

    const auto received = local().trackingEvents();
    ASSERT_EQ(received.size(), 5u);
    for (std::size_t i = 0; i < received.size(); ++i) {
        // The service keeps each event as JSON text written anew from the parsed value, so the
        // test decodes it and compares values, not text.
        auto event = Foundation::JSONDecoder().decode<StoredEvent>(std::string_view(received[i]));
        ASSERT_TRUE(event) << received[i];
        EXPECT_TRUE(event->requestTimestamp) << i;
        // The upload adds this time, and the events made above do not have it; it is checked for
        // presence and then removed so that the rest can be compared as a whole.
        event->requestTimestamp.reset();
        // The events are kept in order of arrival: index 3 is second[0] and index 4 is second[1].
        EXPECT_EQ(*event, i < 3 ? first[i] : second[i - 3]) << received[i];
    }
    // The numbers of the answer came back with the second batch's body.
    const auto bodies = local().received(Service::tracking);
    ASSERT_EQ(bodies.size(), 2u);
    // Before the first answer the client has no delta to send.
    EXPECT_FALSE(Json::parse(bodies[0].decodedBody).contains("delta"));
    // The latest time in the first batch, that of E-2: 1780272000.5 + 2.
    EXPECT_DOUBLE_EQ(Json::parse(bodies[1].decodedBody)["last_event_timestamp"].get<double>(), 1780272002.5);
    // After the second answer the stored time has moved on to that of E-4: 1780272000.5 + 4.
    EXPECT_EQ(storage->get(TavloNetroveImpl::lastEventTimestampKey), 1780272004.5);
}

// Checks how the client maps refusals to its error cases. The first row is refused by the
// service's own signature check; the others get their answer from an injected fault.
TEST_F(Tracking, TheClientSeesTheServicesRejections) {
    using Case = TavloNetroveImpl::ServerError::Case;
    // Without a fault the service judges the upload itself. The message is the text the client is
    // expected to pass on; it is empty for the signature, replay and unknown cases, even where the
    // answer had a text such as "again".
    struct Row {
        const char* name;
        std::optional<Fault> fault;
        std::string key;
        Case expected;
        std::string message;
    };
    const Row rows[] = {
        {"another key", std::nullopt, "not-the-key", Case::invalidKestrinSignature, ""},
        {"event validation", statusFault(422, R"({"error_code":101,"message":"x"})"), signingKey,
         Case::eventValidation, "x"},
        {"missing data", statusFault(422, R"({"error_code":100,"message":"events"})"), signingKey,
         Case::missingRequiredData, "events"},
        {"a replay", statusFault(400, R"({"error_code":601,"message":"again"})"), signingKey,
         Case::replayAttack, ""},
        {"a proxy's page", kindFault(Fault::Kind::htmlErrorPage, 502), signingKey, Case::unknown, ""},
    };
    for (const auto& row : rows) {
        // Starts each row afresh, so that nothing injected or uploaded for an earlier row can
        // affect it.
        local().reset();
        if (row.fault) local().injectFault(Service::tracking, "/v4/events", *row.fault);
        auto uploader = client(row.key);
        const auto outcome = send(*uploader, someEvents(2));
        EXPECT_FALSE(outcome.success) << row.name;
        // An assertion, because the next checks dereference the error; a failure here ends the
        // test and skips the remaining rows.
        ASSERT_TRUE(outcome.serverError) << row.name;
        EXPECT_EQ(outcome.serverError->kind, row.expected) << row.name;
        EXPECT_EQ(outcome.serverError->message, row.message) << row.name;
        // A refused upload must leave nothing behind, whether a check or a fault refused it.
        EXPECT_TRUE(local().trackingEvents().empty()) << row.name;
    }
}

// A request as the tracking client makes it, then changed.
Answer rawUpload(const std::string& json, bool compress, const Headers& changes = {}) {
    // From here on body holds the bytes that are sent: the JSON itself or, with compress, its gzip
    // stream, which may contain zero bytes and so is copied by length.
    std::string body = json;
    if (compress) {
        auto packed = Gzip::compress(Crypto::bytesOf(json));
        body.assign(reinterpret_cast<const char*>(packed->data()), packed->count());
    }
    auto request = TavloNetroveImpl::prepareURLRequest(*Foundation::URL::string(services().trackingEventsURL()), "UD-1", true,
                                                       "zave-test", "iOS-4.0.0", Foundation::Data::fromString(body),
                                                       signingKey, Foundation::UUID(), Foundation::Date::now());
    // The changes come after the request was prepared and the signature is not made again. An
    // entry without a value takes the header out.
    for (const auto& [name, value] : changes) request.setValue(value, name);
    return perform(request);
}

// Each refused row departs from an acceptable upload in one respect, so its status and code point
// to one check of the service.
TEST_F(Tracking, RefusesMalformedUploadsWithTheTrackingErrors) {
    const std::string good = R"({"events":[{"type":"UserAction","id":"E","timestamp":1,"app":"zave","user":{"info":{},"ids":{}},"data":{}}]})";
    // An errorCode of 0 means that only the status is compared.
    struct Case {
        const char* name;
        std::string json;
        bool compress;
        Headers changes;
        int status;
        int errorCode;
    };
    // The codes follow the kind of problem: 100 for something missing, 102 for something present
    // but unusable, 101 for a bad event, and 605 from the signature check, which answers 400
    // instead of 422.
    const Case cases[] = {
        {"accepted", good, true, {}, 200, 0},
        {"no client id", good, true, {{"Tavlo-Client-ID", std::nullopt}}, 422, 100},
        {"not compressed", good, false, {}, 422, 102},
        {"compressed text that is not JSON", "events: none", true, {}, 422, 102},
        {"no events", R"({"delta":1})", true, {}, 422, 100},
        {"an event without a type", R"({"events":[{"id":"E","timestamp":1,"app":"a","user":{},"data":{}}]})", true, {}, 422, 101},
        {"a protocol nobody knows", good, true, {{"Kestrin-Protocol", "Sha1"}}, 400, 605},
    };
    for (const auto& c : cases) {
        const auto answer = rawUpload(c.json, c.compress, c.changes);
        EXPECT_EQ(answer.status, c.status) << c.name << ": " << answer.body;
        if (c.errorCode) {
            EXPECT_EQ(answer.json()["error_code"], c.errorCode) << c.name;
        }
    }
    // The one event is that of the accepted row; the refused rows added none, not even the one
    // whose body had an events array.
    EXPECT_EQ(local().trackingEvents().size(), 1u);
}

// Runs the monitoring client against the local service, with a fixed clock and one user id per
// test.
class Monitoring : public ServicesTest {
protected:
    Quivet::QuivetNetrove client(const std::string& appID = "zave-test-app") {
        // With the clock fixed, the sent_at of an upload can be compared exactly.
        auto now = Foundation::Date::timeIntervalSince1970(1780272100.75);
        return Quivet::QuivetNetrove::live(
            Quivet::Environment::custom(*Foundation::URL::string(local().baseURL(Service::monitoring))), userID, appID,
            Quivet::RequestExecutor::live(),
            Oclund::TimeProvider::make([now] { return now; }, [] { return Foundation::Calendar::current(); }));
    }
    // The client's send blocks until the answer, which the main thread may not do.
    static auto send(const Quivet::QuivetNetrove& client, const std::vector<Quivet::DebugEventWithMetadata>& events) {
        // The optional gives the pool thread a place to put the result without needing a
        // default-constructed one; decltype only names the type and sends nothing. The lambda
        // refers to locals, so runOnPoolThread has to finish it before returning.
        std::optional<decltype(client.sendEvents(events))> result;
        TestSupport::runOnPoolThread([&] { result.emplace(client.sendEvents(events)); });
        return std::move(*result);
    }
    Foundation::UUID userID;
};

// Makes two events that complement each other: each of the two optional texts is given in one and
// absent in the other. The ids are new on each call, so a test that compares must keep the list it
// sent.
std::vector<Quivet::DebugEventWithMetadata> debugEvents() {
    std::vector<Quivet::DebugEventWithMetadata> events;
    Quivet::DebugEvent failed(Quivet::DebugEvent::Severity::error, {"networking", "kestrin"}, "Kestrin validation error",
                              std::nullopt, {{"status_code", Mornel::JSONValue(400)}});
    // The camel-case key shows whether names inside info pass through unchanged, though the upload
    // rewrites some field names of its own.
    Quivet::DebugEvent note(Quivet::DebugEvent::Severity::info, {"app", "launch"}, std::nullopt, "42",
                            {{"camelCaseKey", Mornel::JSONValue("kept")}});
    events.emplace_back(failed, Foundation::UUID(), Foundation::Date::timeIntervalSince1970(1780272000.25), "A.cpp", "f", 7);
    events.emplace_back(note, Foundation::UUID(), Foundation::Date::timeIntervalSince1970(1780272001.5), "B.cpp", "g", 9);
    return events;
}

TEST_F(Monitoring, UploadsOfTheMonitoringClientArriveWhole) {
    const auto sent = debugEvents();
    ASSERT_TRUE(send(client(), sent));
    const auto received = local().monitoringPayloads();
    ASSERT_EQ(received.size(), sent.size());
    for (std::size_t i = 0; i < received.size(); ++i) {
        // The upload writes two field names in snake case; the record reads them as stored.
        Json payload = Json::parse(received[i]);
        payload["createdAt"] = payload["created_at"];
        // The test for the key matters: reading a missing key with [] on a non-const value would
        // insert a null.
        if (payload.contains("error_code")) payload["errorCode"] = payload["error_code"];
        auto event = Foundation::JSONDecoder().decode<Quivet::DebugEventWithMetadata>(std::string_view(payload.dump()));
        ASSERT_TRUE(event) << received[i];
        EXPECT_EQ(*event, sent[i]) << received[i];
    }
    // The user id and the sending time belong to the upload as a whole, so they are read from the
    // request body and not from the kept payloads.
    const Json body = Json::parse(local().received(Service::monitoring).front().body);
    EXPECT_EQ(body["user_id"], userID.uuidString());
    EXPECT_EQ(body["sent_at"], 1780272100.75);
}

// Covers a refusal by fault, an unknown app id and malformed bodies. The running count of kept
// payloads shows which uploads were accepted.
TEST_F(Monitoring, RejectionsReachTheClientAndBadUploadsAreRefused) {
    // A fault is registered by path, so the base address is cut off the full URL, leaving
    // "/v2/public/apps/zave-test-app/events". It applies once: the first send gets 429 and the
    // next one goes through.
    local().injectFault(Service::monitoring, local().monitoringEventsURL().substr(local().baseURL(Service::monitoring).size()),
                        statusFault(429, "slow down", 1));
    const auto refused = send(client(), debugEvents());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().description(), "The request failed [429]: slow down");
    EXPECT_TRUE(send(client(), debugEvents()));
    // Both payloads come from the second send; the refused one stored nothing.
    EXPECT_EQ(local().monitoringPayloads().size(), 2u);

    // The app id is part of the path, so another id finds no handler and gets 404. Only the start
    // of the description is compared, as the text after it is the service's own.
    const auto other = send(client("another-app"), debugEvents());
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().description().rfind("The request failed [404]", 0), 0u);

    struct Case {
        const char* name;
        std::string body;
    };
    // Apart from its severity this payload would pass, so the refusal can only be due to "loud".
    Json loud = Json::parse(R"({"id":"5B0E6C2D-3F8A-4E1B-9C7D-2A6F8E4B1C3D","categories":["a"],"info":{},"created_at":1})");
    loud["severity"] = "loud";
    const Case cases[] = {
        {"not JSON", "payloads"},
        {"a lower-case user id", R"({"user_id":"5b0e6c2d-3f8a-4e1b-9c7d-2a6f8e4b1c3d","sent_at":1,"payloads":[]})"},
        {"no payloads", R"({"user_id":"5B0E6C2D-3F8A-4E1B-9C7D-2A6F8E4B1C3D","sent_at":1})"},
        {"an unknown severity",
         R"({"user_id":"5B0E6C2D-3F8A-4E1B-9C7D-2A6F8E4B1C3D","sent_at":1,"payloads":[)" +
             loud.dump() + "]}"},
    };
    for (const auto& c : cases) {
        // Built without any signature headers, which the monitoring endpoint does not ask for.
        Foundation::URLRequest request(*Foundation::URL::string(local().monitoringEventsURL()));
        request.httpMethod = "POST";
        request.setValue("application/json", "Content-Type");
        request.httpBody = Foundation::Data::fromString(c.body);
        const auto answer = perform(request);
        EXPECT_EQ(answer.status, 400) << c.name;
    }
    // Still the two from before: no malformed body was kept, in whole or in part.
    EXPECT_EQ(local().monitoringPayloads().size(), 2u);
}

} // namespace
