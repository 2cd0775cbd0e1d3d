/*
 * Sends requests through client sessions to a loopback server and checks how each outcome is
 * classified, decoded and delivered to its queue. One server with fixed routes serves the whole
 * suite, while the tests make their own sessions that trust its certificate file. Most requests
 * pass through a helper that validates, attaches one handler and pumps the main queue until the
 * answer arrives. Two tests attach their handlers directly, because they check which queue a
 * handler runs on and when.
 */
#include "Platform/Dispatch/Thread.hpp"
#include "Platform/HTTPClient/ClientError.hpp"
#include "Platform/HTTPClient/DecodableResponseSerializer.hpp"
#include "Platform/HTTPClient/Session.hpp"

#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <atomic>

using namespace HTTPClient;
using Foundation::URL;
using Foundation::URLRequest;
using LoopbackServer::Response;

namespace {

// The model that the decoding cases expect; the /ok route sends a matching object.
struct Pose {
    std::string name;
    int seconds = 0;
    static const Foundation::CodingKeys<Pose>& codingKeys() {
        // A function-local static is built once, on first use, and that initialization is
        // thread-safe. This matters because decoding runs on handler queues rather than on the
        // test's thread.
        static const Foundation::CodingKeys<Pose> keys{{"name", &Pose::name}, {"seconds", &Pose::seconds}};
        return keys;
    }
};

// A convertible that cannot build its request, so nothing can be sent. The domain "Signing" lets a
// test recognize this error after the client has wrapped it.
struct Failing : URLRequestConvertible {
    tl::expected<URLRequest, Foundation::Error> asURLRequest() const override {
        return tl::make_unexpected(Foundation::Error("Signing", 9, "no key"));
    }
};

class HTTPClientSessionTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The suite takes ownership of the raw pointer here and gives it up in TearDownTestSuite.
        // The tests in between may use the server freely but must not delete it.
        server = LoopbackServer::Server::start().release();
        server->route("GET", "/ok", [](auto&) { return Response(200, R"({"name":"tree","seconds":30})"); });
        // This route and the next both send no body, but the status makes the difference: the data
        // serializer accepts nothing for a 204 and reports inputDataNilOrZeroLength for a 200.
        server->route("GET", "/empty", [](auto&) { return Response(204, "", ""); });
        server->route("GET", "/empty200", [](auto&) { return Response(200, "", ""); });
        server->route("GET", "/missing", [](auto&) { return Response(404, R"({"error":"missing"})"); });
        server->route("GET", "/broken", [](auto&) { return Response(500, "boom", "text/plain"); });
        server->route("GET", "/text", [](auto&) { return Response(200, "not json", "text/plain"); });
        // Valid JSON but not an object, so the JSON serializer accepts it while decoding a Pose
        // from it fails.
        server->route("GET", "/number", [](auto&) { return Response(200, "42"); });
        using namespace std::string_literals;
        // The s suffix keeps the zero byte and the second document in the string. A plain literal
        // would be cut at the zero byte, leaving one valid document and nothing to reject.
        server->route("GET", "/two", [](auto&) { return Response(200, "{\"name\":\"tree\",\"seconds\":30}\0{}"s); });
        // The brackets balance, so the text is well formed and only its nesting depth of 200000
        // can make a parser refuse it.
        server->route("GET", "/deep", [](auto&) { return Response(200, std::string(200000, '[') + std::string(200000, ']')); });
        // The delay is far longer than the 0.3 second timeout that the timeout case sets, so the
        // client gives up first.
        server->route("GET", "/slow", [](auto&) { return Response(200, "{}").delayed(std::chrono::seconds(5)); });
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Each call makes a separate session. Without the extra CA file, requests to the suite's
    // server would be expected to end like the "untrusted" case, with serverTrustFailed.
    std::shared_ptr<Session> session() {
        Foundation::URLSessionConfiguration configuration;
        configuration.additionalTrustedCAFile = server->caFile();
        return Session::make(configuration);
    }

