/*
 * Runs the manager and the session executor over real HTTPS connections to two loopback servers,
 * one that answers and one that returns 503 for the items route. The servers live for the whole
 * suite, while the executor and manager are built anew for each test from a session factory that
 * trusts both servers' CA files. Tests wait for a promise by pumping the main queue, then check
 * the result or the nested error. The servers' request counts show which of them was contacted, so
 * they are cleared before each test.
 */
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Netrove/Tests/TestRequests.hpp"

#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/HTTPClient/ClientError.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

using namespace NetroveTesting;
using Manager = ::Netrove::Netrove;
using LoopbackServer::Response;

namespace {

// Makes sessions that also trust the given CA file, without which the loopback servers'
// certificates would be rejected. The path is read in makeSession, so set it before the factory is
// used.
struct TrustingFactory : ::Netrove::SessionFactory {
    std::filesystem::path caFile;
    std::shared_ptr<HTTPClient::Session> makeSession() const override {
        Foundation::URLSessionConfiguration configuration;
        configuration.additionalTrustedCAFile = caFile;
        return HTTPClient::Session::make(configuration);
    }
};

struct Pose {
    std::string name;
    // Ties the JSON member pose_name to name, so {"pose_name":"tree"} decodes to a Pose named
    // tree. The table is built once, on first use.
    static const Foundation::CodingKeys<Pose>& codingKeys() {
        static const Foundation::CodingKeys<Pose> keys{{"pose_name", &Pose::name}};
        return keys;
    }
};

// Decodes the answer into a Pose. A test sets target to a server's URL before sending, and may
// change route to fetch another body.
struct PoseRequest : ::Netrove::ModelResponseSerializer<Pose> {
    ::Netrove::Service target{url("https://unset.test"), {}};
    std::string route = "/pose";
    HTTPClient::HTTPMethod method() const override { return HTTPClient::HTTPMethod::get; }
    ::Netrove::Service service() const override { return target; }
    std::string path() const override { return route; }
};

// Reads the answer as free-form JSON, not as a model, so the same bad body fails with a different
// error kind than in PoseRequest.
struct NumberRequest : ::Netrove::JSONResponse {
    ::Netrove::Service target{url("https://unset.test"), {}};
    std::string route = "/number";
    HTTPClient::HTTPMethod method() const override { return HTTPClient::HTTPMethod::get; }
    ::Netrove::Service service() const override { return target; }
    std::string path() const override { return route; }
};

class NetroveLoopbackTest : public testing::Test {
protected:
    // Runs once for the suite. The servers are released from their owning pointers into static
    // ones, so TearDownTestSuite has to delete them.
    static void SetUpTestSuite() {
        good = LoopbackServer::Server::start().release();
        unavailable = LoopbackServer::Server::start().release();
        good->route("GET", "/v2/items", [](auto&) { return Response(200, R"({"from":"good"})"); });
        // Echoes the body, which lets a test see exactly what the encoder sent.
        good->route("POST", "/v2/items", [](const LoopbackServer::Request& r) { return Response(200, r.body); });
        good->route("GET", "/pose", [](auto&) { return Response(200, R"({"pose_name":"tree"})"); });
        good->route("GET", "/number", [](auto&) { return Response(200, "42"); });
        good->route("GET", "/missing", [](auto&) { return Response(404, R"({"error":"nope"})"); });
        // The brackets balance, so the text is well formed, but it nests 200000 arrays deep; a
        // reader that recursed without a limit could run out of stack.
        good->route("GET", "/deep", [](auto&) { return Response(200, std::string(200000, '[') + std::string(200000, ']')); });
        // The zero byte is appended as a character, since inside a literal it would end the string
        // early. A reader that stopped at that byte would wrongly accept the first object and
        // ignore the rest.
        good->route("GET", "/two", [](auto&) { return Response(200, std::string(R"({"pose_name":"tree"})") + '\0' + "{}"); });
        unavailable->route("GET", "/v2/items", [](auto&) { return Response(503, "down for maintenance", "text/plain"); });
        unavailable->route("GET", "/missing", [](auto&) { return Response(404, R"({"error":"nope"})"); });
    }
    static void TearDownTestSuite() {
        delete good;
        delete unavailable;
    }
    void SetUp() override {
        good->clearRequests();
        unavailable->clearRequests();
        // Each server's CA file: one session trusts both through a bundle of the two.
        bundle = TestSupport::sandboxRoot() / "trusted.pem";
        // Opening the stream truncates the file, so a bundle left by an earlier test is replaced,
        // not extended.
        std::ofstream out(bundle);
        for (auto* server : {good, unavailable}) {
            std::ifstream in(server->caFile());
            out << in.rdbuf();
        }
        // Closing writes out what is still buffered. The stream would otherwise stay open to the
        // end of SetUp, and a session made before then could read an incomplete bundle.
        out.close();
        TrustingFactory factory;
        factory.caFile = bundle;
        executor = std::make_shared<::Netrove::SessionRequestExecutor>(factory);
        manager = Manager::make();
        manager->start({executor, [] { return Foundation::Date(); }});
    }

