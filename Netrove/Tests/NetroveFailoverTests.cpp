/*
 * Checks the manager's choice of base URL against an in-memory executor, with no network involved.
 * Each test that sends a request scripts outcomes by base URL, starts a manager with that executor
 * and pumps the main queue until the promise settles. It then compares the result, the order of
 * the attempts and the map of remembered URLs, which is keyed by the primary URL. The manager has
 * to be started before its first request; the last test holds it to that.
 */
#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"
#include "Netrove/Tests/TestRequests.hpp"

#include "Platform/HTTPClient/ClientError.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

using namespace NetroveTesting;
using Manager = ::Netrove::Netrove;

namespace {

// Answers by base URL with a scripted outcome and records every attempt.
struct ScriptedExecutor : ::Netrove::RequestExecutor {
    // The four status outcomes carry their code and a body, and badBody carries 200 and a body.
    // The other failures carry neither, as when no response came back.
    enum class Outcome { success, refused, timeout, status404, status429, status500, status503, badBody, buildFailure, unsupportedScheme };

    // Tests write this without taking the mutex, so change it only before a request or after the
    // previous one has settled.
    std::map<std::string, Outcome> script; // by base URL; unknown URLs succeed
    mutable std::mutex mutex;
    // Base URLs as text, in the order of the calls, repeats included.
    std::vector<std::string> attempts;
    std::vector<bool> sameRequestObject;

    // The outcome is fixed at the time of the call and delivered later on the given queue, so
    // changing the script afterwards does not alter an attempt already recorded.
    Promises::Promise<std::any> executeErased(::Netrove::ErasedRequest request, Dispatch::DispatchQueue queue) override {
        const std::string base = request.description->baseURL().absoluteString();
        Outcome outcome = Outcome::success;
        {
            // The lock ends with this scope, before anything is queued, so the block below never
            // runs under it.
            std::lock_guard lock(mutex);
            attempts.push_back(base);
            if (auto it = script.find(base); it != script.end()) outcome = it->second;
        }
        Promises::Promise<std::any> promise;
        // The block outlives this call and therefore captures copies. The copied promise has to
        // share its state with the returned one, or the caller would wait without end.
        queue.async([promise, outcome, base] {
            // A body is made only when there is a status. It names the base URL, which lets a test
            // tell whose error it received.
            auto reject = [&](Foundation::Error error, std::optional<int> status) {
                std::optional<Foundation::Data> body;
                if (status) body = Foundation::Data::fromString("body of " + base);
                promise.reject(Manager::makeError(Manager::Error{std::move(error), status, body}));
            };
            using HTTPClient::ClientError;
            using HTTPClient::makeClientError;
            switch (outcome) {
            case Outcome::success: promise.fulfill(std::any(Foundation::Data::fromString("from " + base))); break;
            case Outcome::refused: reject(makeClientError(ClientError::Kind::sessionTaskFailed, "refused"), std::nullopt); break;
            case Outcome::timeout: reject(makeClientError(ClientError::Kind::timedOut, "slow"), std::nullopt); break;
            case Outcome::status404:
            case Outcome::status429:
            case Outcome::status500:
            case Outcome::status503: {
                // The last branch takes what is left, so a new status outcome needs its own test
                // here or it would be reported as 503.
                const int status = outcome == Outcome::status404 ? 404 : outcome == Outcome::status429 ? 429
                                 : outcome == Outcome::status500 ? 500 : 503;
                reject(makeClientError(ClientError::Kind::unacceptableStatusCode, "", std::nullopt, status), status);
                break;
            }
            // The server did answer here, hence the 200: the failure lies in reading the body, not
            // in reaching the server.
            case Outcome::badBody: reject(makeClientError(ClientError::Kind::decodingFailed, "shape"), 200); break;
            case Outcome::buildFailure:
                reject(makeClientError(ClientError::Kind::createURLRequestFailed, "signing"), std::nullopt);
                break;
            case Outcome::unsupportedScheme:
                // This error is not a ClientError, so a failover decision based on ClientError
                // kinds alone would miss it.
                reject(Foundation::Error::typed(::Netrove::SessionRequestExecutor::Error{::Netrove::SessionRequestExecutor::UnsupportedScheme{"http"}},
                                                "Netrove.SessionRequestExecutor.Error", 0, "unsupportedScheme"),
                       std::nullopt);
                break;
            }
        });
        return promise;
    }