    // Builds a request for a path on the suite's server, so it can be called only while that
    // server exists. The timeout is in seconds.
    static URLRequest get(const std::string& path, double timeout = 60) {
        return URLRequest(*URL::string(server->baseURL() + path), Foundation::URLRequestCachePolicy::useProtocolCachePolicy,
                          timeout);
    }

    // Turns an asynchronous request into a blocking call. The default validation is added before
    // the handler, because adding the first handler starts the request. The handler writes to this
    // function's locals by reference, so they have to outlive it, which is why the function waits
    // for the flag before returning.
    template <class Serializer>
    static DataResponse<typename Serializer::SerializedObject> run(std::shared_ptr<DataRequest> request, Serializer serializer) {
        std::optional<DataResponse<typename Serializer::SerializedObject>> out;
        std::atomic<bool> done{false};
        request->validate().response(Dispatch::DispatchQueue("test.response"), serializer, [&](auto response) {
            out.emplace(std::move(response));
            // The flag is set after the response is stored. A waiting thread that reads true
            // therefore also sees the complete response.
            done = true;
        });
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load(); }, 20));
        return std::move(*out);
    }

    static inline LoopbackServer::Server* server = nullptr;
};

const ClientError& clientError(const Foundation::Error& error) {
    static const ClientError none{ClientError::Kind::sessionTaskFailed, std::nullopt, std::nullopt, "not a client error"};
    const ClientError* typed = asClientError(error);
    EXPECT_NE(typed, nullptr) << error.localizedDescription();
    return typed ? *typed : none;
}

} // namespace

