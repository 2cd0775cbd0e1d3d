#include "Platform/Foundation/Networking/Internals/CurlEngine.hpp"

#include "Platform/Foundation/Networking/Internals/ResponseBody.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <latch>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Foundation {

namespace {

URLError::Code codeFor(CURLcode code, bool downloading) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return URLError::Code::timedOut;
    case CURLE_COULDNT_RESOLVE_HOST: return URLError::Code::cannotFindHost;
    case CURLE_COULDNT_CONNECT: return URLError::Code::cannotConnectToHost;
    case CURLE_PEER_FAILED_VERIFICATION: return URLError::Code::serverCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_USE_SSL_FAILED: return URLError::Code::secureConnectionFailed;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLError::Code::unsupportedURL;
    case CURLE_URL_MALFORMAT: return URLError::Code::badURL;
    case CURLE_TOO_MANY_REDIRECTS: return URLError::Code::httpTooManyRedirects;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return URLError::Code::networkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING: return URLError::Code::badServerResponse;
    case CURLE_WRITE_ERROR: return downloading ? URLError::Code::cannotWriteToFile : URLError::Code::unknown;
    case CURLE_ABORTED_BY_CALLBACK: return URLError::Code::cancelled;
    default: return URLError::Code::unknown;
    }
}

void initializeCurlOnce() {
    static const bool done = [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) Runtime::fatalError("libcurl could not be initialised");
        return true;
    }();
    (void)done;
}

// A download writes to tmp/download-*.tmp of the sandbox and holds a lock on
// it while it does. A file no download holds was left by a process that
// ended in the middle of one: each sandbox's folder is swept of them once,
// before this process's first download there.
std::filesystem::path downloadsFolder() {
    const auto folder = Runtime::Sandbox::root() / "tmp";
    static std::mutex mutex;
    static std::set<std::filesystem::path> swept;
    std::lock_guard lock(mutex);
    if (!swept.insert(folder).second) return folder;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with("download-") || !name.ends_with(".tmp")) continue;
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        std::error_code ignored;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) std::filesystem::remove(it->path(), ignored);
        ::close(fd);
    }
    return folder;
}

// A download's file, made by the thread that resumes the task before it takes
// the engine's lock: creating a file waits on the file system, and the lock is
// what every other transfer of the session needs to go on. Removed again
// unless a transfer takes it.
class DownloadFile {
public:
    DownloadFile() = default;
    // A new file in the downloads folder, under a name no other file has; no
    // file when it cannot be made (`path` names the failed attempt).
    static DownloadFile create(std::uint64_t task) {
        const auto folder = downloadsFolder();
        // Names differ within the process by the counter and between processes
        // by the tag; the exclusive creation keeps another file from being
        // taken over should two ever meet.
        static const std::string tag = std::to_string(std::random_device()());
        static std::atomic<std::uint64_t> counter{0};
        DownloadFile made;
        for (int attempt = 0; attempt < 4; ++attempt) {
            made.path_ = folder / ("download-" + std::to_string(task) + "-" + tag + "-" + std::to_string(counter++) + ".tmp");
            int fd = ::open(made.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            // The folder is made when it is missing (the first download, or
            // someone removed it), not checked before every download.
            if (fd < 0 && errno == ENOENT && !Runtime::Sandbox::createPrivateDirectories(folder))
                fd = ::open(made.path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0) {
                if (errno == EEXIST) continue;
                return made;
            }
            // Held until the file is closed: the sweep of another process leaves it.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            made.file_ = ::fdopen(fd, "wb");
            if (!made.file_) {
                ::close(fd);
                ::unlink(made.path_.c_str());
            }
            return made;
        }
        return made;
    }
    DownloadFile(DownloadFile&& other) noexcept
        : file_(std::exchange(other.file_, nullptr)), path_(std::move(other.path_)) {}
    DownloadFile& operator=(DownloadFile&& other) noexcept {
        if (this != &other) {
            discard();
            file_ = std::exchange(other.file_, nullptr);
            path_ = std::move(other.path_);
        }
        return *this;
    }
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;
    ~DownloadFile() { discard(); }

    std::FILE* file() const { return file_; }
    const std::filesystem::path& path() const { return path_; }
    // Hands the open file over; this no longer removes it.
    std::FILE* release() { return std::exchange(file_, nullptr); }

private:
    void discard() {
        if (!file_) return;
        std::fclose(std::exchange(file_, nullptr));
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }

    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
};

// libcurl's default CA bundle. libcurl keeps the store it
// read from a bundle between connections (CURLOPT_CA_CACHE_TIMEOUT), but only
// when no CA folder is named as well, and Debian's build names both: with the
// bundle there, the folder (which holds the same authorities) is left out.
// Nothing when there is no such file.
const std::optional<std::filesystem::path>& systemBundle() {
    static const std::optional<std::filesystem::path> bundle = [] {
        std::optional<std::filesystem::path> found;
        if (CURL* probe = curl_easy_init()) {
            char* path = nullptr;
            curl_easy_getinfo(probe, CURLINFO_CAINFO, &path);
            std::error_code ec;
            if (path && std::filesystem::is_regular_file(path, ec)) found = std::filesystem::path(path);
            curl_easy_cleanup(probe);
        }
        return found;
    }();
    return bundle;
}

// How long libcurl keeps the store read from the bundle: a changed bundle is
// read again after this.
constexpr long kCAStoreLifetimeSeconds = 24 * 60 * 60;

// How many idle connections a session keeps open, over all hosts.
constexpr long keptIdleConnections = 64;

void log(Runtime::Log::Level level, std::string_view message) {
    Runtime::Log::write(level, "Foundation", "URLSession", message);
}

// The certificates of one extra CA file, read again when the file changes.
struct ExtraAuthorities {
    std::filesystem::file_time_type modified;
    std::vector<X509*> certificates;
    ~ExtraAuthorities() {
        for (X509* certificate : certificates) X509_free(certificate);
    }
};

// The extra CA files read and the stores made of them with the system's
// bundle, kept for every session of the process: reading the bundle costs
// tens of milliseconds, and each session would otherwise read it again for
// its first connection. The bundle is read once, ahead of the first
// connection when the first session starts (warm()); reading it never holds
// up a task that only needs its extra file read.
class TrustStores {
public:
    // Never destroyed: a session's thread may still connect while the
    // program ends.
    static TrustStores& shared() {
        static TrustStores* const stores = new TrustStores;
        return *stores;
    }