    // Returns the promise's own value or error. If it is still pending after the wait, the test is
    // marked as failed and an error is returned in its place.
    template <class T>
    static tl::expected<T, Foundation::Error> settle(const Promises::Promise<T>& promise) {
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }, 20));
        auto result = promise.result();
        if (!result) return tl::make_unexpected(Foundation::Error("test", -1, "pending"));
        return *result;
    }

    // A URL where no server listens, so connecting fails. Another call may give another port; a
    // test that needs the same address twice must keep the string.
    static std::string refusing() { return "https://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()); }

    static inline LoopbackServer::Server* good = nullptr;
    static inline LoopbackServer::Server* unavailable = nullptr;
    std::filesystem::path bundle;
    std::shared_ptr<::Netrove::SessionRequestExecutor> executor;
    std::shared_ptr<Manager> manager;
};

// The secondaries end up in an unordered set, so their order here does not set the order of the
// attempts.
TestRequest<> itemsAt(const std::string& primaryAddress, const std::vector<std::string>& secondaries = {}) {
    TestRequest<> request;
    std::unordered_set<Foundation::URL> others;
    for (const auto& s : secondaries) others.insert(url(s));
    request.target = ::Netrove::Service(url(primaryAddress), others);
    return request;
}

} // namespace

// Covers four forms of answer: raw data, a decoded model, free-form JSON and the echo of a posted
// body.
TEST_F(NetroveLoopbackTest, AnswersResolveWithTheSerializedResult) {
    auto body = settle(manager->request(itemsAt(good->baseURL()), Dispatch::DispatchQueue("q")));
    ASSERT_TRUE(body) << body.error().localizedDescription();
    EXPECT_EQ(body->toString(), R"({"from":"good"})");

    PoseRequest pose;
    pose.target = ::Netrove::Service(url(good->baseURL()), {});
    EXPECT_EQ(settle(manager->request(pose, Dispatch::DispatchQueue("q"))).value().name, "tree");

    NumberRequest number;
    number.target = ::Netrove::Service(url(good->baseURL()), {});
    EXPECT_EQ(settle(manager->request(number, Dispatch::DispatchQueue("q"))).value(), Foundation::AnyJSON(42));

    auto posted = itemsAt(good->baseURL());
    posted.verb = HTTPClient::HTTPMethod::post;
    posted.ownParameters = HTTPClient::Parameters{{"level", 2}};
    // With the JSON encoder, the level parameter travels in the body, and the echo returns it as
    // {"level":2}.
    posted.ownEncoder = HTTPClient::JSONEncoding::defaultEncoding();
    EXPECT_EQ(settle(manager->request(posted, Dispatch::DispatchQueue("q"))).value().toString(), R"({"level":2})");
}

