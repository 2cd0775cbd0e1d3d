/*
 * Checks how a URL session sends, limits, cancels and classifies requests by running real HTTPS
 * exchanges against servers on the local machine. The fixture shares one server among its tests
 * and clears its request log before each. A test installs routes, makes a session, starts tasks
 * and pumps the main queue until their completions have reported. Simple requests go through
 * load(), while tests of concurrency keep their own counters and hold answers back with a
 * HandlerGate. What the server logged, such as request counts, headers and client ports, shows
 * what the session really did on the wire.
 */
#include "Platform/Foundation/Networking/URLSession.hpp"

#include "Platform/Dispatch/DispatchGroup.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace Foundation;
using LoopbackServer::Response;

namespace {

// What one completion delivered. A response can come together with an error: a body over the size
// limit leaves data empty and error set, yet the status is still there. queueTag stays empty when
// the completion's queue carries no tag.
struct Outcome {
    std::optional<Data> data;
    std::optional<HTTPURLResponse> response;
    std::optional<Error> error;
    std::string queueTag;
};

// The tests tag their queues and load() reads the tag back through this one key object, which is
// created on first use.
Dispatch::DispatchSpecificKey<std::string>& tagKey() {
    static Dispatch::DispatchSpecificKey<std::string> key;
    return key;
}

// What the server's handlers wait on. Shared with the server's threads, where
// a handler may still be waiting or returning when a test ends: the test's
// end (a `Release` it holds) opens it, which lets every one go.
struct HandlerGate {
    std::mutex mutex;
    std::condition_variable changed;
    // Used by the burst test's handler to number its arrivals; the gate itself doesn't touch it.
    // Guarded by mutex, like open.
    int count = 0;
    bool open = false;

