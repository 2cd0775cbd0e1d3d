// Per-request cost of a small GET over loopback HTTPS with the connection kept
// open. Each comparison alternates its baseline and its subject within one
// loop (one request of each per iteration, taking turns to go first), so that
// both see the same load on the machine; the counters give the ratio of their summed wall times, the
// median of the per-iteration ratios, the ratio of the process CPU time spent
// ("cpu_ratio"), and the context switches per request of the whole process
// (the loopback server's threads included, the same for both):
//   URLSessionVsCurlMulti the row with a target (1.5): a libcurl multi handle
//                         driven by a thread of its own that hands each
//                         finished transfer's completion to a worker thread,
//                         against the URL session running its completion on
//                         its delegate queue; the caller of both waits outside
//                         the dispatch layer, so both do the same work as for
//                         a caller that does not wait (the app's own requests)
//   URLSessionVsCurl      for reference, without a target: a plain libcurl
//                         easy handle in a loop on the calling thread, set up
//                         as the session sets up its transfers, against the URL
//                         session waited for on a dispatch semaphore
//   URLSessionVsCurl_CompletionElsewhere  the same easy loop against the
//                         session waited for outside the dispatch layer
//   URLSessionVsCurl_NewConnection  the same, each request on a new connection
//                         (a full handshake, verified against the system's
//                         authorities and the loopback one)
//   HTTPClientVsURLSession the URL session against the HTTP client session, both
//                         called from a thread other than the main one
//   NetroveVsURLSession   the URL session against the request manager
// (these two send the baseline's requests through the very URL session that
// the layer above runs on, so that both share its connection and threads);
// and a request that fails over across three base URLs of which the first two refuse.
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/HTTPClient/Session.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include "Netrove/Sources/Core/Netrove.hpp"
#include "Netrove/Sources/Core/SessionRequestExecutor.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

LoopbackServer::Server& server() {
    static auto* instance = [] {
        LoopbackServer::Options options;
        options.recordRequests = false;
        auto* s = LoopbackServer::Server::start(options).release();
        s->route("GET", "/small", [](auto&) { return LoopbackServer::Response(200, R"({"ok":true,"value":42})"); });
        return s;
    }();
    return *instance;
}

struct Usage {
    long switches = 0;
    double cpuSeconds = 0;
};

// Of the whole process: every thread of the client and of the server.
Usage usage() {
    rusage now{};
    getrusage(RUSAGE_SELF, &now);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
    return {now.ru_nvcsw + now.ru_nivcsw, seconds(now.ru_utime) + seconds(now.ru_stime)};
}

// Runs `baseline` and `subject` once each per iteration and reports how they compare.
void alternate(benchmark::State& state, const std::function<bool()>& baseline, const std::function<bool()>& subject) {
    using Clock = std::chrono::steady_clock;
    // Connections open and handshakes done before anything is timed.
    if (!baseline() || !subject()) {
        state.SkipWithError("warm-up request failed");
        return;
    }
    double baseTotal = 0, subjectTotal = 0;
    long baseSwitches = 0, subjectSwitches = 0;
    double baseCPU = 0, subjectCPU = 0;
    std::vector<double> ratios;
    // Each takes the first turn every other iteration, so that neither always
    // follows the other.
    bool baselineFirst = true;
    const auto timed = [](const std::function<bool()>& run, bool& ok, double& seconds, Usage& spent) {
        const Usage before = usage();
        const auto start = Clock::now();
        ok = run();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const Usage after = usage();
        spent = {after.switches - before.switches, after.cpuSeconds - before.cpuSeconds};
    };
    for (auto _ : state) {
        bool baseOK = false, subjectOK = false;
        double base = 0, subjectTime = 0;
        Usage baseUsage, subjectUsage;
        if (baselineFirst) {
            timed(baseline, baseOK, base, baseUsage);
            timed(subject, subjectOK, subjectTime, subjectUsage);
        } else {
            timed(subject, subjectOK, subjectTime, subjectUsage);
            timed(baseline, baseOK, base, baseUsage);
        }
        baselineFirst = !baselineFirst;
        if (!baseOK || !subjectOK) state.SkipWithError("request failed");
        baseTotal += base;
        subjectTotal += subjectTime;
        baseSwitches += baseUsage.switches;
        subjectSwitches += subjectUsage.switches;
        baseCPU += baseUsage.cpuSeconds;
        subjectCPU += subjectUsage.cpuSeconds;
        ratios.push_back(subjectTime / std::max(base, 1e-9));
    }
    if (ratios.empty()) return;
    const double n = static_cast<double>(ratios.size());
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio"] = subjectTotal / baseTotal;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["baseline_us"] = baseTotal / n * 1e6;
    state.counters["subject_us"] = subjectTotal / n * 1e6;
    state.counters["baseline_csw"] = static_cast<double>(baseSwitches) / n;
    state.counters["subject_csw"] = static_cast<double>(subjectSwitches) / n;
    state.counters["baseline_cpu_us"] = baseCPU / n * 1e6;
    state.counters["subject_cpu_us"] = subjectCPU / n * 1e6;
    // Process CPU time moves less with the load on the machine than wall time.
    state.counters["cpu_ratio"] = subjectCPU / std::max(baseCPU, 1e-9);
}

