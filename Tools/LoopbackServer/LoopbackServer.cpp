#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace LoopbackServer {
namespace {

// Setup errors end the process instead of being returned, so the code after each check can rely on
// it and start() never hands back a half-made server.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "LoopbackServer: %s\n", what.c_str());
    std::abort();
}

bool isAddress(const std::string& name) {
    unsigned char buffer[16];
    return inet_pton(AF_INET, name.c_str(), buffer) == 1 || inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

EVP_PKEY* newKey() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!key) fail("key generation failed");
    return key;
}

// Values such as "hash" and "keyid" are computed from the two certificates in the context, so the
// subject's public key and the issuer's own key identifier must be in place before the call.
// X509_add_ext stores a copy, which is why the extension is freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (!extension || X509_add_ext(certificate, extension, -1) != 1) fail("extension " + value);
    X509_EXTENSION_free(extension);
}

// A null `issuer` makes a self-signed authority, and `issuerKey` must then be the certificate's
// own key. Otherwise the result is a server certificate for `hostNames`. The caller owns what is
// returned.
X509* newCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                     const std::vector<std::string>& hostNames) {
    X509* certificate = X509_new();
    // The version field counts from zero: 2 means X.509 version 3, the first that allows
    // extensions.
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear (0xff becomes 0x7f) the DER form needs no leading zero byte, and the
    // serial number stays within 16 bytes.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    // Valid from an hour ago, which tolerates a small clock difference, until 48 hours ahead.
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 2 * 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    // A self-signed certificate is its own signer, so its subject name has to be filled in before
    // it is copied as the issuer name.
    X509* signer = issuer ? issuer : certificate;
    X509_set_issuer_name(certificate, X509_get_subject_name(signer));
    addExtension(certificate, signer, NID_subject_key_identifier, "hash");
    if (!issuer) {
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(certificate, signer, NID_authority_key_identifier, "keyid:always");
        addExtension(certificate, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate, signer, NID_key_usage, "critical,digitalSignature");
        addExtension(certificate, signer, NID_ext_key_usage, "serverAuth");
        std::string alternatives;
        for (const auto& host : hostNames) {
            if (!alternatives.empty()) alternatives.push_back(',');
            alternatives.append(isAddress(host) ? "IP:" : "DNS:");
            alternatives.append(host);
        }
        addExtension(certificate, signer, NID_subject_alt_name, alternatives);
    }
    // Signing comes last, since the signature covers all the fields and extensions set above.
    if (X509_sign(certificate, issuerKey, EVP_sha256()) == 0) fail("signing failed");
    return certificate;
}

// The header under which a kept body's encoding travels past the HTTP
// library, which would otherwise inflate the body before handing it over.
constexpr const char* keptEncodingHeader = "X-Loopback-Content-Encoding";

// The connections the server has accepted, from the start of their TLS
// handshake until the HTTP library frees their TLS state, which it does before
// it closes the descriptor: a descriptor held here is still that connection's.
struct Connections {
    // Guards both fields below. It is never held together with Impl's mutex, so the two locks have
    // no order to respect.
    std::mutex mutex;
    std::map<const SSL*, int> open;
    // Once set, a connection is shut down as its handshake starts (one accepted
    // while the server stops, or still queued for a worker).
    bool closing = false;

    // Shuts down every connection, now and from now on, so that the peer sees
    // it end and its worker lets it go.
    void shutDownAll() {
        // Held through the whole loop: a connection being freed waits in forgetConnection(), so
        // its descriptor cannot be closed and reused for something else before it is shut down
        // here.
        std::lock_guard lock(mutex);
        closing = true;
        // The descriptor is shut down, not closed, because it still belongs to the HTTP library; a
        // worker blocked reading from it wakes up.
        for (const auto& [ssl, fd] : open) ::shutdown(fd, SHUT_RDWR);
    }
};

// OpenSSL calls this for each connection freed in the process once the slot exists, client
// connections included. Those that were never recorded carry a null pointer and are skipped.
void forgetConnection(void* parent, void* connections, CRYPTO_EX_DATA*, int, long, void*) {
    if (!connections) return;
    auto& record = *static_cast<Connections*>(connections);
    std::lock_guard lock(record.mutex);
    record.open.erase(static_cast<const SSL*>(parent));
}