    // Changes the flag under the mutex that the waiting handlers hold while testing it, so a
    // handler can't miss the change between its test and its sleep.
    void setOpen(bool value) {
        std::lock_guard lock(mutex);
        open = value;
        changed.notify_all();
    }
    // Opens the gate when it goes out of scope. That includes a failed ASSERT, which returns from
    // the test body early and would otherwise leave handlers blocked until their own time limit.
    struct Release {
        std::shared_ptr<HandlerGate> gate;
        ~Release() { gate->setOpen(true); }
    };
};

// Owns the server for the whole suite and holds the helpers that build addresses, run one request
// to its end and read its error.
class URLSessionTest : public testing::Test {
protected:
    // Ownership passes to the raw static pointer here and ends with the delete in
    // TearDownTestSuite.
    static void SetUpTestSuite() { server = LoopbackServer::Server::start().release(); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // Tests compare request counts and client ports with exact values, so requests logged by an
    // earlier test must not be counted.
    void SetUp() override { server->clearRequests(); }

    // A configuration that accepts the shared server's certificate. Without the extra authority
    // the same request ends in serverCertificateUntrusted, as FailuresAreClassified checks.
    static URLSessionConfiguration trusting() {
        URLSessionConfiguration configuration;
        configuration.additionalTrustedCAFile = server->caFile();
        return configuration;
    }

    // The result of parsing is dereferenced unchecked, so pathAndQuery must form a valid URL once
    // it is appended to the base address.
    static URL url(const std::string& pathAndQuery, const LoopbackServer::Server* on = nullptr) {
        return *URL::string((on ? on : server)->baseURL() + pathAndQuery);
    }

    // Runs a data task and waits for its completion, driving the main queue meanwhile.
    static Outcome load(URLSession& session, URLRequest request,
                        std::optional<Dispatch::DispatchQueue> queue = std::nullopt) {
        // Shared with the completion rather than kept on the stack: if the wait below gives up
        // after 20 seconds, a completion that comes later still writes to live memory.
        auto outcome = std::make_shared<Outcome>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        auto task = session.dataTask(
            std::move(request),
            [outcome, done](std::optional<Data> data, std::optional<HTTPURLResponse> response, std::optional<Error> error) {
                // The fields are filled before done is set, and the waiting thread reads them only
                // after it has seen done, so it never sees a half-written outcome.
                outcome->data = std::move(data);
                outcome->response = std::move(response);
                outcome->error = std::move(error);
                // Read inside the completion, because the tag belongs to the queue that is running
                // at that moment.
                outcome->queueTag = Dispatch::DispatchQueue::currentSpecific(tagKey()).value_or("");
                *done = true;
            },
            queue);
        task->resume();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
        // function that returns one. After a timeout the caller gets an outcome with nothing
        // filled in.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done->load(); }, 20));
        return *outcome;
    }

    // Gives unknown when there is no error or it isn't a URLError, and records a test failure in
    // either case, so callers can compare the result without checking for null first.
    static URLError::Code codeOf(const Outcome& outcome) {
        EXPECT_TRUE(outcome.error);
        if (!outcome.error) return URLError::Code::unknown;
        EXPECT_EQ(outcome.error->domain(), URLErrorDomain);
        const URLError* error = asURLError(*outcome.error);
        EXPECT_NE(error, nullptr);
        return error ? error->code : URLError::Code::unknown;
    }

    // Null outside the suite's run. Being static, it is reachable from the static helpers, and
    // inline lets it be defined inside the class.
    static inline LoopbackServer::Server* server = nullptr;
};

} // namespace

// An HTTP status such as 404 or 500 is an answer and not a failure: the task ends without an error
// and hands over the body.
TEST_F(URLSessionTest, AnswersArriveWithStatusHeadersAndBody) {
    server->route("GET", "/ok", [](auto&) { return Response(200, R"({"ok":true})", "application/json; charset=utf-8"); });
    // An empty content type, for which mimeType() is expected to have no value rather than an
    // empty string.
    server->route("GET", "/empty", [](auto&) { return Response(204, "", ""); });
    server->route("GET", "/missing", [](auto&) { return Response(404, "no such thing", "text/plain"); });
    // No content type is given here, yet the table expects application/json, so this case also
    // relies on the default of Response.
    server->route("GET", "/broken", [](auto&) { return Response(500, R"({"error":"boom"})"); });
    auto session = URLSession::make(trusting());
    struct Case { const char* path; int status; const char* body; std::optional<std::string> mime; };
    for (const Case& c : std::initializer_list<Case>{{"/ok", 200, R"({"ok":true})", "application/json"},
                                                    {"/empty", 204, "", std::nullopt},
                                                    {"/missing", 404, "no such thing", "text/plain"},
                                                    {"/broken", 500, R"({"error":"boom"})", "application/json"}}) {
        auto outcome = load(*session, URLRequest(url(c.path)));
        // The text after << is evaluated only when the assertion fails, which is just when error
        // holds a value, so the dereference is valid.
        ASSERT_FALSE(outcome.error) << c.path << ": " << outcome.error->localizedDescription();
        ASSERT_TRUE(outcome.response && outcome.data) << c.path;
        EXPECT_EQ(outcome.response->statusCode(), c.status) << c.path;
        EXPECT_EQ(outcome.data->toString(), c.body) << c.path;
        EXPECT_EQ(outcome.response->mimeType(), c.mime) << c.path;
        EXPECT_EQ(outcome.response->url(), url(c.path));
    }
    // The charset parameter is reported here and left out of mimeType(): "application/json;
    // charset=utf-8" gives "application/json" above and "utf-8" here.
    EXPECT_EQ(load(*session, URLRequest(url("/ok"))).response->textEncodingName(), "utf-8");
}

TEST_F(URLSessionTest, FailuresAreClassified) {
    // Five seconds is far beyond the 0.3 second timeout of the request below, so the timeout comes
    // first even on a slow machine.
    server->route("GET", "/slow", [](auto&) { return Response(200, "late", "text/plain").delayed(std::chrono::seconds(5)); });
    auto other = LoopbackServer::Server::start();
    // Its certificate names elsewhere.invalid. The session made for it below trusts its authority,
    // which leaves the host name as the only reason to refuse it.
    auto wrongHost = LoopbackServer::Server::start({{"elsewhere.invalid"}});
    auto session = URLSession::make(trusting());

    URLRequest slow(url("/slow"));
    slow.timeoutInterval = 0.3;
    URLSessionConfiguration trustWrongHost;
    trustWrongHost.additionalTrustedCAFile = wrongHost->caFile();
    auto wrongHostSession = URLSession::make(trustWrongHost);
    auto untrustedDefault = URLSession::make(URLSessionConfiguration());

    struct Case { const char* name; Outcome outcome; URLError::Code code; };
    // Each load runs to its end while this list is being built, one after the other in the order
    // written. The expectations are checked only afterwards.
    const std::vector<Case> cases = {
        {"timeout", load(*session, slow), URLError::Code::timedOut},
        {"refused", load(*session, URLRequest(*URL::string("https://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/"))),
         URLError::Code::cannotConnectToHost},
        {"certificate of another authority", load(*session, URLRequest(url("/ok", other.get()))),
         URLError::Code::serverCertificateUntrusted},
        {"no extra authority trusted", load(*untrustedDefault, URLRequest(url("/ok"))),
         URLError::Code::serverCertificateUntrusted},
        {"certificate for another host", load(*wrongHostSession, URLRequest(url("/ok", wrongHost.get()))),
         URLError::Code::serverCertificateUntrusted},
        {"unsupported scheme", load(*session, URLRequest(*URL::string("ftp://127.0.0.1/file"))),
         URLError::Code::unsupportedURL},
        {"cache only", [&] {
             // This policy forbids going to the network, so with no stored answer the task must
             // fail instead of fetching /ok. The lambda is called on the spot to give the case its
             // outcome.
             URLRequest request(url("/ok"), URLRequestCachePolicy::returnCacheDataDontLoad);
             return load(*session, request);
         }(), URLError::Code::resourceUnavailable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(codeOf(c.outcome), c.code) << c.name;
        // A failed task must not hand over partial data along with its error.
        EXPECT_FALSE(c.outcome.data) << c.name;
    }
    // Nothing of the untrusted servers' answers got through: they never saw a request.
    EXPECT_EQ(other->requestCount(), 0u);
    // A refused certificate ends the TLS handshake before any HTTP is sent, so the server has no
    // request to log.
    EXPECT_EQ(wrongHost->requestCount(), 0u);
}

TEST_F(URLSessionTest, SendsMethodHeadersAndBody) {
    server->route("PATCH", "/echo", [](const LoopbackServer::Request& r) { return Response(200, r.body, "text/plain"); });
    URLSessionConfiguration configuration = trusting();
    // The request sets the same header as "x-origin" below. The request's value must win, with
    // names compared without regard to case, while X-App is set only here and must still be sent.
    configuration.httpAdditionalHeaders.setValue("session", "X-Origin");
    configuration.httpAdditionalHeaders.setValue("zave", "X-App");
    auto session = URLSession::make(configuration);
    URLRequest request(url("/echo?a=1&b=two"));
    request.httpMethod = "PATCH";
    request.setValue("request", "x-origin");
    // addValue keeps what is there and appends to it: "one" and then "two" under a differently
    // cased name reach the server as the single value "one,two".
    request.addValue("one", "X-List");
    request.addValue("two", "x-list");
    request.httpBody = Data::fromString(R"({"name":"value"})");
    auto outcome = load(*session, request);
    ASSERT_TRUE(outcome.data);
    EXPECT_EQ(outcome.data->toString(), R"({"name":"value"})");
    // load() has returned, so the request is already logged, and it is the newest entry.
    auto seen = server->requests().back();
    EXPECT_EQ(seen.method, "PATCH");
    EXPECT_EQ(seen.query, "a=1&b=two");
    EXPECT_EQ(seen.header("X-Origin"), "request");
    EXPECT_EQ(seen.header("X-App"), "zave");
    EXPECT_EQ(seen.header("X-List"), "one,two");
    // In HTTP an Expect header lets a client hold its body back until the server gives an interim
    // answer. The session must not add one by itself.
    EXPECT_EQ(seen.header("Expect"), "");
}

TEST_F(URLSessionTest, ReusesTheConnectionAcrossRequests) {
    server->route("GET", "/ok", [](auto&) { return Response(200, "{}"); });
    auto session = URLSession::make(trusting());
    // Each request ends before the next starts, so a single connection is enough for all five.
    for (int i = 0; i < 5; ++i) ASSERT_FALSE(load(*session, URLRequest(url("/ok"))).error);
    std::set<int> ports;
    // The client's port as the server sees it tells connections apart: a new connection would come
    // from another port and make the set grow.
    for (const auto& request : server->requests()) ports.insert(request.remotePort);
    EXPECT_EQ(ports.size(), 1u);
}

// Tasks are sent from the threads that resume them: many at once, with a
// slow one in flight, each completes once with its own answer, over no more
// connections than the session allows.
TEST_F(URLSessionTest, TasksResumedFromManyThreadsAtOnceEachCompleteOnce) {
    server->route("GET", "/echo", [](const LoopbackServer::Request& request) { return Response(200, request.query, "text/plain"); });
    // Stays in flight for 300 milliseconds, so that the echo requests have to be served while one
    // connection is busy.
    server->route("GET", "/slow", [](auto&) { return Response(200, "late", "text/plain").delayed(std::chrono::milliseconds(300)); });
    auto configuration = trusting();
    configuration.httpMaximumConnectionsPerHost = 3;
    auto session = URLSession::make(configuration);
    std::atomic<bool> slowDone{false};
    session->dataTask(URLRequest(url("/slow")), [&](auto data, auto, auto) { slowDone = data.has_value(); })->resume();

    constexpr int threads = 4, perThread = 15;
    std::mutex mutex;
    std::map<std::string, int> completions;
    std::atomic<int> left{threads * perThread};
    std::vector<std::thread> senders;
    for (int t = 0; t < threads; ++t)
        senders.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                // Unique for each task, such as "2-14" for the last task of the third thread. The
                // server sends the query back as the body, so an answer given to the wrong task is
                // noticed.
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                session->dataTask(URLRequest(url("/echo?" + id)), [&, id](std::optional<Data> data, auto, std::optional<Error> error) {
                    // Guards the map, since completions need not run on the thread that reads it.
                    std::lock_guard lock(mutex);
                    completions[error ? "error" : data->toString() == id ? "right" : "wrong"]++;
                    // Counted down after the map is updated, so when left reaches zero all 60
                    // results have been recorded.
                    --left;
                })->resume();
            }
        });
    // Nothing pumps the main queue during these joins, so making and resuming a task must not
    // depend on it, or the test would hang here.
    for (auto& sender : senders) sender.join();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return left.load() == 0 && slowDone.load(); }, 20));
    // Whole maps are compared: 4 threads with 15 tasks each must give exactly one entry, "right"
    // with 60. An error or a wrong body would add a second key.
    EXPECT_EQ(completions, (std::map<std::string, int>{{"right", threads * perThread}}));
    std::set<int> ports;
    for (const auto& request : server->requests()) ports.insert(request.remotePort);
    EXPECT_LE(ports.size(), 3u);
}