// An answer no reader can take whole fails the request; nothing crashes.
TEST_F(NetroveLoopbackTest, DeepOrTrailingAnswersFailAsSerializationErrors) {
    using Kind = HTTPClient::ClientError::Kind;
    // A failed ASSERT leaves only this lambda, so the remaining paths and serializers are still
    // checked.
    auto check = [](const auto& outcome, Kind kind, const std::string& name) {
        ASSERT_FALSE(outcome) << name;
        const auto* error = Manager::asError(outcome.error());
        ASSERT_NE(error, nullptr) << name;
        // The exchange itself succeeded, so the error keeps the 200 and the raw body next to the
        // reason they could not be read.
        EXPECT_EQ(error->responseCode, 200) << name;
        EXPECT_TRUE(error->rawData) << name;
        ASSERT_NE(HTTPClient::asClientError(error->error), nullptr) << name;
        EXPECT_EQ(HTTPClient::asClientError(error->error)->kind, kind) << name;
    };
    // Two bodies read by two serializers make four checks. The free-form reader reports
    // jsonSerializationFailed, the model reader decodingFailed.
    for (const char* path : {"/deep", "/two"}) {
        NumberRequest any;
        any.target = ::Netrove::Service(url(good->baseURL()), {});
        any.route = path;
        check(settle(manager->request(any, Dispatch::DispatchQueue("q"))), Kind::jsonSerializationFailed, path);
        PoseRequest model;
        model.target = ::Netrove::Service(url(good->baseURL()), {});
        model.route = path;
        check(settle(manager->request(model, Dispatch::DispatchQueue("q"))), Kind::decodingFailed, path);
    }
}

TEST_F(NetroveLoopbackTest, NonHTTPSURLsAreRefusedWithNothingSent) {
    std::atomic<int> middlewareCalls{0};
    // Counts calls in both directions; staying at zero proves that the scheme is checked before
    // any middleware runs.
    auto counting = std::make_shared<ClosureMiddleware>();
    counting->onSend = [&](Foundation::URLRequest request) -> tl::expected<Foundation::URLRequest, Foundation::Error> {
        middlewareCalls++;
        return request;
    };
    counting->onReceive = [&](auto&, auto&, auto&) { middlewareCalls++; };
    const std::string plain = "http://127.0.0.1:" + std::to_string(good->port());
    // The scheme is compared as spelled, so capitals are refused too, even though they name the
    // same protocol.
    const std::string capitals = "HTTPS://127.0.0.1:" + std::to_string(good->port());
    for (const auto& base : {plain, capitals}) {
        auto request = itemsAt(base);
        request.ownMiddlewares = {counting};
        // Goes to the executor directly, so the error seen here has not passed through the
        // manager's failover.
        auto result = settle(executor->execute(request, Dispatch::DispatchQueue("q")));
        ASSERT_FALSE(result) << base;
        const auto* error = Manager::asError(result.error());
        ASSERT_NE(error, nullptr) << base;
        const auto* refused = error->error.as<::Netrove::SessionRequestExecutor::Error>();
        ASSERT_NE(refused, nullptr) << base;
        // The error keeps the original spelling: the text before the first colon is http for one
        // base and HTTPS for the other.
        EXPECT_EQ(std::get<::Netrove::SessionRequestExecutor::UnsupportedScheme>(*refused).scheme, base.substr(0, base.find(':')));
        EXPECT_FALSE(error->responseCode);
        EXPECT_FALSE(error->rawData);
    }
    EXPECT_EQ(middlewareCalls.load(), 0);

    // A middleware that turns the URL into http is refused after it ran, before sending.
    auto downgrade = std::make_shared<ClosureMiddleware>();
    downgrade->onSend = [](Foundation::URLRequest request) -> tl::expected<Foundation::URLRequest, Foundation::Error> {
        std::string text = request.url.absoluteString();
        request.url = url("http" + text.substr(5));
        return request;
    };
    auto request = itemsAt(good->baseURL());
    request.ownMiddlewares = {downgrade};
    auto result = settle(manager->request(request, Dispatch::DispatchQueue("q")));
    ASSERT_FALSE(result);
    const auto* error = Manager::asError(result.error());
    ASSERT_NE(error, nullptr);
    const auto* client = HTTPClient::asClientError(error->error);
    ASSERT_NE(client, nullptr);
    // Here the refusal is wrapped: the outer error says the request could not be built, and the
    // executor's own error lies beneath it. In the loop above it was the direct error.
    EXPECT_EQ(client->kind, HTTPClient::ClientError::Kind::createURLRequestFailed);
    EXPECT_TRUE(client->underlyingError->as<::Netrove::SessionRequestExecutor::Error>());
    // Both refused bases above also pointed at this server's port, so the zero covers the whole
    // test.
    EXPECT_EQ(good->requestCount(), 0u);
}

