// Per-request cost of a small GET over loopback HTTPS with the connection kept
// open: a plain libcurl easy handle in a loop, the URL session, and the HTTP
// client session on top of it.
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Foundation/URLSession.hpp"
#include "Platform/HTTPClient/Session.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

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

} // namespace

BENCHMARK(SmallGET_RawCurlEasyLoop)->UseRealTime()->MinTime(2.0);
BENCHMARK(SmallGET_URLSession)->UseRealTime()->MinTime(2.0);
BENCHMARK(SmallGET_HTTPClient)->UseRealTime()->MinTime(2.0);

// Defined here: the test tools linked into every benchmark bring a main() of their own.
BENCHMARK_MAIN();