    // Empties the list as it returns it, so the next call shows only the attempts made since.
    std::vector<std::string> takeAttempts() {
        std::lock_guard lock(mutex);
        return std::exchange(attempts, {});
    }
};

using Outcome = ScriptedExecutor::Outcome;

const std::string primary = "https://primary.test";
const std::string second = "https://second.test";
const std::string third = "https://third.test";

Manager::Dependencies dependencies(std::shared_ptr<ScriptedExecutor> executor) {
    return {executor, [] { return Foundation::Date(); }};
}

// The secondaries go into an unordered set: duplicates collapse, and with two or more of them a
// test cannot rely on which is tried first.
TestRequest<> requestTo(const std::vector<std::string>& secondaries) {
    TestRequest<> request;
    std::unordered_set<Foundation::URL> urls;
    for (const auto& s : secondaries) urls.insert(url(s));
    request.target = ::Netrove::Service(url(primary), urls);
    return request;
}

// Waits for the promise and flattens its result. One that never settles is recorded as a test
// failure and returned as an error, so the missing result is not dereferenced.
tl::expected<std::string, Foundation::Error> outcome(const Promises::Promise<Foundation::Data>& promise) {
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
    auto result = promise.result();
    if (!result) return tl::make_unexpected(Foundation::Error("test", -1, "still pending"));
    // The result has two layers: the outer one says whether the promise settled, the inner one
    // whether it succeeded.
    if (!*result) return tl::make_unexpected(result->error());
    return (*result)->toString();
}

} // namespace

TEST(NetroveManager, WithoutSecondaryURLsTheRequestGoesOnceAsItIs) {
    auto executor = std::make_shared<ScriptedExecutor>();
    executor->script[primary] = Outcome::status503;
    auto manager = Manager::make();
    manager->start(dependencies(executor));
    auto request = requestTo({});
    // The request's own base URL differs from the service's primary, which is scripted to fail.
    // Had the manager put the primary in its place, the test would get a 503.
    request.ownBaseURL = url("https://own.test");
    executor->script["https://own.test"] = Outcome::success;
    EXPECT_EQ(outcome(manager->request(request, Dispatch::DispatchQueue("q"))).value(), "from https://own.test");
    EXPECT_EQ(executor->takeAttempts(), std::vector<std::string>{"https://own.test"});
    EXPECT_TRUE(manager->redundantRequestCurrentURLs().empty());
}

TEST(NetroveManager, FailsOverOnlyWhereAnotherServerMayAnswer) {
    struct Case { const char* name; Outcome first; bool failsOver; };
    const std::vector<Case> cases = {
        {"refused connection", Outcome::refused, true},
        {"timeout", Outcome::timeout, true},
        {"500", Outcome::status500, true},
        {"503", Outcome::status503, true},
        {"429", Outcome::status429, true},
        {"refused scheme, nothing sent", Outcome::unsupportedScheme, true},
        {"404", Outcome::status404, false},
        {"undecodable 200 body", Outcome::badBody, false},
        {"request build failure", Outcome::buildFailure, false},
    };
    for (const auto& c : cases) {
        // A new manager for each case keeps a URL remembered in one from changing the order in the
        // next.
        auto executor = std::make_shared<ScriptedExecutor>();
        executor->script[primary] = c.first;
        auto manager = Manager::make();
        manager->start(dependencies(executor));
        auto result = outcome(manager->request(requestTo({second}), Dispatch::DispatchQueue("q")));
        const auto attempts = executor->takeAttempts();
        if (c.failsOver) {
            // value_or turns a failure into a plain mismatch, so the attempts are still compared
            // and the case is named.
            EXPECT_EQ(result.value_or("failed"), "from " + second) << c.name;
            EXPECT_EQ(attempts, (std::vector<std::string>{primary, second})) << c.name;
            EXPECT_EQ(manager->redundantRequestCurrentURLs().at(url(primary)), url(second)) << c.name;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(attempts, std::vector<std::string>{primary}) << c.name;
            EXPECT_TRUE(manager->redundantRequestCurrentURLs().empty()) << c.name;
        }
    }
}

