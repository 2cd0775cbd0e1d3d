// Per-request cost of a small GET over loopback HTTPS with the connection kept
// open: a plain libcurl easy handle in a loop, the URL session, the HTTP client
// session on top of it, and the request manager on top of that; and a request
// that fails over across three base URLs of which the first two refuse.
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "Platform/HTTPClient/Session.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <memory>

namespace {

LoopbackServer::Server& server() {
    static auto* instance = [] {
        auto* s = LoopbackServer::Server::start().release();
        s->route("GET", "/small", [](auto&) { return LoopbackServer::Response(200, R"({"ok":true,"value":42})"); });
        return s;
    }();
    return *instance;
}

std::size_t discard(char*, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(size * count, 'x');
    return size * count;
}

void SmallGET_RawCurlEasyLoop(benchmark::State& state) {
    const std::string url = server().baseURL() + "/small";
    CURL* easy = curl_easy_init();
    std::string sink;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_CAINFO, server().caFile().c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    for (auto _ : state) {
        sink.clear();
        if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    }
    curl_easy_cleanup(easy);
}

Foundation::URLSessionConfiguration trusting() {
    Foundation::URLSessionConfiguration configuration;
    configuration.additionalTrustedCAFile = server().caFile();
    return configuration;
}

void SmallGET_URLSession(benchmark::State& state) {
    auto session = Foundation::URLSession::make(trusting());
    const Foundation::URLRequest request(*Foundation::URL::string(server().baseURL() + "/small"));
    Dispatch::DispatchSemaphore done(0);
    for (auto _ : state) {
        bool ok = false;
        session->dataTask(request, [&](std::optional<Foundation::Data> data, auto, auto) {
            ok = data && !data->isEmpty();
            done.signal();
        })->resume();
        done.wait();
        if (!ok) state.SkipWithError("request failed");
    }
}

void SmallGET_HTTPClient(benchmark::State& state) {
    auto session = HTTPClient::Session::make(trusting());
    const Foundation::URLRequest request(*Foundation::URL::string(server().baseURL() + "/small"));
    Dispatch::DispatchQueue queue("bench.response");
    Dispatch::DispatchSemaphore done(0);
    for (auto _ : state) {
        bool ok = false;
        session->request(request)->validate().responseData(queue, [&](HTTPClient::DataResponse<Foundation::Data> response) {
            ok = response.result.has_value();
            done.signal();
        });
        done.wait();
        if (!ok) state.SkipWithError("request failed");
    }
}

struct TrustingFactory : Netrove::SessionFactory {
    std::shared_ptr<HTTPClient::Session> makeSession() const override { return HTTPClient::Session::make(trusting()); }
};

// Counts attempts on their way to the session executor.
struct CountingExecutor : Netrove::RequestExecutor {
    std::shared_ptr<Netrove::RequestExecutor> inner;
    std::atomic<long> attempts{0};
    Promises::Promise<std::any> executeErased(Netrove::ErasedRequest request, Dispatch::DispatchQueue queue) override {
        attempts++;
        return inner->executeErased(std::move(request), std::move(queue));
    }
};

struct SmallRequest : Netrove::HTTPRequest<> {
    Netrove::Service target;
    explicit SmallRequest(Netrove::Service service) : target(std::move(service)) {}
    HTTPClient::HTTPMethod method() const override { return HTTPClient::HTTPMethod::get; }
    Netrove::Service service() const override { return target; }
    std::string path() const override { return "/small"; }
};

std::shared_ptr<Netrove::Netrove> startedManager(std::shared_ptr<CountingExecutor>& counter) {
    counter = std::make_shared<CountingExecutor>();
    counter->inner = std::make_shared<Netrove::SessionRequestExecutor>(TrustingFactory{});
    auto manager = Netrove::Netrove::make();
    manager->start({counter, [] { return Foundation::Date(); }});
    return manager;
}

bool send(Netrove::Netrove& manager, const SmallRequest& request, const Dispatch::DispatchQueue& queue,
          Dispatch::DispatchSemaphore& done) {
    bool ok = false;
    manager.request(request, queue).forwardResult([&](Promises::Promise<Foundation::Data>::Result result) {
        ok = result.has_value();
        done.signal();
    });
    done.wait();
    return ok;
}

void SmallGET_Netrove(benchmark::State& state) {
    std::shared_ptr<CountingExecutor> counter;
    auto manager = startedManager(counter);
    const SmallRequest request(Netrove::Service(*Foundation::URL::string(server().baseURL()), {}));
    Dispatch::DispatchQueue queue("bench.caller");
    Dispatch::DispatchSemaphore done(0);
    for (auto _ : state)
        if (!send(*manager, request, queue, done)) state.SkipWithError("request failed");
}

// The primary and the first secondary refuse the connection; the last answers.
void Failover_ThreeURLsFirstTwoRefuse(benchmark::State& state) {
    std::shared_ptr<CountingExecutor> counter;
    auto manager = startedManager(counter);
    Dispatch::DispatchQueue queue("bench.caller");
    Dispatch::DispatchSemaphore done(0);
    const auto good = *Foundation::URL::string(server().baseURL());
    // The secondaries are tried in the set's order: pick refusing ports until the good URL comes last.
    std::optional<SmallRequest> request;
    for (int tries = 0; tries < 50 && !request; ++tries) {
        auto refusing = [] { return *Foundation::URL::string("https://127.0.0.1:" + std::to_string(LoopbackServer::closedPort())); };
        SmallRequest candidate(Netrove::Service(refusing(), {good, refusing()}));
        const long before = counter->attempts;
        manager->setRedundantRequestCurrentURLs({});
        if (send(*manager, candidate, queue, done) && counter->attempts - before == 3) request = candidate;
    }
    if (!request) {
        state.SkipWithError("no service with the good URL last");
        return;
    }
    const long before = counter->attempts;
    for (auto _ : state) {
        manager->setRedundantRequestCurrentURLs({});
        if (!send(*manager, *request, queue, done)) state.SkipWithError("request failed");
    }
    state.counters["attemptsPerRequest"] =
        static_cast<double>(counter->attempts - before) / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

} // namespace

BENCHMARK(SmallGET_Netrove)->UseRealTime()->MinTime(2.0);
BENCHMARK(Failover_ThreeURLsFirstTwoRefuse)->UseRealTime()->MinTime(2.0);
BENCHMARK(SmallGET_RawCurlEasyLoop)->UseRealTime()->MinTime(2.0);
BENCHMARK(SmallGET_URLSession)->UseRealTime()->MinTime(2.0);
BENCHMARK(SmallGET_HTTPClient)->UseRealTime()->MinTime(2.0);

// Defined here: the test tools linked into every benchmark bring a main() of their own.
BENCHMARK_MAIN();