TEST_F(HTTPClientSessionTest, OutcomesAreClassified) {
    auto client = session();
    using Kind = ClientError::Kind;
    using Category = ClientError::Category;
    // An empty kind means the request must succeed, and an empty status means no HTTP response may
    // have arrived. The body is checked in both situations.
    struct Case {
        const char* name;
        DataResponse<Foundation::Data> response;
        std::optional<Kind> kind;
        std::optional<int> status;
        std::string body;
    };
    const int refusedPort = LoopbackServer::closedPort();
    // A second server, whose certificate file is not given to the client's session, so the
    // connection to it has to fail on trust.
    auto other = LoopbackServer::Server::start();
    // Elements of a braced list are evaluated in order and each run() blocks, so these requests go
    // out one after another.
    const std::vector<Case> cases = {
        {"200", run(client->request(get("/ok")), DataResponseSerializer{}), std::nullopt, 200,
         R"({"name":"tree","seconds":30})"},
        {"204 empty", run(client->request(get("/empty")), DataResponseSerializer{}), std::nullopt, 204, ""},
        {"404", run(client->request(get("/missing")), DataResponseSerializer{}), Kind::unacceptableStatusCode, 404,
         R"({"error":"missing"})"},
        {"500", run(client->request(get("/broken")), DataResponseSerializer{}), Kind::unacceptableStatusCode, 500, "boom"},
        {"200 without body", run(client->request(get("/empty200")), DataResponseSerializer{}),
         Kind::inputDataNilOrZeroLength, 200, ""},
        {"timeout", run(client->request(get("/slow", 0.3)), DataResponseSerializer{}), Kind::timedOut, std::nullopt, ""},
        {"refused",
         run(client->request(URLRequest(*URL::string("https://127.0.0.1:" + std::to_string(refusedPort) + "/"))),
             DataResponseSerializer{}),
         Kind::sessionTaskFailed, std::nullopt, ""},
        {"untrusted", run(client->request(URLRequest(*URL::string(other->baseURL() + "/ok"))), DataResponseSerializer{}),
         Kind::serverTrustFailed, std::nullopt, ""},
        {"build failure", run(client->request(std::make_shared<Failing>()), DataResponseSerializer{}),
         Kind::createURLRequestFailed, std::nullopt, ""},
    };
    // Each kind named in the cases needs an entry here, because at() throws for a missing key.
    const std::map<Kind, Category> categories = {
        {Kind::unacceptableStatusCode, Category::validation}, {Kind::inputDataNilOrZeroLength, Category::serialization},
        {Kind::timedOut, Category::timeout},                   {Kind::sessionTaskFailed, Category::transport},
        {Kind::serverTrustFailed, Category::transport},        {Kind::createURLRequestFailed, Category::requestBuild},
    };
    for (const auto& c : cases) {
        if (!c.kind) {
            ASSERT_TRUE(c.response.result) << c.name << ": " << c.response.result.error().localizedDescription();
            EXPECT_EQ(c.response.result->toString(), c.body) << c.name;
        } else {
            ASSERT_FALSE(c.response.result) << c.name;
            const auto& error = clientError(c.response.result.error());
            EXPECT_EQ(error.kind, *c.kind) << c.name;
            EXPECT_EQ(error.category(), categories.at(*c.kind)) << c.name;
            // The status code inside the error is compared just for this kind, where the status
            // itself is the reason for the failure.
            if (*c.kind == Kind::unacceptableStatusCode) {
                EXPECT_EQ(error.statusCode, c.status) << c.name;
            }
        }
        // Failed validation must not hide what the server sent: the 404 case still has its
        // response and its JSON body next to the error. The timeout, refused, untrusted and build
        // cases have neither.
        EXPECT_EQ(c.response.response ? std::optional(c.response.response->statusCode()) : std::nullopt, c.status) << c.name;
        EXPECT_EQ(c.response.data ? c.response.data->toString() : "", c.body) << c.name;
    }
    // The failing build sent nothing; the untrusted server saw nothing.
    EXPECT_EQ(other->requestCount(), 0u);
    // The names are C strings, so one side becomes a std::string to compare the text instead of
    // the pointers.
    const auto build = std::find_if(cases.begin(), cases.end(), [](auto& c) { return std::string(c.name) == "build failure"; });
    EXPECT_FALSE(build->response.request);
    // The client wraps the build error in its own kind and keeps the convertible's error
    // underneath.
    EXPECT_EQ(clientError(build->response.result.error()).underlyingError->domain(), "Signing");
}

TEST_F(HTTPClientSessionTest, SerializersDecodeOrFailWithTheirKind) {
    auto client = session();
    auto pose = run(client->request(get("/ok")), DecodableResponseSerializer<Pose>{});
    ASSERT_TRUE(pose.result);
    EXPECT_EQ(pose.result->name, "tree");
    EXPECT_EQ(pose.result->seconds, 30);

    // A bare number at the top level counts as a complete JSON document.
    EXPECT_EQ(run(client->request(get("/number")), JSONResponseSerializer{}).result.value(), Foundation::AnyJSON(42));
    // For a 204 the missing body becomes a JSON null here and an Empty value in the next line. A
    // Pose cannot be made from nothing, as the last case below shows.
    EXPECT_TRUE(run(client->request(get("/empty")), JSONResponseSerializer{}).result.value().isNull());
    EXPECT_TRUE(run(client->request(get("/empty")), DecodableResponseSerializer<Empty>{}).result);

    using Kind = ClientError::Kind;
    struct Case { const char* name; tl::expected<int, Foundation::Error> result; Kind kind; };
    // Drops the decoded value and keeps the error, so responses of different types fit into one
    // table. The 0 merely marks success.
    auto kindOf = [](const auto& response) { return response.result ? tl::expected<int, Foundation::Error>(0) : tl::expected<int, Foundation::Error>(tl::unexpect, response.result.error()); };
    // The same bad body is reported differently by each serializer: jsonSerializationFailed from
    // the JSON one, decodingFailed from the model one.
    const std::vector<Case> cases = {
        {"not json", kindOf(run(client->request(get("/text")), JSONResponseSerializer{})), Kind::jsonSerializationFailed},
        {"wrong shape", kindOf(run(client->request(get("/number")), DecodableResponseSerializer<Pose>{})), Kind::decodingFailed},
        {"two documents", kindOf(run(client->request(get("/two")), JSONResponseSerializer{})), Kind::jsonSerializationFailed},
        {"two documents, model", kindOf(run(client->request(get("/two")), DecodableResponseSerializer<Pose>{})), Kind::decodingFailed},
        {"too deep", kindOf(run(client->request(get("/deep")), JSONResponseSerializer{})), Kind::jsonSerializationFailed},
        {"too deep, model", kindOf(run(client->request(get("/deep")), DecodableResponseSerializer<Pose>{})), Kind::decodingFailed},
        {"empty model", kindOf(run(client->request(get("/empty")), DecodableResponseSerializer<Pose>{})),
         Kind::inputDataNilOrZeroLength},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result) << c.name;
        EXPECT_EQ(clientError(c.result.error()).kind, c.kind) << c.name;
        EXPECT_EQ(clientError(c.result.error()).category(), ClientError::Category::serialization) << c.name;
    }
}