// A task beyond its host's connections waits for one of them, in order. A
// task to another host goes past it, a waiting task that is cancelled ends at
// once, and invalidating the session ends those still waiting.
TEST_F(URLSessionTest, TasksBeyondTheHostsConnectionsWaitTheirTurn) {
    const auto gate = std::make_shared<HandlerGate>();
    const HandlerGate::Release release{gate};
    // The handler holds the gate by shared pointer, because it runs on the server's threads and
    // may return after the test's own variables are gone.
    server->route("GET", "/held", [gate](const LoopbackServer::Request&) {
        std::unique_lock lock(gate->mutex);
        // The time limit keeps a server thread from waiting forever. The condition is tested again
        // after each wake-up, so a spurious one doesn't let the answer out early.
        gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
        return Response(200, "held", "text/plain");
    });
    server->route("GET", "/echo", [](const LoopbackServer::Request& request) { return Response(200, request.query, "text/plain"); });
    auto configuration = trusting();
    configuration.httpMaximumConnectionsPerHost = 1;
    auto session = URLSession::make(configuration);

    std::mutex mutex;
    std::map<std::string, std::string> outcomes; // by task: its body, or its error's code
    // Starts a task and files its result under name. Until the completion runs the name has no
    // entry, which outcome() reports as "none".
    auto start = [&](const std::string& name, const URL& address) {
        auto task = session->dataTask(URLRequest(address), [&, name](std::optional<Data> data, auto, std::optional<Error> error) {
            std::lock_guard lock(mutex);
            // An error is stored as its numeric code in text form, so that cancellation can be
            // compared in the same way as a body.
            outcomes[name] = error ? std::to_string(static_cast<int>(asURLError(*error)->code)) : data->toString();
        });
        task->resume();
        return task;
    };
    auto outcome = [&](const std::string& name) {
        std::lock_guard lock(mutex);
        auto found = outcomes.find(name);
        return found == outcomes.end() ? std::string("none") : found->second;
    };
    const std::string cancelled = std::to_string(static_cast<int>(URLError::Code::cancelled));

    start("held", url("/held"));
    // Only when the server has the request is it certain that the single connection is taken.
    // Starting the others sooner would not show that they wait for it.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return server->requestCount() == 1; }));
    auto second = start("second", url("/echo?second"));
    start("third", url("/echo?third"));
    // The same server under another name is another host, with a connection of its own.
    start("elsewhere", *URL::string("https://localhost:" + std::to_string(server->port()) + "/echo?elsewhere"));
    // This task was resumed after second and third, so its completion shows that the session moved
    // on past them while they stayed queued.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return outcome("elsewhere") != "none"; }, 20));
    EXPECT_EQ(outcome("elsewhere"), "elsewhere");
    second->cancel();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return outcome("second") != "none"; }, 20));
    EXPECT_EQ(outcome("second"), cancelled);
    // Cancelling a task that is still waiting must disturb neither the one on the connection nor
    // the one queued behind it.
    EXPECT_EQ(outcome("held"), "none");
    EXPECT_EQ(outcome("third"), "none");
    EXPECT_EQ(server->requestCount(), 2u); // the held one and the other host's

    gate->setOpen(true);
    // With a single connection, third gets its turn only after the held answer is through, so
    // waiting for third covers both.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return outcome("third") != "none"; }, 20));
    EXPECT_EQ(outcome("held"), "held");
    EXPECT_EQ(outcome("third"), "third");

    // Invalidated with one task on the connection and one waiting: both end cancelled.
    gate->setOpen(false);
    // The gate is closed again and the log emptied, so a count of 1 below means the new held
    // request and not one from the first half.
    server->clearRequests();
    start("held again", url("/held"));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return server->requestCount() == 1; }));
    start("waiting", url("/echo?waiting"));
    session->invalidateAndCancel();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return outcome("waiting") != "none" && outcome("held again") != "none"; }, 20));
    EXPECT_EQ(outcome("waiting"), cancelled);
    EXPECT_EQ(outcome("held again"), cancelled);
}