    // Reads the system's bundle on a thread of its own, once per process, so
    // that the first connection finds it read. Called after libcurl set up
    // OpenSSL, whose handler at exit frees what the read uses: a handler
    // registered later, which therefore runs first, waits for the read.
    void warm() {
        static std::once_flag once;
        std::call_once(once, [this] {
            if (!systemBundle()) return;
            static std::latch* const read = new std::latch(1); // never destroyed: the handler may run last
            std::thread([this, path = *systemBundle()] {
                std::error_code ec;
                const auto modified = std::filesystem::last_write_time(path, ec);
                (void)copyBundle(path, modified, nullptr);
                read->count_down();
            }).detach();
            std::atexit([] { read->wait(); });
        });
    }

    // The certificates of an extra CA file, read once and again whenever the
    // file changed; nothing when it cannot be read or holds none (logged).
    std::shared_ptr<const ExtraAuthorities> extraAuthorities(const std::optional<std::filesystem::path>& path) {
        if (!path) return nullptr;
        std::lock_guard lock(authoritiesMutex_);
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(*path, ec);
        if (auto known = authorities_.find(path->string());
            known != authorities_.end() && !ec && known->second->modified == modified)
            return known->second->certificates.empty() ? nullptr : known->second;
        authorities_.erase(path->string());
        std::FILE* file = ec ? nullptr : std::fopen(path->c_str(), "r");
        if (!file) {
            log(Runtime::Log::Level::error, "The extra CA file cannot be read: " + path->string());
            return nullptr;
        }
        auto loaded = std::make_shared<ExtraAuthorities>();
        loaded->modified = modified;
        while (X509* certificate = PEM_read_X509(file, nullptr, nullptr, nullptr))
            loaded->certificates.push_back(certificate);
        ERR_clear_error();
        std::fclose(file);
        authorities_.emplace(path->string(), loaded);
        if (loaded->certificates.empty()) {
            log(Runtime::Log::Level::error, "The extra CA file holds no certificate: " + path->string());
            return nullptr;
        }
        return loaded;
    }

    // The store of the bundle's and `extra`'s certificates, with the checks
    // libcurl asks of its own store, with a reference the caller lets go of
    // (X509_STORE_free); nothing when the bundle cannot be read.
    X509_STORE* storeWithExtra(const std::shared_ptr<const ExtraAuthorities>& extra) {
        std::error_code ec;
        const auto bundleModified = std::filesystem::last_write_time(*systemBundle(), ec);
        {
            std::lock_guard lock(storesMutex_);
            for (const auto& entry : stores_)
                if (entry.extra == extra && entry.bundleModified == bundleModified) return referenced(entry.store);
        }
        // The bundle's certificates and revocation lists, as its read gave them, then the extra ones.
        X509_STORE* store = X509_STORE_new();
        if (!store || !copyBundle(*systemBundle(), bundleModified, store)) {
            X509_STORE_free(store);
            return nullptr;
        }
        X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
        for (X509* certificate : extra->certificates) X509_STORE_add_cert(store, certificate);
        ERR_clear_error();
        std::lock_guard lock(storesMutex_);
        for (const auto& entry : stores_)
            if (entry.extra == extra && entry.bundleModified == bundleModified) {
                // Made meanwhile by another connection: that one is kept.
                X509_STORE_free(store);
                return referenced(entry.store);
            }
        // A few files at most are in use (the extra file or the bundle changed,
        // the setting names another file): the oldest goes. The contexts that
        // use it hold references of their own.
        if (stores_.size() >= 4) {
            X509_STORE_free(stores_.front().store);
            stores_.erase(stores_.begin());
        }
        stores_.push_back({extra, bundleModified, store});
        return referenced(store);
    }

private:
    // The authorities of the system's bundle and of one extra CA file, read
    // once and again when either file changed, which verify the servers of
    // the tasks that trust that file.
    struct StoreWithExtra {
        std::shared_ptr<const ExtraAuthorities> extra;
        std::filesystem::file_time_type bundleModified;
        X509_STORE* store = nullptr;
    };

    static X509_STORE* referenced(X509_STORE* store) { return X509_STORE_up_ref(store) == 1 ? store : nullptr; }