TEST_F(HTTPClientSessionTest, AcceptHeaderDecidesTheContentTypes) {
    auto client = session();
    struct Case { const char* accept; const char* path; std::optional<ClientError::Kind> kind; };
    for (const Case& c : std::initializer_list<Case>{{"application/json", "/ok", std::nullopt},
                                                    {"application/*;q=0.9", "/ok", std::nullopt},
                                                    {"text/html, */*", "/ok", std::nullopt},
                                                    {"application/json", "/text", ClientError::Kind::unacceptableContentType},
                                                    {"application/json", "/empty", std::nullopt}}) {
        auto request = get(c.path);
        // The header has to be set before the request is handed over, since validation compares
        // the response with it.
        request.setValue(c.accept, "Accept");
        auto response = run(client->request(request), StringResponseSerializer{});
        if (!c.kind) {
            EXPECT_TRUE(response.result) << c.accept << " " << c.path;
        } else {
            ASSERT_FALSE(response.result) << c.accept << " " << c.path;
            EXPECT_EQ(clientError(response.result.error()).kind, *c.kind) << c.accept << " " << c.path;
        }
    }
}

// Serialized handlers and a raw one (which reads the shared outcome in place)
// alike; the raw one, added first, runs where the transfer completes.
TEST_F(HTTPClientSessionTest, EveryHandlerGetsTheOutcomeOnItsQueue) {
    // The second path fails validation, which shows that a failure reaches every handler just as a
    // success does.
    for (const std::string path : {"/ok", "/missing"}) {
        auto client = session();
        Dispatch::DispatchSpecificKey<int> key;
        std::vector<Dispatch::DispatchQueue> queues;
        for (int i = 0; i < 4; ++i) {
            queues.emplace_back("handler-" + std::to_string(i));
            // Each queue carries its own index under the shared key, so a handler can tell which
            // queue it runs on. Off these queues the lookup finds nothing and yields -1.
            queues.back().setSpecific<int>(key, i);
        }
        std::atomic<int> done{0};
        // Both vectors get their full size up front and each handler writes only its own element,
        // so handlers on different queues do not touch the same memory. Growing them inside the
        // handlers would break that.
        std::vector<int> seenQueue(4, -1);
        std::vector<std::string> bodies(4);
        std::optional<std::string> rawSent, rawError;
        std::optional<int> rawStatus;
        auto request = client->request(get(path));
        // Validation has to come before the first handler, which starts the request.
        request->validate();
        request->responseRaw(queues[3], [&](const RawResponse& raw) {
            seenQueue[3] = Dispatch::DispatchQueue::currentSpecific(key).value_or(-1);
            bodies[3] = raw.data ? raw.data->toString() : "";
            if (raw.request) rawSent = raw.request->url.absoluteString();
            if (raw.response) rawStatus = raw.response->statusCode();
            if (raw.error) rawError = raw.error->localizedDescription();
            done++;
        });
        for (int i = 0; i < 3; ++i)
            request->response(queues[i], DataResponseSerializer{}, [&, i](DataResponse<Foundation::Data> response) {
                seenQueue[i] = Dispatch::DispatchQueue::currentSpecific(key).value_or(-1);
                bodies[i] = response.data ? response.data->toString() : "";
                done++;
            });
        // Waiting for all four handlers also keeps the captured locals alive until the last one
        // has counted itself.
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load() == 4; })) << path;
        EXPECT_EQ(seenQueue, (std::vector<int>{0, 1, 2, 3})) << path;
        for (const auto& body : bodies)
            EXPECT_EQ(body, path == "/ok" ? R"({"name":"tree","seconds":30})" : R"({"error":"missing"})");
        EXPECT_EQ(rawSent, server->baseURL() + path);
        EXPECT_EQ(rawStatus, path == "/ok" ? 200 : 404);
        // The validation's verdict is in the record the raw handler reads.
        EXPECT_EQ(rawError.has_value(), path != "/ok") << path;
    }
}