// Connections opened for a burst stay open while fewer requests follow, so
// that the next burst to the same host reuses them instead of connecting anew.
TEST_F(URLSessionTest, ABurstReusesTheConnectionsOfTheOneBefore) {
    constexpr int burst = 6;
    const auto arrivals = std::make_shared<HandlerGate>();
    const HandlerGate::Release release{arrivals};
    // Each request of a burst is answered once the whole burst has arrived,
    // so that the burst holds `burst` connections at once.
    server->route("GET", "/together", [arrivals](const LoopbackServer::Request&) {
        std::unique_lock lock(arrivals->mutex);
        // Arrivals are numbered across bursts and never reset: with a burst of 6, numbers 0 to 5
        // fall in round 0 and wait for a count of 6, while 6 to 11 fall in round 1 and wait for
        // 12.
        const int round = arrivals->count++ / burst;
        // Wakes the handlers already waiting so that they test the count again; the last arrival
        // of a round thereby releases them all.
        arrivals->changed.notify_all();
        arrivals->changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return arrivals->open || arrivals->count >= (round + 1) * burst;
        });
        return Response(200, "ok", "text/plain");
    });
    server->route("GET", "/alone", [](auto&) { return Response(200, "ok", "text/plain"); });
    auto configuration = trusting();
    // Must be at least the size of the burst. With fewer connections the burst could never be
    // assembled on the server, and its handlers would wait out their 20 seconds.
    configuration.httpMaximumConnectionsPerHost = burst;
    auto session = URLSession::make(configuration);

    auto sendBurst = [&] {
        std::atomic<int> left{burst};
        for (int i = 0; i < burst; ++i)
            session->dataTask(URLRequest(url("/together")), [&](std::optional<Data> data, auto, auto) {
                EXPECT_TRUE(data);
                --left;
            })->resume();
        // Longer than the 20 seconds a handler waits, so a burst that never assembles is still
        // answered before the test gives up on it.
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return left.load() == 0; }, 30));
    };
    // Filters by path, which keeps the requests to /alone out of the comparison between the two
    // bursts.
    auto portsOf = [&](const std::string& path) {
        std::set<int> ports;
        for (const auto& request : server->requests())
            if (request.path == path) ports.insert(request.remotePort);
        return ports;
    };
    sendBurst();
    const std::set<int> first = portsOf("/together");
    // Six different ports prove that the first burst really held six connections; otherwise the
    // comparison at the end would say little.
    ASSERT_EQ(first.size(), static_cast<std::size_t>(burst));
    // One request at a time, each returning its connection to the idle ones.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(load(*session, URLRequest(url("/alone"))).data);
    // From here the log holds only the second burst, so an equal set of ports means it used the
    // same connections and no new one.
    server->clearRequests();
    sendBurst();
    EXPECT_EQ(portsOf("/together"), first) << "the second burst connected anew";
}