TEST_F(NetroveLoopbackTest, FailingPrimariesGiveWayToAGoodSecondaryThatIsRememberedAfter) {
    struct Case { const char* name; std::string failing; };
    // The failing address is computed once per case, so both requests below share one primary and
    // therefore one remembered entry.
    for (const Case& c : {Case{"refused", refusing()}, Case{"503", unavailable->baseURL()}}) {
        manager->setRedundantRequestCurrentURLs({});
        good->clearRequests();
        auto result = settle(manager->request(itemsAt(c.failing, {good->baseURL()}), Dispatch::DispatchQueue("q")));
        ASSERT_TRUE(result) << c.name << ": " << result.error().localizedDescription();
        EXPECT_EQ(result->toString(), R"({"from":"good"})") << c.name;
        EXPECT_EQ(manager->redundantRequestCurrentURLs().at(url(c.failing)), url(good->baseURL())) << c.name;

        // In the 503 case the first request did reach this server. Clearing its count lets the
        // zero below show that the second request skipped it.
        unavailable->clearRequests();
        EXPECT_TRUE(settle(manager->request(itemsAt(c.failing, {good->baseURL()}), Dispatch::DispatchQueue("q")))) << c.name;
        // This count was not cleared in between, so two means one visit for each request.
        EXPECT_EQ(good->requestCount(), 2u) << c.name;
        EXPECT_EQ(unavailable->requestCount(), 0u) << c.name;
    }
}

// Both servers answer this route with the same 404, so the result alone could not reveal a second
// attempt; the request counts do.
TEST_F(NetroveLoopbackTest, A404IsNotTriedElsewhere) {
    auto request = itemsAt(unavailable->baseURL(), {good->baseURL()});
    request.route = "/missing";
    auto result = settle(manager->request(request, Dispatch::DispatchQueue("q")));
    ASSERT_FALSE(result);
    EXPECT_EQ(Manager::asError(result.error())->responseCode, 404);
    EXPECT_EQ(Manager::asError(result.error())->rawData->toString(), R"({"error":"nope"})");
    EXPECT_EQ(unavailable->requestCount(), 1u);
    EXPECT_EQ(good->requestCount(), 0u);
}

TEST_F(NetroveLoopbackTest, AllURLsFailingGiveTheLastStatusAndBody) {
    auto result = settle(manager->request(itemsAt(refusing(), {unavailable->baseURL()}), Dispatch::DispatchQueue("q")));
    ASSERT_FALSE(result);
    const auto* error = Manager::asError(result.error());
    ASSERT_NE(error, nullptr);
    // The set's order decides which is last; either way the error is that attempt's.
    if (error->responseCode) {
        // Status, body and error kind must belong to one attempt: a 503 comes with its text, while
        // a refused connection has neither status nor body.
        EXPECT_EQ(error->responseCode, 503);
        EXPECT_EQ(error->rawData->toString(), "down for maintenance");
        EXPECT_EQ(HTTPClient::asClientError(error->error)->kind, HTTPClient::ClientError::Kind::unacceptableStatusCode);
    } else {
        EXPECT_EQ(HTTPClient::asClientError(error->error)->kind, HTTPClient::ClientError::Kind::sessionTaskFailed);
        EXPECT_FALSE(error->rawData);
    }
    EXPECT_EQ(unavailable->requestCount(), 1u);
}