// Where the TLS objects of the server keep their Connections: on the context,
// and on each connection it tracks (whose release drops it from the record).
int contextSlot() {
    // Slot numbers are shared by the whole process, so each is registered once, on first use, and
    // serves all servers; the function-local static makes that safe across threads.
    static const int slot = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return slot;
}

int connectionSlot() {
    static const int slot = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, forgetConnection);
    return slot;
}

void noteConnection(const SSL* ssl, int where, int) {
    // The callback reports many handshake events, and a start can be reported more than once for a
    // connection. A filled slot means that it is already on record.
    if (!(where & SSL_CB_HANDSHAKE_START) || SSL_get_ex_data(ssl, connectionSlot())) return;
    auto* record = static_cast<Connections*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextSlot()));
    const int fd = SSL_get_fd(ssl);
    if (!record || fd < 0) return;
    std::lock_guard lock(record->mutex);
    // Checked under the same lock that shutDownAll() takes, so a new connection is either in the
    // map when the loop runs or sees `closing` here; none slips between the two.
    if (record->closing) {
        ::shutdown(fd, SHUT_RDWR);
        return;
    }
    record->open.emplace(ssl, fd);
    // The slot marks the connection as recorded and also gives forgetConnection() the record to
    // erase it from.
    SSL_set_ex_data(const_cast<SSL*>(ssl), connectionSlot(), record);
}

// The HTTP library's TLS server with its listening socket in reach.
class TLSServer : public httplib::SSLServer {
public:
    using SSLServer::SSLServer;
    int listeningSocket() const { return svr_sock_; }
};

std::string lowercase(std::string text) {
    // std::tolower is undefined for negative values, which a plain char above 127 can have, hence
    // the cast to unsigned char first.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

std::string Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (lowercase(key) == lowercase(name)) return value;
    return "";
}

struct Server::Impl {
    std::filesystem::path folder;
    std::filesystem::path caPath;
    X509* caCertificate = nullptr;
    EVP_PKEY* caKey = nullptr;
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    // Declared before `server` and so destroyed after it: the TLS context points at this record.
    Connections connections;
    std::unique_ptr<TLSServer> server;
    std::thread thread;
    int port = 0;

    // Guards `stopping`, `routes` and `received`. `recordRequests` is set before the listening
    // thread starts and stays unchanged, so workers may read it freely.
    mutable std::mutex mutex;
    std::condition_variable stopSignal;
    bool stopping = false;
    bool recordRequests = true;
    std::map<std::pair<std::string, std::string>, Handler> routes;
    std::vector<Request> received;