TEST_F(URLSessionTest, CompletionRunsOnTheGivenQueue) {
    server->route("GET", "/ok", [](auto&) { return Response(200, "{}"); });
    Dispatch::DispatchQueue delegate("delegate");
    delegate.setSpecific<std::string>(tagKey(), "delegate");
    Dispatch::DispatchQueue perTask("per-task");
    perTask.setSpecific<std::string>(tagKey(), "per-task");
    auto session = URLSession::make(trusting(), delegate);
    // Without a queue of its own the task completes on the one given to the session; the next line
    // shows that a queue given to the task takes precedence.
    EXPECT_EQ(load(*session, URLRequest(url("/ok"))).queueTag, "delegate");
    EXPECT_EQ(load(*session, URLRequest(url("/ok")), perTask).queueTag, "per-task");
}

TEST_F(URLSessionTest, ACompletionThatWaitsForAnotherRequestOfTheSessionDoesNotStallIt) {
    server->route("GET", "/ok", [](auto&) { return Response(200, "{}"); });
    auto session = URLSession::make(trusting(), Dispatch::DispatchQueue("first"));
    const Dispatch::DispatchQueue other("second");
    // The outer completion occupies the queue "first" while it waits, and the inner one is given
    // "second". The inner request can finish only if the session needs neither the blocked queue
    // nor its thread to make progress.
    std::atomic<bool> innerDone{false}, outerDone{false};
    session->dataTask(URLRequest(url("/ok")), [&](auto, auto, auto) {
        // Blocks its thread until the second request's completion ran on its own queue.
        Dispatch::DispatchSemaphore inner(0);
        session->dataTask(URLRequest(url("/ok")), [&](std::optional<Data> data, auto, auto) {
            // Set before the signal, so once the outer completion has woken the value is there for
            // the check at the end.
            innerDone = data.has_value();
            inner.signal();
        }, other)->resume();
        // Gives up after 20 seconds, before the 30 second wait of the test, and outerDone then
        // stays false, so a stall fails the test instead of hanging it.
        outerDone = inner.wait(Dispatch::DispatchTime::now() + 20.0) == Dispatch::DispatchTimeoutResult::success;
    })->resume();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return outerDone.load(); }, 30));
    EXPECT_TRUE(innerDone);
}

TEST_F(URLSessionTest, ACompletionMayDropTheLastHoldOfItsSession) {
    server->route("GET", "/ok", [](auto&) { return Response(200, "{}"); });
    // The outer pointer is a shared cell that holds the session. The completion empties the cell,
    // and the test can still look into it afterwards.
    auto session = std::make_shared<std::shared_ptr<URLSession>>(URLSession::make(trusting()));
    std::atomic<bool> done{false};
    (*session)->dataTask(URLRequest(url("/ok")), [session, &done](auto, auto, auto) {
        // If this destroys the session, that happens inside one of its own completions, so its
        // teardown must not wait for that completion to return.
        session->reset();
        done = true;
    })->resume();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load(); }, 20));
    EXPECT_EQ(*session, nullptr);
}

TEST_F(URLSessionTest, DownloadsToATemporaryFileRemovedAfterTheCompletion) {
    const std::string payload(300'000, 'z');
    server->route("GET", "/file", [payload](auto&) { return Response(200, payload, "application/octet-stream"); });
    auto session = URLSession::make(trusting());
    std::atomic<bool> done{false};
    std::string contents;
    std::filesystem::path location;
    std::int64_t lastProgress = 0;
    std::optional<Error> error;
    session
        ->downloadTask(
            URLRequest(url("/file")),
            [&](std::optional<URL> file, std::optional<HTTPURLResponse> response, std::optional<Error> failure) {
                error = failure;
                if (file) {
                    location = file->path();
                    // The file has to be read here, within the completion, because it is removed
                    // once the completion has returned.
                    std::ifstream in(location, std::ios::binary);
                    std::stringstream buffer;
                    buffer << in.rdbuf();
                    contents = buffer.str();
                }
                EXPECT_EQ(response->statusCode(), 200);
                done = true;
            },
            [&](std::int64_t written, std::int64_t) { lastProgress = written; })
        ->resume();
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load(); }));
    ASSERT_FALSE(error);
    EXPECT_EQ(contents, payload);
    // The last progress report must cover the whole body, all 300,000 bytes, and not stop at an
    // earlier block.
    EXPECT_EQ(lastProgress, static_cast<std::int64_t>(payload.size()));
    // The removal follows the completion, so done can be seen while the file still exists. This
    // waits up to two seconds for it, and the next line gives the verdict.
    TestSupport::pumpMainQueueUntil([&] { return !std::filesystem::exists(location); }, 2);
    EXPECT_FALSE(std::filesystem::exists(location));
}