TEST_F(NetroveLoopbackTest, DidReceiveRunsOnTheGivenQueueBeforeThePromiseSettles) {
    Dispatch::DispatchQueue queue("caller");
    Dispatch::DispatchSpecificKey<int> key;
    // Marks the caller's queue with 7. A middleware that ran on a queue without the mark would log
    // 0.
    queue.setSpecific<int>(key, 7);
    std::mutex mutex;
    std::vector<std::string> log;
    Promises::Promise<Foundation::Data> promise;
    auto make = [&](std::string name) {
        auto middleware = std::make_shared<ClosureMiddleware>();
        // Locals are captured by reference because the test waits for each request before they go
        // away. The name is copied, since it is a parameter of make and is gone once make returns.
        middleware->onReceive = [&, name](const std::optional<Foundation::HTTPURLResponse>& response,
                                          const std::optional<Foundation::URLRequest>& request,
                                          const std::optional<Foundation::Data>& data) {
            std::lock_guard lock(mutex);
            // One string holds the queue mark, the status, the path, the body and whether the
            // promise was pending, so a single comparison checks them along with the order of the
            // calls.
            log.push_back(name + " on " + std::to_string(Dispatch::DispatchQueue::currentSpecific(key).value_or(0)) + " status " +
                          std::to_string(response ? response->statusCode() : 0) + " sent " +
                          (request ? request->url.path() : "-") + " body " + (data ? data->toString() : "-") +
                          " pending " + (promise.isPending() ? "yes" : "no"));
        };
        return middleware;
    };
    for (const char* path : {"/v2/items", "/missing"}) {
        log.clear();
        auto request = itemsAt(good->baseURL());
        request.route = path;
        request.ownMiddlewares = {make("first"), make("second")};
        {
            // The middlewares take the same mutex, so they cannot read promise until it refers to
            // this request. Without the lock they might look at the one from the previous round,
            // already settled, and log no.
            std::lock_guard lock(mutex);
            promise = manager->request(request, queue);
        }
        // The result is ignored, as the request for /missing is meant to fail; the call only waits
        // until the log is complete.
        settle(promise);
        // The 404 round shows that middlewares see the response and body of a failed request too.
        const std::string status = std::string(path) == "/missing" ? "404" : "200";
        const std::string body = std::string(path) == "/missing" ? R"({"error":"nope"})" : R"({"from":"good"})";
        EXPECT_EQ(log, (std::vector<std::string>{
                           "first on 7 status " + status + " sent " + path + " body " + body + " pending yes",
                           "second on 7 status " + status + " sent " + path + " body " + body + " pending yes"}));
    }
}

TEST_F(NetroveLoopbackTest, ConcurrentRequestsAcrossTwoServices) {
    std::vector<Promises::Promise<Foundation::Data>> promises;
    Dispatch::DispatchQueue concurrent("callers", Dispatch::DispatchQoS::default_, Dispatch::DispatchQueue::Attributes::concurrent);
    // Kept in one string so that the odd-numbered requests all share a primary and add a single
    // remembered entry.
    const std::string refused = refusing();
    for (int i = 0; i < 100; ++i) {
        // Odd numbers start at the refused address and even ones at the 503 server, 50 each,
        // unless a remembered URL already sends them straight to the good server.
        auto request = i % 2 ? itemsAt(refused, {good->baseURL()}) : itemsAt(unavailable->baseURL(), {good->baseURL()});
        // Multiples of three settle on the global queue and the rest on the concurrent one: 34 and
        // 66 of the 100.
        promises.push_back(manager->request(request, i % 3 ? concurrent : Dispatch::DispatchQueue::global()));
    }
    // The combined promise succeeds only if every request does, so a single failure shows up as
    // the error printed below.
    auto all = Promises::all(promises);
    auto results = settle(all);
    ASSERT_TRUE(results) << results.error().localizedDescription();
    for (const auto& body : *results) EXPECT_EQ(body.toString(), R"({"from":"good"})");
    const auto remembered = manager->redundantRequestCurrentURLs();
    // One entry for each primary, however many requests raced to write it.
    EXPECT_EQ(remembered.size(), 2u);
    EXPECT_EQ(remembered.at(url(refused)), url(good->baseURL()));
    EXPECT_EQ(remembered.at(url(unavailable->baseURL())), url(good->baseURL()));
}