    // Adds the objects of the system's bundle at `path`, as it was last
    // `modified`, to `into` (none when it is null), reading the bundle unless
    // that was done (a second caller waits for the first one's read); false
    // when it cannot be read (logged).
    bool copyBundle(const std::filesystem::path& path, std::filesystem::file_time_type modified, X509_STORE* into) {
        std::lock_guard lock(bundleMutex_);
        if (!bundle_ || bundleModified_ != modified) {
            X509_STORE* store = X509_STORE_new();
            if (!store || !X509_STORE_load_file(store, path.c_str())) {
                ERR_clear_error();
                X509_STORE_free(store);
                log(Runtime::Log::Level::error, "The system's CA bundle cannot be read: " + path.string());
                return false;
            }
            if (bundle_) X509_STORE_free(bundle_);
            bundle_ = store;
            bundleModified_ = modified;
        }
        if (!into) return true;
        // The bundle's store is only ever read, and under this lock.
        STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(bundle_);
        for (int i = 0; objects && i < sk_X509_OBJECT_num(objects); ++i) {
            X509_OBJECT* object = sk_X509_OBJECT_value(objects, i);
            if (X509* certificate = X509_OBJECT_get0_X509(object)) X509_STORE_add_cert(into, certificate);
            else if (X509_CRL* list = X509_OBJECT_get0_X509_CRL(object)) X509_STORE_add_crl(into, list);
        }
        return true;
    }

    std::mutex authoritiesMutex_;
    std::unordered_map<std::string, std::shared_ptr<const ExtraAuthorities>> authorities_;
    std::mutex bundleMutex_;
    X509_STORE* bundle_ = nullptr; // kept for the life of the process
    std::filesystem::file_time_type bundleModified_;
    std::mutex storesMutex_;
    std::vector<StoreWithExtra> stores_; // the most recently made last
};

} // namespace

// ---- The transfer engine: one libcurl multi handle, driven by its sockets ----

struct URLSession::Engine : std::enable_shared_from_this<URLSession::Engine> {
    using Clock = std::chrono::steady_clock;

    struct Transfer {
        std::shared_ptr<URLSessionTask::State> task;
        CURL* easy = nullptr;
        curl_slist* headerList = nullptr;
        std::unique_ptr<ResponseBody> body; // a data task's
        std::FILE* file = nullptr;
        std::filesystem::path filePath;
        bool writeFailed = false;
        bool tooLarge = false;
        std::shared_ptr<const ExtraAuthorities> extra; // kept while the transfer may connect
        std::string host; // its slot among the host's transfers (hostKey)
        std::int64_t bodyLimit = 0; // none when 0 or less
        int status = 0;
        HTTPHeaderFields headers;
        bool headersDone = false;
        Clock::duration idleLimit{};
        Clock::time_point lastActivity;
        curl_off_t lastDown = 0, lastUp = 0;
        std::int64_t written = 0;
        std::int64_t expected = -1;
        char errorText[CURL_ERROR_SIZE] = {};
        Engine* engine = nullptr;
    };

    URLSessionConfiguration configuration;
    CURLM* multi = nullptr;
    const bool bundleOnly = systemBundle().has_value();

    // The multi handle and everything below are used under this lock, by the
    // engine thread when a socket or a deadline wakes it, and by the threads
    // that start or cancel tasks: a new request goes out from the thread that
    // resumed it, with no hand-off to the engine thread.
    std::mutex mutex;
    // Tasks resumed while the lock is wanted: the thread that hands over the
    // first of them takes the lock and begins them all, and the others go on
    // at once instead of each waiting for the lock in turn.
    std::mutex submittedMutex;
    std::vector<std::pair<std::shared_ptr<URLSessionTask::State>, DownloadFile>> submitted;
    std::vector<std::uint64_t> cancelledEarly; // cancelled before they started
    // libcurl is handed at most as many transfers to one host as it may open
    // connections to it; the others wait here, in order, and each starts as
    // one of the host's transfers ends, on its connection. Handed all at
    // once, libcurl keeps the ones beyond its connections pending and takes
    // them up far more slowly than they are started here.
    struct Waiting {
        std::shared_ptr<URLSessionTask::State> task;
        DownloadFile file;
    };
    std::unordered_map<std::string, std::deque<Waiting>> waitingByHost;
    std::unordered_map<std::string, std::size_t> activeByHost;
    bool invalidated = false;
    bool stopping = false;
    std::optional<Clock::time_point> curlDeadline; // when libcurl wants to be called again
    std::optional<Clock::time_point> armedFor;     // what the timer is set to
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> running;
    std::vector<CURL*> idleHandles; // finished easy handles kept for reuse

    // A finished task's completion, handed to its queue once the lock is let go.
    struct Delivery {
        Dispatch::DispatchQueue queue;
        std::function<void()> work;
    };
    std::vector<Delivery> ready;

    // The engine threads wait on the transfers' sockets, a timer (libcurl's
    // deadline and the tasks' idle deadlines) and a wake-up for stopping. A
    // socket or the timer wakes one of them (each is armed for one event and
    // armed again once that event was handled). The thread that finished a
    // transfer runs its completion itself, as work of the completion's queue,
    // while another thread keeps waiting on the sockets: a request costs no
    // hand-off to a thread of the queue. A second thread is started the first
    // time a completion is due; with every thread busy in completions (at most
    // kMaxThreads), completions are queued instead.
    static constexpr std::size_t kMaxThreads = 4;
    int epollFd = -1;
    int timerFd = -1;
    int wakeFd = -1;
    std::vector<std::thread> threads;
    int waiting = 0; // threads waiting on the sockets or about to
    std::vector<std::thread::id> delivering; // threads running completions
    // What libcurl wants of each socket, and whether its one event is armed.
    // A socket libcurl no longer watches (its connection idles in the cache)
    // stays registered, disarmed: most are watched again by the next transfer.
    // The generation, in each registration's data, tells an event of a closed
    // socket from one of a new socket with its number.
    struct Watch {
        std::uint32_t wanted = 0;
        std::uint32_t generation = 0;
        bool armed = false;
    };
    std::unordered_map<int, Watch> socketEvents;
    std::atomic<std::uint64_t> nextIdentifier{1};