// Making a session clears out download files that nobody holds. A file is kept if its name doesn't
// fit the pattern or if someone has it locked.
TEST_F(URLSessionTest, DownloadFilesLeftByAnEndedProcessAreSweptAndLiveOnesKept) {
    const auto folder = Runtime::Sandbox::root() / "tmp";
    std::filesystem::create_directories(folder);
    auto make = [&](const char* name) {
        std::ofstream(folder / name) << "partial";
        return folder / name;
    };
    const auto left = make("download-7-123-0.tmp");
    const auto unrelated = make("notes.tmp");
    // A download of another process sharing the sandbox holds its file.
    const auto live = make("download-9-456-1.tmp");
    // flock ties the lock to this opening of the file and not to the process, so another open of
    // the same file meets a conflict even from this process. That lets one process play both
    // parts, and the lock lasts until the descriptor is closed.
    const int held = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // LOCK_NB makes a lock held elsewhere fail the test at once instead of blocking it.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    auto session = URLSession::make(trusting());
    // Checked directly after make(), so the sweep must be finished by the time the session is
    // handed over.
    EXPECT_FALSE(std::filesystem::exists(left));
    EXPECT_TRUE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(unrelated));
    ::close(held);
}

TEST_F(URLSessionTest, CancelStopsARunningTaskOnce) {
    server->route("GET", "/slow", [](auto&) { return Response(200, "late", "text/plain").delayed(std::chrono::seconds(5)); });
    auto session = URLSession::make(trusting());
    std::atomic<int> calls{0};
    std::optional<Error> error;
    auto task = session->dataTask(URLRequest(url("/slow")), [&](auto, auto, std::optional<Error> e) {
        error = e;
        calls++;
    });
    task->resume();
    // Makes sure that the task is running on the server, and not merely queued, when it is
    // cancelled.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return server->requestCount() == 1; }));
    task->cancel();
    task->cancel();
    // Two seconds is less than the server's delay of five, so a completion within that time comes
    // from the cancellation and not from the answer.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return calls.load() > 0; }, 2));
    // Gives a second completion, which the second cancel() might cause, time to show up before the
    // calls are counted.
    TestSupport::pumpMainQueueFor(0.05);
    EXPECT_EQ(calls.load(), 1);
    ASSERT_TRUE(error);
    EXPECT_EQ(asURLError(*error)->code, URLError::Code::cancelled);
    // A cancelled task also ends in the completed state; only its error tells the two endings
    // apart.
    EXPECT_EQ(task->state(), URLSessionTaskState::completed);

    // After invalidation, new tasks complete at once as cancelled.
    session->invalidateAndCancel();
    Outcome late = load(*session, URLRequest(url("/ok")));
    EXPECT_EQ(codeOf(late), URLError::Code::cancelled);
}

using LoopbackServer::gzipped;
using LoopbackServer::gzippedZeros;