TEST(NetroveManager, TheURLThatWorkedIsTriedFirstNextTime) {
    auto executor = std::make_shared<ScriptedExecutor>();
    executor->script[primary] = Outcome::refused;
    auto manager = Manager::make();
    manager->start(dependencies(executor));
    Dispatch::DispatchQueue queue("q");
    EXPECT_TRUE(outcome(manager->request(requestTo({second}), queue)));
    // Drops the primary and second attempts of the first request.
    executor->takeAttempts();

    // The primary is still scripted to refuse, so a visit to it would show up as an extra attempt.
    EXPECT_EQ(outcome(manager->request(requestTo({second}), queue)).value(), "from " + second);
    EXPECT_EQ(executor->takeAttempts(), std::vector<std::string>{second});

    // When it fails later, the others follow; a failure does not change what is remembered.
    executor->script[second] = Outcome::status503;
    // With the roles swapped, the remembered second fails and the primary answers. The entry then
    // maps the primary to itself; it is not removed.
    executor->script[primary] = Outcome::success;
    EXPECT_EQ(outcome(manager->request(requestTo({second}), queue)).value(), "from " + primary);
    EXPECT_EQ(executor->takeAttempts(), (std::vector<std::string>{second, primary}));
    EXPECT_EQ(manager->redundantRequestCurrentURLs().at(url(primary)), url(primary));
}

TEST(NetroveManager, ARememberedURLNoLongerOfTheServiceIsNotUsed) {
    auto executor = std::make_shared<ScriptedExecutor>();
    auto manager = Manager::make();
    manager->start(dependencies(executor));
    // The remembered URL is neither the primary nor a secondary of the service requested below, so
    // the order starts at the primary again.
    manager->setRedundantRequestCurrentURLs({{url(primary), url("https://retired.test")}});
    EXPECT_EQ(outcome(manager->request(requestTo({second}), Dispatch::DispatchQueue("q"))).value(), "from " + primary);
    EXPECT_EQ(executor->takeAttempts(), std::vector<std::string>{primary});
}

TEST(NetroveManager, AllURLsFailingGivesTheLastError) {
    auto executor = std::make_shared<ScriptedExecutor>();
    // Second and third give the same status, so the 503 holds whichever comes last; the body tells
    // them apart.
    executor->script = {{primary, Outcome::refused}, {second, Outcome::status503}, {third, Outcome::status503}};
    auto manager = Manager::make();
    manager->start(dependencies(executor));
    // The primary listed as a secondary too is tried once.
    auto result = outcome(manager->request(requestTo({second, third, primary}), Dispatch::DispatchQueue("q")));
    ASSERT_FALSE(result);
    const auto attempts = executor->takeAttempts();
    // Four URLs are named but the primary appears twice, which leaves three attempts.
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts.front(), primary);
    const auto* error = Manager::asError(result.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->responseCode, 503);
    EXPECT_EQ(error->rawData->toString(), "body of " + attempts.back());
    EXPECT_TRUE(manager->redundantRequestCurrentURLs().empty());
}

TEST(NetroveManager, ServicesWithTheSamePrimaryShareTheRememberedURL) {
    auto executor = std::make_shared<ScriptedExecutor>();
    executor->script[primary] = Outcome::refused;
    auto manager = Manager::make();
    manager->start(dependencies(executor));
    EXPECT_TRUE(outcome(manager->request(requestTo({second}), Dispatch::DispatchQueue("q"))));
    executor->takeAttempts();
    // The set of secondaries differs from the first request's, yet the entry is found, because
    // only the primary is the key.
    EXPECT_TRUE(outcome(manager->request(requestTo({second, third}), Dispatch::DispatchQueue("q"))));
    EXPECT_EQ(executor->takeAttempts(), std::vector<std::string>{second});
}

TEST(NetroveManager, UsingItBeforeStartIsAProgrammingError) {
    // Without secondaries the call alone has to fail.
    ZAVE_EXPECT_FATAL(Manager::make()->request(requestTo({}), Dispatch::DispatchQueue("q")),
                      "Invoke start(with:) before using the dependencies ");
    // With a secondary the main queue is pumped as well, so a failure raised in queued work is
    // also caught.
    ZAVE_EXPECT_FATAL(
        {
            auto promise = Manager::make()->request(requestTo({second}), Dispatch::DispatchQueue("q"));
            TestSupport::pumpMainQueueFor(2);
        },
        "Invoke start(with:) before using the dependencies ");
}