    explicit Engine(URLSessionConfiguration config) : configuration(std::move(config)) {
        initializeCurlOnce();
        (void)downloadsFolder();
        multi = curl_multi_init();
        epollFd = epoll_create1(EPOLL_CLOEXEC);
        timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (!multi || epollFd < 0 || timerFd < 0 || wakeFd < 0)
            Runtime::fatalError("libcurl could not create a transfer handle");
        // The wake-up is never read: once written, it wakes every thread.
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.fd = wakeFd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &wake);
        epoll_event timer{};
        timer.events = EPOLLIN | EPOLLONESHOT;
        timer.data.fd = timerFd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, timerFd, &timer);
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(configuration.httpMaximumConnectionsPerHost));
        // Idle connections are kept for the next requests. libcurl's own bound
        // is four per transfer under way, so a moment with one transfer left
        // closed all but four, and the next burst to the same host paid for new
        // connections (and their TLS handshakes) again.
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, keptIdleConnections);
        curl_multi_setopt(multi, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
        curl_multi_setopt(multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
        curl_multi_setopt(multi, CURLMOPT_TIMERDATA, this);
    }

    ~Engine() {
        for (auto& [easy, transfer] : running) release(*transfer);
        for (CURL* easy : idleHandles) curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        for (int fd : {epollFd, timerFd, wakeFd})
            if (fd >= 0) ::close(fd);
    }

    // Lets the server of a task that trusts an extra CA file be verified
    // against the system's authorities and that file's; the verification
    // itself stays as libcurl and OpenSSL do it. Called by libcurl under the
    // engine's lock for each new connection.
    static CURLcode sslContext(CURL*, void* sslCtx, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        auto* context = static_cast<SSL_CTX*>(sslCtx);
        if (!transfer->engine->bundleOnly) {
            // Read from a CA folder as well, the connection's store is its own.
            X509_STORE* store = SSL_CTX_get_cert_store(context);
            for (X509* certificate : transfer->extra->certificates) X509_STORE_add_cert(store, certificate);
            return CURLE_OK;
        }
        // libcurl's own store (kept between connections) stays as it is.
        X509_STORE* store = TrustStores::shared().storeWithExtra(transfer->extra);
        const bool set = store && SSL_CTX_set1_verify_cert_store(context, store);
        X509_STORE_free(store); // the context holds its own reference
        return set ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
    }

    void start() {
        if (bundleOnly) TrustStores::shared().warm();
        std::lock_guard lock(mutex);
        addThread();
    }

    // Under the lock: one more thread waiting on the sockets.
    void addThread() {
        threads.emplace_back([self = shared_from_this()] { self->run(); });
        ++waiting;
    }

    // Running transfers are cancelled (their completions queued) before this
    // returns, and the threads waiting on the sockets have ended. A thread in
    // a completion (perhaps this one, or one waiting for the caller's own
    // queue) is not waited for: it ends on its own, holding the engine.
    void stop() {
        std::vector<std::thread> ending, busy;
        std::vector<Delivery> due;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            cancelEverything();
            due.swap(ready);
            for (auto& thread : threads) {
                const bool inCompletion =
                    std::find(delivering.begin(), delivering.end(), thread.get_id()) != delivering.end();
                (inCompletion || thread.get_id() == std::this_thread::get_id() ? busy : ending).push_back(std::move(thread));
            }
            threads.clear();
        }
        deliverLater(due);
        const std::uint64_t one = 1;
        (void)!::write(wakeFd, &one, sizeof one);
        for (auto& thread : busy) thread.detach();
        for (auto& thread : ending) thread.join();
    }

    void submit(std::shared_ptr<URLSessionTask::State> task) {
        DownloadFile file;
        if (task->download) file = DownloadFile::create(task->identifier);
        bool first = false;
        {
            std::lock_guard handing(submittedMutex);
            first = submitted.empty();
            submitted.emplace_back(std::move(task), std::move(file));
        }
        // A thread that handed over an earlier task is taking the lock and
        // begins this one with it.
        if (!first) return;
        std::unique_lock lock(mutex);
        beginSubmitted();
        drive();
        handOut(lock);
    }

    // Under the lock: begins the tasks handed over so far, in their order,
    // or, once the session is invalidated or stopping, fails them.
    void beginSubmitted() {
        std::vector<std::pair<std::shared_ptr<URLSessionTask::State>, DownloadFile>> taken;
        {
            std::lock_guard handing(submittedMutex);
            taken.swap(submitted);
        }
        for (auto& [task, file] : taken) {
            if (stopping || invalidated) {
                finish(task, std::nullopt, std::nullopt, std::nullopt,
                       makeURLError(URLError::Code::cancelled, task->request.url, "the session was invalidated"));
                continue;
            }
            begin(std::move(task), std::move(file));
        }
    }

    void cancel(std::uint64_t identifier) {
        std::unique_lock lock(mutex);
        cancelRunning(identifier);
        drive();
        handOut(lock);
    }

    void invalidate() {
        std::unique_lock lock(mutex);
        invalidated = true;
        cancelEverything();
        drive();
        handOut(lock);
    }

    // Off the engine threads (a task's caller may be running on the very queue
    // of a completion): the due completions are queued, after the lock is let
    // go. A thread of the pool that resumed a task usually returns soon after:
    // it runs the completion itself then, with no other thread woken.
    void handOut(std::unique_lock<std::mutex>& lock) {
        if (ready.empty()) return;
        std::vector<Delivery> due;
        due.swap(ready);
        lock.unlock();
        for (auto& delivery : due) delivery.queue.asyncAfterCurrentWork(std::move(delivery.work));
    }

    static void deliverLater(std::vector<Delivery>& due) {
        for (auto& delivery : due) delivery.queue.async(std::move(delivery.work));
    }

    // On an engine thread while another waits on the sockets: a completion
    // whose queue is free runs here as work of that queue, and on a serial
    // queue so does the work it queues there in turn for a short while (the
    // callbacks that follow a response), with no thread woken for them. A
    // completion whose queue is busy is queued there and waits its turn; those
    // of the main queue are queued for the main thread.
    static constexpr std::chrono::microseconds kDeliveryBudget{1000};
    static void deliverHere(std::vector<Delivery>& due) {
        for (auto& delivery : due) delivery.queue.asyncRunningHere(std::move(delivery.work), kDeliveryBudget);
    }

    // Under the lock: settles `task` and keeps its completion for handing out.
    void finish(const std::shared_ptr<URLSessionTask::State>& task, std::optional<Data> data,
                std::optional<std::filesystem::path> file, std::optional<HTTPURLResponse> response,
                std::optional<Error> error) {
        if (auto work = task->settle(std::move(data), std::move(file), std::move(response), std::move(error)))
            ready.push_back({task->queue, std::move(work)});
    }

    // Under the lock: arms `fd` for one event of `events`, registering it
    // when it is not.
    void watch(int fd, std::uint32_t events) {
        epoll_event event{};
        event.data.u64 = (std::uint64_t(socketEvents[fd].generation) << 32) | static_cast<std::uint32_t>(fd);
        event.events = events | EPOLLONESHOT;
        if (epoll_ctl(epollFd, EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT)
            epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &event);
    }

    // Under the lock: disarms an armed `fd`. Removed, as a registration
    // changed to no events still reports errors and hang-ups.
    void unwatch(int fd) { epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr); }

    // Under the lock: arms `fd` again after its event, unless libcurl did
    // while handling it or no longer wants anything of it.
    void rearm(int fd) {
        auto known = socketEvents.find(fd);
        if (known == socketEvents.end() || known->second.armed || !known->second.wanted) return;
        known->second.armed = true;
        watch(fd, known->second.wanted);
    }

    // -- libcurl's calls, made under the lock --

    static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*) {
        auto* engine = static_cast<Engine*>(user);
        Watch& known = engine->socketEvents[socket];
        if (what == CURL_POLL_REMOVE) {
            // A closed socket leaves the epoll set by itself.
            if (known.armed) engine->unwatch(socket);
            known.wanted = 0;
            known.armed = false;
            ++known.generation;
            return 0;
        }
        std::uint32_t wanted = 0;
        if (what & CURL_POLL_IN) wanted |= EPOLLIN;
        if (what & CURL_POLL_OUT) wanted |= EPOLLOUT;
        known.wanted = wanted;
        known.armed = true;
        engine->watch(socket, wanted);
        return 0;
    }

    static int onTimer(CURLM*, long milliseconds, void* user) {
        auto* engine = static_cast<Engine*>(user);
        if (milliseconds < 0) engine->curlDeadline.reset();
        else engine->curlDeadline = Clock::now() + std::chrono::milliseconds(milliseconds);
        return 0;
    }

    // Lets libcurl do what is due now, hands out what finished, fails what
    // idled too long, and sets the timer for the next deadline.
    void drive() {
        for (int round = 0; round < 16; ++round) {
            if (curlDeadline && *curlDeadline <= Clock::now()) {
                curlDeadline.reset();
                int stillRunning = 0;
                curl_multi_socket_action(multi, CURL_SOCKET_TIMEOUT, 0, &stillRunning);
            }
            collectFinished();
            // A transfer that started in place of a finished one wants libcurl at once.
            if (!curlDeadline || *curlDeadline > Clock::now()) break;
        }
        expireIdle();
        arm();
    }

    // Sets the timer for the earliest deadline. A timer set for earlier than
    // needed stays (idle deadlines only move later as data arrives): when it
    // fires, the deadlines are looked at again and it is set anew.
    void arm() {
        std::optional<Clock::time_point> next = curlDeadline;
        for (const auto& [easy, transfer] : running) {
            const auto deadline = transfer->lastActivity + transfer->idleLimit;
            if (!next || deadline < *next) next = deadline;
        }
        if (!next || (armedFor && *armedFor <= *next)) return;
        armedFor = next;
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(next->time_since_epoch()).count();
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        // Zero would disarm the timer: a deadline already past fires at once.
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    // -- on the engine threads --

    void run() {
        epoll_event events[32];
        while (true) {
            const int count = epoll_wait(epollFd, events, 32, -1);
            if (count < 0 && errno != EINTR) Runtime::fatalError("the transfer engine cannot wait for its sockets");
            std::vector<Delivery> due;
            bool here = false;
            {
                std::lock_guard lock(mutex);
                if (stopping) return;
                --waiting;
                for (int i = 0; i < std::max(count, 0); ++i) {
                    const int fd = static_cast<int>(events[i].data.u64 & 0xffffffffu);
                    const auto generation = static_cast<std::uint32_t>(events[i].data.u64 >> 32);
                    if (fd == wakeFd) continue;
                    if (fd == timerFd) {
                        std::uint64_t ignored = 0;
                        (void)!::read(fd, &ignored, sizeof ignored);
                        armedFor.reset();
                        epoll_event timer{};
                        timer.events = EPOLLIN | EPOLLONESHOT;
                        timer.data.fd = timerFd;
                        epoll_ctl(epollFd, EPOLL_CTL_MOD, timerFd, &timer);
                        continue;
                    }
                    // Its one event fired: the socket is disarmed until armed again.
                    auto known = socketEvents.find(fd);
                    if (known == socketEvents.end() || known->second.generation != generation) continue;
                    known->second.armed = false;
                    if (!known->second.wanted) continue; // an idle connection's hang-up
                    int mask = 0;
                    if (events[i].events & EPOLLIN) mask |= CURL_CSELECT_IN;
                    if (events[i].events & EPOLLOUT) mask |= CURL_CSELECT_OUT;
                    if (events[i].events & (EPOLLERR | EPOLLHUP)) mask |= CURL_CSELECT_ERR;
                    int stillRunning = 0;
                    curl_multi_socket_action(multi, fd, mask, &stillRunning);
                    rearm(fd);
                }
                drive();
                due.swap(ready);
                if (!due.empty() && waiting == 0 && threads.size() < kMaxThreads) addThread();
                here = !due.empty() && waiting > 0;
                if (here) delivering.push_back(std::this_thread::get_id());
                else ++waiting;
            }
            if (!here) {
                deliverLater(due);
                continue;
            }
            deliverHere(due);
            std::lock_guard lock(mutex);
            delivering.erase(std::find(delivering.begin(), delivering.end(), std::this_thread::get_id()));
            ++waiting;
        }
    }

    void expireIdle() {
        const auto now = Clock::now();
        std::vector<CURL*> expired;
        for (const auto& [easy, transfer] : running)
            if (now - transfer->lastActivity >= transfer->idleLimit) expired.push_back(easy);
        for (CURL* easy : expired)
            fail(easy, makeURLError(URLError::Code::timedOut, running[easy]->task->request.url, "no progress within the timeout"));
    }

    void cancelRunning(std::uint64_t identifier) {
        for (const auto& [easy, transfer] : running)
            if (transfer->task->identifier == identifier) {
                fail(easy, makeURLError(URLError::Code::cancelled, transfer->task->request.url, "cancelled"));
                return;
            }
        for (auto& [host, queue] : waitingByHost)
            for (auto it = queue.begin(); it != queue.end(); ++it)
                if (it->task->identifier == identifier) {
                    auto task = std::move(it->task);
                    queue.erase(it);
                    finish(task, std::nullopt, std::nullopt, std::nullopt,
                           makeURLError(URLError::Code::cancelled, task->request.url, "cancelled"));
                    return;
                }
        cancelledEarly.push_back(identifier);
    }

    void cancelEverything() {
        failWaiting(URLError::Code::cancelled, "cancelled");
        std::vector<CURL*> all;
        for (const auto& [easy, transfer] : running) all.push_back(easy);
        for (CURL* easy : all) fail(easy, makeURLError(URLError::Code::cancelled, running[easy]->task->request.url, "cancelled"));
    }

    void fail(CURL* easy, Error error) {
        auto node = running.extract(easy);
        if (node.empty()) return;
        Transfer& transfer = *node.mapped();
        curl_multi_remove_handle(multi, easy);
        closeFile(transfer, true);
        auto task = transfer.task;
        std::optional<HTTPURLResponse> response;
        if (transfer.headersDone) response = makeResponse(transfer);
        recycle(transfer);
        finish(task, std::nullopt, std::nullopt, std::move(response), std::move(error));
        ended(transfer.host);
    }

    void collectFinished() {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            CURL* easy = message->easy_handle;
            const CURLcode code = message->data.result;
            auto it = running.find(easy);
            if (it == running.end()) continue;
            if (code != CURLE_OK) {
                Transfer& transfer = *it->second;
                if (transfer.tooLarge) {
                    fail(easy, makeURLError(URLError::Code::dataLengthExceedsMaximum, transfer.task->request.url,
                                            "the body is larger than " + std::to_string(transfer.bodyLimit) + " bytes"));
                    continue;
                }
                const bool aborted = transfer.writeFailed;
                std::string detail = transfer.errorText[0] ? transfer.errorText : curl_easy_strerror(code);
                fail(easy, makeURLError(aborted ? URLError::Code::cannotWriteToFile : codeFor(code, transfer.task->download),
                                        transfer.task->request.url, detail));
                continue;
            }
            auto node = running.extract(it);
            Transfer& transfer = *node.mapped();
            curl_multi_remove_handle(multi, easy);
            HTTPURLResponse response = makeResponse(transfer);
            auto task = transfer.task;
            if (task->download) {
                // Closing writes the file's last bytes: when that fails the
                // file is short, and the download has failed.
                closeFile(transfer, false);
                if (transfer.writeFailed) {
                    closeFile(transfer, true);
                    recycle(transfer);
                    finish(task, std::nullopt, std::nullopt, std::move(response),
                           makeURLError(URLError::Code::cannotWriteToFile, task->request.url,
                                        "the last bytes could not be written to " + transfer.filePath.string()));
                    ended(transfer.host);
                    continue;
                }
                auto path = transfer.filePath;
                recycle(transfer);
                finish(task, std::nullopt, path, std::move(response), std::nullopt);
            } else {
                Data data(transfer.body ? transfer.body->take() : std::vector<std::uint8_t>{});
                recycle(transfer);
                finish(task, std::move(data), std::nullopt, std::move(response), std::nullopt);
            }
            ended(transfer.host);
        }
    }

    // Takes the transfer's header fields.
    HTTPURLResponse makeResponse(Transfer& transfer) const {
        char* effective = nullptr;
        curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &effective);
        long status = transfer.status;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        const URL& requested = transfer.task->request.url;
        // Without a redirect the final URL is the one asked for, already parsed.
        std::optional<URL> url;
        if (effective && requested.absoluteString() != effective) url = URL::string(effective);
        return HTTPURLResponse(url ? std::move(*url) : requested, static_cast<int>(status), std::move(transfer.headers));
    }

    void closeFile(Transfer& transfer, bool remove) {
        if (transfer.file) {
            if (std::fclose(transfer.file) != 0) transfer.writeFailed = true;
            transfer.file = nullptr;
        }
        if (remove && !transfer.filePath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(transfer.filePath, ignored);
        }
    }

    void release(Transfer& transfer) {
        if (transfer.headerList) curl_slist_free_all(transfer.headerList);
        transfer.headerList = nullptr;
        if (transfer.file) std::fclose(transfer.file);
        transfer.file = nullptr;
        if (transfer.easy) curl_easy_cleanup(transfer.easy);
        transfer.easy = nullptr;
    }

    // Keeps the easy handle for the next transfer: curl_easy_reset keeps its
    // caches (DNS, TLS sessions), and the multi handle keeps the connections.
    void recycle(Transfer& transfer) {
        if (transfer.headerList) curl_slist_free_all(transfer.headerList);
        transfer.headerList = nullptr;
        if (idleHandles.size() < 16) {
            curl_easy_reset(transfer.easy);
            idleHandles.push_back(transfer.easy);
        } else {
            curl_easy_cleanup(transfer.easy);
        }
        transfer.easy = nullptr;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        transfer->lastActivity = Clock::now();
        if (transfer->file) {
            if (std::fwrite(data, 1, length, transfer->file) != length) {
                transfer->writeFailed = true;
                return 0;
            }
            transfer->written += static_cast<std::int64_t>(length);
            if (transfer->bodyLimit > 0 && transfer->written > transfer->bodyLimit) {
                transfer->tooLarge = true;
                return 0;
            }
            if (transfer->task->progress)
                transfer->task->queue.async([progress = transfer->task->progress, written = transfer->written,
                                             expected = transfer->expected] { progress(written, expected); });
        } else {
            // Counted as it arrives, after decompression: a small compressed
            // answer may expand without bound.
            if (!transfer->body->append(reinterpret_cast<const std::uint8_t*>(data), length)) {
                transfer->tooLarge = true;
                return 0;
            }
        }
        return length;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* transfer = static_cast<Transfer*>(user);
        const std::size_t length = size * count;
        transfer->lastActivity = Clock::now();
        std::string_view line(data, length);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) {
            // A new response (after a redirect or an interim 1xx answer) starts over.
            transfer->headers = HTTPHeaderFields();
            transfer->headersDone = false;
            auto space = line.find(' ');
            transfer->status = space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
        } else if (line.empty()) {
            transfer->headersDone = transfer->status >= 200;
            // Only a download reports progress against the expected length.
            if (transfer->headersDone && transfer->task->download)
                transfer->expected = HTTPURLResponse(transfer->task->request.url, transfer->status, transfer->headers)
                                         .expectedContentLength();
            // A data task makes room for the body the answer announces (its
            // length as it arrives: no content encoding). A redirect's body
            // is not the one that comes.
            const bool redirect = transfer->status >= 300 && transfer->status < 400;
            if (transfer->headersDone && transfer->body && !redirect) {
                const auto encoding = transfer->headers.value("Content-Encoding");
                if (!encoding || caseInsensitiveEqual(*encoding, "identity"))
                    transfer->body->expect(HTTPURLResponse(transfer->task->request.url, transfer->status, transfer->headers)
                                               .expectedContentLength());
            }
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            auto value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            transfer->headers.addValue(std::string(value), line.substr(0, colon));
        }
        return length;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto* transfer = static_cast<Transfer*>(user);
        if (downloaded != transfer->lastDown || uploaded != transfer->lastUp) {
            transfer->lastDown = downloaded;
            transfer->lastUp = uploaded;
            transfer->lastActivity = Clock::now();
        }
        return 0;
    }

    // `file`: a download's, made beforehand; removed when the task fails here.
    void begin(std::shared_ptr<URLSessionTask::State> task, DownloadFile file) {
        const URLRequest& request = task->request;
        const auto fault = [&](URLError::Code code, std::string detail) {
            finish(task, std::nullopt, std::nullopt, std::nullopt, makeURLError(code, request.url, std::move(detail)));
        };
        if (auto early = std::find(cancelledEarly.begin(), cancelledEarly.end(), task->identifier);
            early != cancelledEarly.end()) {
            cancelledEarly.erase(early);
            return fault(URLError::Code::cancelled, "cancelled");
        }
        const auto scheme = request.url.scheme();
        const bool https = scheme && caseInsensitiveEqual(*scheme, "https");
        if (!scheme || !(https || caseInsensitiveEqual(*scheme, "http")) || !request.url.host())
            return fault(URLError::Code::unsupportedURL, "only http and https URLs with a host are loaded");
        if (request.cachePolicy == URLRequestCachePolicy::returnCacheDataDontLoad)
            return fault(URLError::Code::resourceUnavailable, "no cached answer and loading is not allowed");
        std::string host = hostKey(request.url);
        if (activeByHost[host] >= perHostLimit()) {
            waitingByHost[host].push_back({std::move(task), std::move(file)});
            return;
        }
        ++activeByHost[host];
        if (!startTransfer(task, std::move(file), host)) ended(host);
    }

    // "scheme://host:port" of a URL, in lower case, the port spelled out.
    static std::string hostKey(const URL& url) {
        std::string key = url.scheme().value_or("") + "://" + url.host().value_or("");
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool https = key.starts_with("https:");
        return key + ":" + std::to_string(url.port().value_or(https ? 443 : 80));
    }

    std::size_t perHostLimit() const {
        const int limit = configuration.httpMaximumConnectionsPerHost;
        return limit > 0 ? static_cast<std::size_t>(limit) : std::numeric_limits<std::size_t>::max();
    }

    // Under the lock: one of `host`'s transfers ended (or never started):
    // the next that waits for the host starts in its place.
    void ended(const std::string& host) {
        if (auto active = activeByHost.find(host); active != activeByHost.end() && active->second > 0) --active->second;
        if (stopping || invalidated) return failWaiting(URLError::Code::cancelled, "the session was invalidated");
        auto queue = waitingByHost.find(host);
        while (queue != waitingByHost.end() && !queue->second.empty() && activeByHost[host] < perHostLimit()) {
            Waiting next = std::move(queue->second.front());
            queue->second.pop_front();
            ++activeByHost[host];
            const bool started = startTransfer(next.task, std::move(next.file), host);
            if (!started) --activeByHost[host];
        }
        if (queue != waitingByHost.end() && queue->second.empty()) waitingByHost.erase(queue);
    }

    // Under the lock: ends the tasks that wait for a host with `error`.
    void failWaiting(URLError::Code code, const std::string& detail) {
        auto all = std::move(waitingByHost);
        waitingByHost.clear();
        for (auto& [host, queue] : all)
            for (auto& each : queue)
                finish(each.task, std::nullopt, std::nullopt, std::nullopt,
                       makeURLError(code, each.task->request.url, detail));
    }

    // Under the lock: hands `task`'s transfer to libcurl, in `host`'s slot;
    // false when it failed at once (the task is finished).
    bool startTransfer(const std::shared_ptr<URLSessionTask::State>& task, DownloadFile file, const std::string& host) {
        const URLRequest& request = task->request;
        const bool https = caseInsensitiveEqual(request.url.scheme().value_or(""), "https");
        const auto fault = [&](URLError::Code code, std::string detail) {
            finish(task, std::nullopt, std::nullopt, std::nullopt, makeURLError(code, request.url, std::move(detail)));
            return false;
        };
        // A task cancelled before it began was failed by begin(), and one
        // cancelled while it waited left its host's queue then.
        auto transfer = std::make_unique<Transfer>();
        transfer->host = host;
        transfer->task = task;
        transfer->engine = this;
        if (task->download) {
            transfer->bodyLimit = configuration.maximumDownloadSize.value_or(0);
        } else {
            transfer->bodyLimit = configuration.maximumResponseBodySize;
            transfer->body = std::make_unique<ResponseBody>(transfer->bodyLimit);
        }
        if (!idleHandles.empty()) {
            transfer->easy = idleHandles.back();
            idleHandles.pop_back();
        } else {
            transfer->easy = curl_easy_init();
        }
        if (!transfer->easy) return fault(URLError::Code::unknown, "no transfer handle");
        CURL* easy = transfer->easy;

        if (task->download) {
            if (!file.file()) {
                idleHandles.push_back(easy);
                return fault(URLError::Code::cannotCreateFile, file.path().string());
            }
            transfer->filePath = file.path();
            transfer->file = file.release();
        }

        curl_easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are followed, never from https down to http.
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        // The system's authorities are read once and kept between connections.
        if (bundleOnly) curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        curl_easy_setopt(easy, CURLOPT_CA_CACHE_TIMEOUT, kCAStoreLifetimeSeconds);
        transfer->extra = TrustStores::shared().extraAuthorities(task->trustedCAFile);
        if (transfer->extra) {
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &Engine::sslContext);
            curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, transfer.get());
            // Named as the CA file, the extra file keeps connections and TLS
            // sessions made under its trust apart from those of other tasks:
            // libcurl reuses and resumes only those of the same file.
            if (bundleOnly) curl_easy_setopt(easy, CURLOPT_CAINFO, task->trustedCAFile->c_str());
        }
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Engine::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer.get());

        const double idle = request.timeoutInterval > 0 ? request.timeoutInterval : 60.0;
        transfer->idleLimit = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(idle));
        transfer->lastActivity = Clock::now();
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::max(1.0, idle * 1000)));
        if (configuration.timeoutIntervalForResource > 0)
            curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(std::min(configuration.timeoutIntervalForResource * 1000, 2e9)));

        const std::string& method = request.httpMethod;
        if (method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (method == "GET" && !request.httpBody) {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        }
        if (request.httpBody) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.httpBody->count()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.httpBody->isEmpty() ? "" : reinterpret_cast<const char*>(request.httpBody->data()));
        }

        HTTPHeaderFields headers = request.allHTTPHeaderFields;
        for (const auto& [name, value] : configuration.httpAdditionalHeaders.fields())
            if (!headers.value(name)) headers.setValue(value, name);
        curl_slist* list = curl_slist_append(nullptr, "Expect:");
        for (const auto& [name, value] : headers.fields()) {
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            list = curl_slist_append(list, line.c_str());
        }
        transfer->headerList = list;
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

        {
            std::lock_guard lock(task->mutex);
            task->state = URLSessionTaskState::running;
        }
        curl_multi_add_handle(multi, easy);
        running.emplace(easy, std::move(transfer));
        return true;
    }
};

std::shared_ptr<URLSession::Engine> startCurlEngine(URLSessionConfiguration configuration) {
    auto engine = std::make_shared<URLSession::Engine>(std::move(configuration));
    engine->start();
    return engine;
}

void stopCurlEngine(URLSession::Engine& engine) { engine.stop(); }
std::uint64_t nextTaskIdentifier(URLSession::Engine& engine) { return engine.nextIdentifier++; }
void submitTask(URLSession::Engine& engine, std::shared_ptr<URLSessionTask::State> task) { engine.submit(std::move(task)); }
void cancelTask(URLSession::Engine& engine, std::uint64_t identifier) { engine.cancel(identifier); }
void invalidateCurlEngine(URLSession::Engine& engine) { engine.invalidate(); }

} // namespace Foundation