// The limit applies to the body after decompression and is inclusive: 4000 bytes pass and 4001
// fail, even where the 4001 arrive as a much smaller gzip stream.
TEST_F(URLSessionTest, BodiesLargerThanTheLimitFailTheTaskCountingExpandedBytes) {
    const std::string bomb = gzippedZeros(100'000'000);
    // Confirms that the compressed form is small, so a limit that counted only the bytes received
    // would let it through.
    ASSERT_LT(bomb.size(), 200'000u);
    server->route("GET", "/bomb", [bomb](auto&) { return gzipped(bomb); });
    server->route("GET", "/small-gzip", [](auto&) { return gzipped(gzippedZeros(1000)); });
    server->route("GET", "/exact", [](auto&) { return Response(200, std::string(4000, 'x'), "text/plain"); });
    server->route("GET", "/over", [](auto&) { return Response(200, std::string(4001, 'x'), "text/plain"); });
    server->route("GET", "/over-gzip", [](auto&) { return gzipped(gzippedZeros(4001)); });

    EXPECT_GE(URLSessionConfiguration().maximumResponseBodySize, 1 << 20);
    // The default has to lie between 1 MiB (1048576 bytes) and the expanded size of the bomb, or
    // the two default-limit cases below would not test what they name.
    EXPECT_LT(URLSessionConfiguration().maximumResponseBodySize, 100'000'000);
    auto bounded = trusting();
    bounded.maximumResponseBodySize = 4000;
    auto byDefault = URLSession::make(trusting());
    auto small = URLSession::make(bounded);

    // An empty size means that the task must fail. The session is held by reference, so each case
    // uses the one made above.
    struct Case { const char* name; URLSession& session; const char* path; std::optional<std::size_t> size; };
    for (const Case& c : std::initializer_list<Case>{{"gzip bomb, default limit", *byDefault, "/bomb", std::nullopt},
                                                    {"small gzip answer", *byDefault, "/small-gzip", 1000},
                                                    {"at the limit", *small, "/exact", 4000},
                                                    {"one byte over", *small, "/over", std::nullopt},
                                                    {"over once expanded", *small, "/over-gzip", std::nullopt}}) {
        auto outcome = load(c.session, URLRequest(url(c.path)));
        if (c.size) {
            ASSERT_FALSE(outcome.error) << c.name << ": " << outcome.error->localizedDescription();
            EXPECT_EQ(outcome.data->count(), *c.size) << c.name;
            continue;
        }
        EXPECT_EQ(codeOf(outcome), URLError::Code::dataLengthExceedsMaximum) << c.name;
        EXPECT_FALSE(outcome.data) << c.name;
        // The response is delivered even though the body was given up, so a caller can still see
        // the status.
        EXPECT_EQ(outcome.response->statusCode(), 200) << c.name;
    }
    auto refused = load(*small, URLRequest(url("/over")));
    EXPECT_EQ(refused.error->localizedDescription(), "The answer's body is larger than the session allows.");
    // The description is a fixed sentence, while the limit that applied is named in the detail.
    EXPECT_NE(asURLError(*refused.error)->detail.find("4000 bytes"), std::string::npos) << asURLError(*refused.error)->detail;
}

TEST_F(URLSessionTest, BoundedDownloadsFailPastTheBoundAndLeaveNoFile) {
    server->route("GET", "/bomb", [](auto&) { return gzipped(gzippedZeros(50'000'000)); });
    server->route("GET", "/exact", [](auto&) { return Response(200, std::string(4000, 'x'), "text/plain"); });
    server->route("GET", "/over", [](auto&) { return Response(200, std::string(4001, 'x'), "text/plain"); });
    auto bounded = trusting();
    bounded.maximumDownloadSize = 4000;
    auto small = URLSession::make(bounded);
    auto unbounded = URLSession::make(trusting());
    // Unlike the limit on bodies kept in memory, this one is optional and unset by default, which
    // is why 4001 bytes pass in the last case.
    EXPECT_FALSE(trusting().maximumDownloadSize) << "downloads are not bounded unless asked";

    struct Case { const char* name; URLSession& session; const char* path; std::optional<std::size_t> size; };
    for (const Case& c : std::initializer_list<Case>{{"at the bound", *small, "/exact", 4000},
                                                    {"one byte over", *small, "/over", std::nullopt},
                                                    {"a gzip answer that expands past it", *small, "/bomb", std::nullopt},
                                                    {"no bound", *unbounded, "/over", 4001}}) {
        std::atomic<bool> done{false};
        std::optional<Error> error;
        std::optional<std::uintmax_t> written;
        c.session.downloadTask(URLRequest(url(c.path)), [&](std::optional<URL> file, auto, std::optional<Error> failure) {
                     error = failure;
                     // The size is taken within the completion, while the file still exists.
                     // written stays empty when no file was handed over.
                     if (file) written = std::filesystem::file_size(file->path());
                     done = true;
                 })->resume();
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return done.load(); }, 20)) << c.name;
        if (c.size) {
            ASSERT_FALSE(error) << c.name << ": " << error->localizedDescription();
            EXPECT_EQ(written, *c.size) << c.name;
            continue;
        }
        ASSERT_TRUE(error) << c.name;
        EXPECT_EQ(asURLError(*error)->code, URLError::Code::dataLengthExceedsMaximum) << c.name;
        // The detail names the bound in force, so the reason can be read from the error alone.
        EXPECT_NE(asURLError(*error)->detail.find("4000 bytes"), std::string::npos) << c.name;
        EXPECT_FALSE(written) << c.name;
    }
    // No partial file is left in the temporary folder.
    const auto temporary = Runtime::Sandbox::root() / "tmp";
    // Waits for removals that may still be under way after the last completion, then checks the
    // folder as a whole.
    TestSupport::pumpMainQueueUntil([&] { return std::filesystem::is_empty(temporary); }, 2);
    EXPECT_TRUE(std::filesystem::is_empty(temporary));
}