std::size_t keep(char* data, std::size_t size, std::size_t count, void* sink) {
    static_cast<std::string*>(sink)->append(data, size * count);
    return size * count;
}

std::size_t ignoreHeader(char*, std::size_t size, std::size_t count, void*) { return size * count; }
int ignoreProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

// The loopback authority added to the system's, as the session trusts an extra CA file.
CURLcode addAuthority(CURL*, void* context, void*) {
    static X509* authority = [] {
        std::FILE* file = std::fopen(server().caFile().c_str(), "r");
        X509* certificate = file ? PEM_read_X509(file, nullptr, nullptr, nullptr) : nullptr;
        if (file) std::fclose(file);
        ERR_clear_error();
        return certificate;
    }();
    if (authority) X509_STORE_add_cert(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context)), authority);
    return CURLE_OK;
}

// A plain easy handle with the options the URL session gives each transfer.
class RawCurl {
public:
    explicit RawCurl(bool newConnections = false)
        : easy_(curl_easy_init()), headers_(curl_slist_append(nullptr, "Expect:")) {
        if (newConnections) headers_ = curl_slist_append(headers_, "Connection: close");
        url_ = server().baseURL() + "/small";
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy_, CURLOPT_SSL_CTX_FUNCTION, &addAuthority);
        curl_easy_setopt(easy_, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy_, CURLOPT_CA_CACHE_TIMEOUT, 86400L);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &keep);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &ignoreHeader);
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &ignoreProgress);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, 60000L);
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, 2000000000L);
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    }
    ~RawCurl() {
        curl_easy_cleanup(easy_);
        curl_slist_free_all(headers_);
    }
    bool get() {
        body_.clear();
        return curl_easy_perform(easy_) == CURLE_OK && !body_.empty();
    }
    CURL* handle() const { return easy_; }
    void clearBody() { body_.clear(); }
    bool hasBody() const { return !body_.empty(); }

private:
    CURL* easy_;
    curl_slist* headers_;
    std::string url_;
    std::string body_;
    char error_[CURL_ERROR_SIZE] = {};
};

Foundation::URLSessionConfiguration trusting() {
    Foundation::URLSessionConfiguration configuration;
    configuration.additionalTrustedCAFile = server().caFile();
    return configuration;
}

// One GET through a URL session (a new one, or one a layer above runs on),
// waited for on a dispatch semaphore, or outside the dispatch layer.
class SessionGET {
public:
    explicit SessionGET(bool newConnections = false, bool waitOutsideDispatch = false)
        : SessionGET(Foundation::URLSession::make(trusting()), newConnections, waitOutsideDispatch) {}
    explicit SessionGET(std::shared_ptr<Foundation::URLSession> session, bool newConnections = false,
                        bool waitOutsideDispatch = false)
        : session_(std::move(session)), request_(*Foundation::URL::string(server().baseURL() + "/small")),
          outside_(waitOutsideDispatch) {
        if (newConnections) request_.setValue("close", "Connection");
    }
    bool get() {
        bool ok = false;
        session_->dataTask(request_, [&](std::optional<Foundation::Data> data, auto, auto) {
            ok = data && !data->isEmpty();
            if (!outside_) {
                done_.signal();
                return;
            }
            std::lock_guard lock(mutex_);
            finished_ = true;
            finishedChanged_.notify_one();
        })->resume();
        if (!outside_) {
            done_.wait();
            return ok;
        }
        std::unique_lock lock(mutex_);
        finishedChanged_.wait(lock, [&] { return finished_; });
        finished_ = false;
        return ok;
    }

private:
    std::shared_ptr<Foundation::URLSession> session_;
    Foundation::URLRequest request_;
    const bool outside_;
    Dispatch::DispatchSemaphore done_{0};
    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool finished_ = false;
};

// A libcurl multi handle driven by a thread of its own, which hands each
// finished transfer's completion to a worker thread: the work of a session
// whose caller does not wait, written directly on libcurl.
class CurlMultiLoop {
public:
    CurlMultiLoop() : multi_(curl_multi_init()) {
        loop_ = std::thread([this] { run(); });
        worker_ = std::thread([this] { work(); });
    }
    ~CurlMultiLoop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        curl_multi_wakeup(multi_);
        handedOver_.notify_all();
        loop_.join();
        worker_.join();
        curl_multi_cleanup(multi_);
    }
    // One GET, waited for by the caller.
    bool get() {
        std::unique_lock lock(mutex_);
        requested_ = true;
        finished_ = false;
        lock.unlock();
        curl_multi_wakeup(multi_);
        lock.lock();
        done_.wait(lock, [&] { return finished_; });
        return ok_;
    }