// A request is built and sent by the thread that starts it, the main thread
// included (no hand-off to another queue first); its handlers still run later,
// on their queues, never inside the call that started it, even when building
// fails.
TEST_F(HTTPClientSessionTest, ARequestIsBuiltAtOnceByTheThreadThatStartsItAndAnswersLater) {
    auto client = session();
    // This queue both starts the request and receives its answer, so a handler called directly
    // from the start would already be on the right queue. Only the starting flag can tell the two
    // situations apart.
    Dispatch::DispatchQueue caller("test.caller");
    struct Case {
        const char* name;
        std::shared_ptr<const URLRequestConvertible> convertible;
        bool builds;
        bool fromMain;
    };
    struct Fixed : URLRequestConvertible {
        tl::expected<URLRequest, Foundation::Error> asURLRequest() const override { return get("/ok"); }
    };
    for (const Case& c : {Case{"sent", std::make_shared<Fixed>(), true, false},
                          Case{"build fails", std::make_shared<Failing>(), false, false},
                          Case{"sent from the main thread", std::make_shared<Fixed>(), true, true},
                          Case{"build fails on the main thread", std::make_shared<Failing>(), false, true}}) {
        // The starting flag is true until the start call is over; a handler that reads it as true
        // ran too early.
        std::atomic<bool> done{false}, starting{true}, ranInsideStart{false}, builtOnReturn{false}, succeeded{false};
        const auto start = [&] {
            auto request = client->request(c.convertible);
            request->validate().responseData(c.fromMain ? Dispatch::DispatchQueue::main() : caller,
                                             [&](DataResponse<Foundation::Data> response) {
                                                 ranInsideStart = starting.load();
                                                 succeeded = response.result.has_value();
                                                 done = true;
                                             });
            // This is read straight after the handler was added. It holds a request only if
            // building finished within that call, so handing the build to another queue could
            // leave it empty.
            builtOnReturn = request->request().has_value();
            starting = false;
        };
        if (c.fromMain) {
            ASSERT_TRUE(Dispatch::Thread::isMainThread());
            // A direct call occupies the main thread, so a handler queued to the main queue has to
            // wait for the pump below.
            start();
        } else {
            caller.async(start);
        }
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load(); }, 20)) << c.name;
        EXPECT_EQ(builtOnReturn.load(), c.builds) << c.name;
        // A failed build must still answer: the handler runs and sets done, but with an error in
        // the result.
        EXPECT_EQ(succeeded.load(), c.builds) << c.name;
        EXPECT_FALSE(ranInsideStart.load()) << c.name;
    }
}