    ~Impl() {
        // Has to come first: after it the listening thread has been joined, and the certificates,
        // keys and folder can go.
        stop();
        // The server's TLS context still exists at this point but holds references of its own;
        // these calls give up only this struct's share.
        X509_free(caCertificate);
        X509_free(certificate);
        EVP_PKEY_free(caKey);
        EVP_PKEY_free(key);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    void stop() {
        {
            std::lock_guard lock(mutex);
            // Set under the lock that a delayed answer waits with, so the waiter either sees the
            // flag before it sleeps or gets the notification.
            stopping = true;
        }
        stopSignal.notify_all();
        if (server) server->stop();
        // Workers wait on idle kept-alive connections until the clients speak
        // or the keep-alive time runs out; ending the connections lets them go.
        connections.shutDownAll();
        // A second stop(), such as the destructor's after an explicit one, finds nothing left to
        // join.
        if (thread.joinable()) thread.join();
    }

    void handle(const httplib::Request& in, httplib::Response& out) {
        Request request;
        request.method = in.method;
        request.path = in.path;
        // The path arrives without its query, so that is cut from the raw target: "/a?x=1&y=2"
        // gives "x=1&y=2", and a target without "?" leaves it empty.
        if (auto mark = in.target.find('?'); mark != std::string::npos) request.query = in.target.substr(mark + 1);
        // Undoes the renaming done by the pre-routing handler, so that handlers see the header
        // under the name the client used.
        for (const auto& [name, value] : in.headers)
            request.headers.emplace_back(name == keptEncodingHeader ? "Content-Encoding" : name, value);
        request.body = in.body;
        request.remotePort = in.remote_port;
        Handler handler;
        {
            std::lock_guard lock(mutex);
            // Recorded before any answer is made, so requests that end in a 404, a delay or a
            // dropped connection are on record too.
            if (recordRequests) received.push_back(request);
            // A HEAD request is answered by the GET route for its path, while the recorded request
            // keeps the method "HEAD".
            const std::string method = in.method == "HEAD" ? "GET" : in.method;
            // The handler is copied out and runs without the lock. It may therefore call route()
            // or requests() itself, and a slow one does not hold up other workers.
            if (auto it = routes.find({method, in.path}); it != routes.end()) handler = it->second;
        }
        Response response;
        if (handler) response = handler(request);
        else response.status = 404;
        if (response.delay.count() > 0) {
            std::unique_lock lock(mutex);
            // The condition is tested before sleeping as well, so a stop that came while the
            // handler ran skips the delay altogether.
            stopSignal.wait_for(lock, response.delay, [this] { return stopping; });
        }
        if (response.dropConnection) {
            ::shutdown(SSL_get_fd(in.ssl), SHUT_RDWR);
            return;
        }
        out.status = response.status;
        for (const auto& [name, value] : response.headers) out.set_header(name, value);
        if (response.truncateAfter) {
            const std::size_t sent = std::min(*response.truncateAfter, response.body.size());
            // The full size is announced, yet with a body of 100 bytes and a limit of 10 only 10
            // are written. The lambda owns a copy of the body because the library calls it after
            // handle() has returned.
            out.set_content_provider(response.body.size(), response.contentType.c_str(),
                                     [body = response.body, sent](std::size_t, std::size_t, httplib::DataSink& sink) {
                                         if (sent > 0) sink.write(body.data(), sent);
                                         return false; // ends the connection with the body incomplete
                                     });
        } else if (!response.body.empty() || response.status != 204) {
            out.set_content(response.body, response.contentType.c_str());
        }
    }
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here, where Impl is a complete type, because destroying the unique_ptr needs its
// destructor.
Server::~Server() = default;

std::unique_ptr<Server> Server::start(Options options) {
    auto impl = std::make_unique<Impl>();
    std::string pattern = (std::filesystem::temp_directory_path() / "zave-loopback-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the X's, so `pattern` holds the
    // final path afterwards.
    if (!mkdtemp(pattern.data())) fail("no temporary folder");
    impl->folder = pattern;

    impl->caKey = newKey();
    impl->caCertificate = newCertificate("Zave Loopback Test Authority", impl->caKey, nullptr, impl->caKey, {});
    impl->key = newKey();
    impl->certificate = newCertificate("Zave Loopback Server", impl->key, impl->caCertificate, impl->caKey, options.hostNames);

    impl->caPath = impl->folder / "ca.pem";
    std::FILE* file = std::fopen(impl->caPath.c_str(), "w");
    if (!file || PEM_write_X509(file, impl->caCertificate) != 1) fail("cannot write the CA file");
    // Closing flushes the PEM text, so clients can load the file as soon as start() returns.
    std::fclose(file);

    impl->recordRequests = options.recordRequests;
    impl->server = std::make_unique<TLSServer>(impl->certificate, impl->key);
    if (!impl->server->is_valid()) fail("the TLS server could not be set up");
    SSL_CTX* context = impl->server->ssl_context();
    // Both settings must be in place before the first connection is accepted. The pointer stays
    // valid when the unique_ptr moves into the Server, as Impl itself stays where it is on the
    // heap.
    SSL_CTX_set_ex_data(context, contextSlot(), &impl->connections);
    SSL_CTX_set_info_callback(context, noteConnection);
    impl->server->set_keep_alive_max_count(1000000);
    impl->server->set_keep_alive_timeout(options.keepAliveTimeout.count());
    impl->server->set_tcp_nodelay(true);
    // Answers go out uncompressed: the library would otherwise compress every
    // answer the client accepts compressed (brotli costs about half a millisecond
    // per answer), which no test wants and which would dominate timings.
    if (options.workerThreads > 0)
        impl->server->new_task_queue = [threads = options.workerThreads] {
            return new httplib::ThreadPool(static_cast<std::size_t>(threads));
        };
    // The pre-routing handler runs before the body is read, so moving the
    // encoding header aside keeps the body as it was sent.
    impl->server->set_pre_routing_handler([keep = options.keepBodiesAsSent](const httplib::Request& request,
                                                                            httplib::Response&) {
        auto& headers = const_cast<httplib::Request&>(request).headers;
        headers.erase("Accept-Encoding");
        if (keep)
            if (auto it = headers.find("Content-Encoding"); it != headers.end()) {
                // Copied first, because erasing the entry ends the life of the string that `it`
                // refers to.
                std::string value = it->second;
                headers.erase(it);
                headers.emplace(keptEncodingHeader, value);
            }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    Impl* raw = impl.get();
    auto handler = [raw](const httplib::Request& in, httplib::Response& out) { raw->handle(in, out); };
    // The pattern matches any path, so the choice of route is left to the map in handle(), which
    // can change while the server runs.
    impl->server->Get(".*", handler);
    impl->server->Post(".*", handler);
    impl->server->Put(".*", handler);
    impl->server->Patch(".*", handler);
    impl->server->Delete(".*", handler);
    impl->server->Options(".*", handler);

    // Without the library's shared-port option, a port another listener holds is refused.
    impl->server->set_socket_options([](socket_t socket) {
        int yes = 1;
        // Lets a fixed port be bound again while old connections to it still linger in TIME_WAIT.
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // With port 0 the first bind is skipped; with a port that is taken it fails. Both cases end in
    // the second bind, which returns the port the system picked.
    impl->port = options.port > 0 && impl->server->bind_to_port("127.0.0.1", options.port)
                     ? options.port
                     : impl->server->bind_to_any_port("127.0.0.1");
    if (impl->port <= 0) fail("cannot bind 127.0.0.1");
    // The HTTP library listens with a backlog of five, which drops the
    // connections of a burst of clients (they come back only after SYN
    // retransmissions, a second or more later); listening again raises it.
    ::listen(impl->server->listeningSocket(), SOMAXCONN);
    // Starts only once the port is bound, so port() and baseURL() are already settled. The loop
    // below then waits until the library reports that it is running.
    impl->thread = std::thread([raw] { raw->server->listen_after_bind(); });
    while (!impl->server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<Server>(new Server(std::move(impl)));
}

int Server::port() const { return impl_->port; }
std::string Server::baseURL() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
const std::filesystem::path& Server::caFile() const { return impl_->caPath; }

// Takes effect at once, also on a running server, and replaces an earlier handler for the same
// pair. HEAD is looked up as GET, so register such answers under "GET".
void Server::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes[{method, path}] = std::move(handler);
}

// Hands out a copy made under the lock, so the caller can walk through it while workers go on
// adding requests.
std::vector<Request> Server::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received;
}

std::size_t Server::requestCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received.size();
}

void Server::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->received.clear();
}

void Server::trustInThisProcess() const { setenv("ZAVE_EXTRA_CA_FILE", impl_->caPath.c_str(), 1); }

void Server::stop() { impl_->stop(); }

int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port, which getsockname then reads back. The socket never
    // listens, so the port refuses connections.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("cannot find a free port");
    ::close(fd);
    return ntohs(address.sin_port);
}

std::string gzippedZeros(std::size_t size) {
    z_stream stream{};
    // A window of 15 bits is zlib's largest, and adding 16 selects the gzip wrapper instead of the
    // zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        fail("zlib cannot compress");
    const std::string chunk(1 << 20, '\0');
    std::string out;
    char buffer[1 << 16];
    std::size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const std::size_t take = std::min(left, chunk.size());
        left -= take;
        // The last piece carries Z_FINISH. A size of 2.5 MiB goes in as 1 MiB, 1 MiB and 0.5 MiB,
        // and a size of 0 makes one finishing round with no input, which gives a valid empty gzip
        // stream.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.data()));
        stream.avail_in = static_cast<uInt>(take);
        // A completely filled buffer means deflate may hold more output, so it is called again
        // until some room is left over.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&stream);
    return out;
}

Response gzipped(std::string body, std::string contentType) {
    // Nothing is compressed here: `body` must already be gzip data, such as the result of
    // gzippedZeros().
    Response response(200, std::move(body), std::move(contentType));
    response.headers.emplace_back("Content-Encoding", "gzip");
    return response;
}

} // namespace LoopbackServer