private:
    void run() {
        int running = 0;
        for (;;) {
            curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                if (requested_) {
                    requested_ = false;
                    easy_.clearBody();
                    curl_multi_add_handle(multi_, easy_.handle());
                }
            }
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                const bool ok = message->data.result == CURLE_OK && easy_.hasBody();
                curl_multi_remove_handle(multi_, message->easy_handle);
                std::lock_guard lock(mutex_);
                handed_ = ok;
                hasHanded_ = true;
                handedOver_.notify_one();
            }
        }
        curl_multi_remove_handle(multi_, easy_.handle());
    }
    // The worker runs the completion: it tells the caller.
    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            handedOver_.wait(lock, [&] { return stopping_ || hasHanded_; });
            if (stopping_) return;
            hasHanded_ = false;
            ok_ = handed_;
            finished_ = true;
            done_.notify_one();
        }
    }

    CURLM* multi_;
    RawCurl easy_;
    std::mutex mutex_;
    std::condition_variable handedOver_;  // the loop to the worker
    std::condition_variable done_;        // the worker to the caller
    bool stopping_ = false, requested_ = false, hasHanded_ = false, handed_ = false, finished_ = false, ok_ = false;
    std::thread loop_;
    std::thread worker_;
};

void URLSessionVsCurlMulti(benchmark::State& state) {
    CurlMultiLoop multi;
    SessionGET session(false, true);
    alternate(state, [&] { return multi.get(); }, [&] { return session.get(); });
}

void URLSessionVsCurl(benchmark::State& state) {
    RawCurl raw;
    SessionGET session;
    alternate(state, [&] { return raw.get(); }, [&] { return session.get(); });
}

void URLSessionVsCurl_CompletionElsewhere(benchmark::State& state) {
    RawCurl raw;
    SessionGET session(false, true);
    alternate(state, [&] { return raw.get(); }, [&] { return session.get(); });
}

void URLSessionVsCurl_NewConnection(benchmark::State& state) {
    RawCurl raw(true);
    SessionGET session(true);
    alternate(state, [&] { return raw.get(); }, [&] { return session.get(); });
}

void HTTPClientVsURLSession(benchmark::State& state) {
    auto session = HTTPClient::Session::make(trusting());
    SessionGET plain(session->urlSession());
    const Foundation::URLRequest request(*Foundation::URL::string(server().baseURL() + "/small"));
    Dispatch::DispatchQueue queue("bench.response");
    Dispatch::DispatchSemaphore done(0);
    // Called from a thread of its own, as a caller off the main thread would.
    std::thread([&] {
        alternate(state, [&] { return plain.get(); }, [&] {
            bool ok = false;
            session->request(request)->validate().responseData(queue, [&](HTTPClient::DataResponse<Foundation::Data> response) {
                ok = response.result.has_value();
                done.signal();
            });
            done.wait();
            return ok;
        });
    }).join();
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

void NetroveVsURLSession(benchmark::State& state) {
    std::shared_ptr<CountingExecutor> counter;
    auto manager = startedManager(counter);
    // The same session, connection and engine threads as the manager's
    // requests: the two differ only by the manager's own work.
    SessionGET plain(std::static_pointer_cast<Netrove::SessionRequestExecutor>(counter->inner)->session()->urlSession());
    const SmallRequest request(Netrove::Service(*Foundation::URL::string(server().baseURL()), {}));
    Dispatch::DispatchQueue queue("bench.caller");
    Dispatch::DispatchSemaphore done(0);
    alternate(state, [&] { return plain.get(); }, [&] { return send(*manager, request, queue, done); });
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

BENCHMARK(URLSessionVsCurlMulti)->UseRealTime()->MinTime(2.0);
BENCHMARK(URLSessionVsCurl)->UseRealTime()->MinTime(2.0);
BENCHMARK(URLSessionVsCurl_CompletionElsewhere)->UseRealTime()->MinTime(2.0);
BENCHMARK(URLSessionVsCurl_NewConnection)->UseRealTime()->MinTime(2.0);
BENCHMARK(HTTPClientVsURLSession)->UseRealTime()->MinTime(2.0);
BENCHMARK(NetroveVsURLSession)->UseRealTime()->MinTime(2.0);
BENCHMARK(Failover_ThreeURLsFirstTwoRefuse)->UseRealTime()->MinTime(2.0);