// A download whose last bytes cannot be written (the file system refuses
// them: here the process's file size limit, just below the body's size) has
// failed: it must not complete with a short file. Bodies reach the file in
// blocks of 4096 bytes and the rest when it is closed, so with 8192 bytes
// allowed only the closing write of the last 100 fails.
TEST_F(URLSessionTest, ADownloadWhoseLastBytesCannotBeWrittenFailsAndLeavesNoFile) {
    server->route("GET", "/file", [](auto&) { return Response(200, std::string(8192 + 100, 'z'), "application/octet-stream"); });
    // Returns a number that becomes the child's exit code, since only that reaches the parent: 0
    // for the expected failure, 1 for a file handed over, 2 for another error, 3 for no completion
    // in time, 4 for a file left behind.
    const auto outcome = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored first because its default action would end the process at the limit;
        // ignored, it lets the write fail with an error the session can report. The two values are
        // the soft and the hard limit in bytes.
        const rlimit limit{8192, 8192};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto session = URLSession::make(trusting());
        std::atomic<bool> done{false};
        std::optional<Error> error;
        std::optional<std::uintmax_t> written;
        session->downloadTask(URLRequest(url("/file")), [&](std::optional<URL> file, auto, std::optional<Error> failure) {
                   error = failure;
                   if (file) written = std::filesystem::file_size(file->path());
                   done = true;
               })->resume();
        if (!TestSupport::pumpMainQueueUntil([&] { return done.load(); }, 20)) return 3;
        if (written) return 1; // completed with a file
        // The checks run in this order so that each pointer is tested before it is used.
        if (!error || !asURLError(*error) || asURLError(*error)->code != URLError::Code::cannotWriteToFile) return 2;
        const auto temporary = Runtime::Sandbox::root() / "tmp";
        TestSupport::pumpMainQueueUntil([&] { return std::filesystem::is_empty(temporary); }, 2);
        return std::filesystem::is_empty(temporary) ? 0 : 4;
    };
    // In a child process of its own, which the limit cannot outlive.
    EXPECT_EXIT(::_exit(outcome()), testing::ExitedWithCode(0), "");
}

TEST(URLSessionConfiguration, TheBodyLimitComesFromTheEnvironment) {
    // Taken from a plain constructed configuration, which the cases below use as the expected
    // fallback when the variable is unset or unusable.
    const auto byDefault = URLSessionConfiguration().maximumResponseBodySize;
    std::vector<std::string> logged;
    // Collects the log messages, so that a rejected value can be shown to be reported and an
    // accepted one to pass silently.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { logged.push_back(entry.message); });
    // A null value stands for an unset variable, which is normal and must not be reported. Zero,
    // negative numbers and text with anything after the digits, such as "12MB", are reported and
    // fall back to the default.
    struct Case { const char* value; std::int64_t limit; bool reported; };
    for (const Case& c : std::initializer_list<Case>{{nullptr, byDefault, false},
                                                    {"1048576", 1048576, false},
                                                    {"0", byDefault, true},
                                                    {"-5", byDefault, true},
                                                    {"12MB", byDefault, true},
                                                    {"lots", byDefault, true}}) {
        // Each case counts its own messages only.
        logged.clear();
        if (c.value) setenv(URLSessionConfiguration::maximumResponseBodySizeVariable, c.value, 1);
        else unsetenv(URLSessionConfiguration::maximumResponseBodySizeVariable);
        EXPECT_EQ(URLSessionConfiguration::defaultConfiguration().maximumResponseBodySize, c.limit) << (c.value ? c.value : "unset");
        EXPECT_EQ(logged.size(), c.reported ? 1u : 0u) << (c.value ? c.value : "unset");
        if (c.reported && !logged.empty()) {
            // The message has to quote the rejected value, so for 12MB it contains "12MB" with the
            // quotation marks.
            EXPECT_NE(logged[0].find(std::string("\"") + c.value + "\""), std::string::npos) << logged[0];
        }
    }
    // The variable belongs to the whole process, so it is removed for the tests that follow.
    unsetenv(URLSessionConfiguration::maximumResponseBodySizeVariable);
    // The sink refers to the local vector above and must be gone before the test returns.
    Runtime::Log::resetSink();
}

// The shared session trusts the extra authority that the setting names when a
// task is made, so one process can talk to servers of several authorities in turn.
TEST_F(URLSessionTest, SharedSessionFollowsTheExtraAuthoritySetting) {
    // Two servers with authorities of their own, so that trusting one says nothing about the
    // other.
    auto first = LoopbackServer::Server::start();
    auto second = LoopbackServer::Server::start();
    for (auto* each : {first.get(), second.get()})
        each->route("GET", "/ok", [](auto&) { return Response(200, "{}"); });
    // The shared session outlives the servers: no connection is kept open.
    auto once = [](const LoopbackServer::Server* on) {
        URLRequest request(url("/ok", on));
        // Asks for the connection to be closed after the answer. Each call then has to connect and
        // check the certificate again, instead of reusing a connection accepted under the earlier
        // setting.
        request.setValue("close", "Connection");
        return load(*URLSession::shared(), request);
    };
    first->trustInThisProcess();
    EXPECT_FALSE(once(first.get()).error);
    EXPECT_EQ(codeOf(once(second.get())), URLError::Code::serverCertificateUntrusted);
    // Replaces the first authority rather than adding to it, as the refusal of the first server
    // below shows.
    second->trustInThisProcess();
    auto outcome = once(second.get());
    EXPECT_FALSE(outcome.error) << outcome.error->localizedDescription();
    // The earlier refused attempt never got as far as a request, so only the successful one is
    // counted.
    EXPECT_EQ(second->requestCount(), 1u);
    // The authority trusted before is no longer: the session's store of the
    // system's authorities, kept between connections, gained nothing from it.
    EXPECT_EQ(codeOf(once(first.get())), URLError::Code::serverCertificateUntrusted);
    // Still the single request from the beginning: the second attempt was refused during the
    // handshake.
    EXPECT_EQ(first->requestCount(), 1u);
    // The setting lives in the process's environment and would otherwise carry over into later
    // tests.
    unsetenv(URLSessionConfiguration::extraCAFileVariable);
}
