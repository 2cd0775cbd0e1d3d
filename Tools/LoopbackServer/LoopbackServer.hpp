#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// An HTTPS server on 127.0.0.1 for tests and benchmarks. At start it makes a
// certificate authority and a server certificate signed by it, and writes the
// authority's certificate to a PEM file that clients trust through the
// extra-CA setting; verification stays on. Answers are never compressed, and
// the recorded requests lack their "Accept-Encoding" header.
namespace LoopbackServer {

struct Request {
    std::string method;
    std::string path;   // without the query
    std::string query;  // as sent, without "?"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The client's port: requests over one kept-alive connection share it.
    int remotePort = 0;

    // The first value of a header (names without regard to case), or "".
    std::string header(const std::string& name) const;
};

struct Response {
    Response(int status = 200, std::string body = {}, std::string contentType = "application/json")
        : status(status), body(std::move(body)), contentType(std::move(contentType)) {}
    // This answer, sent after `wait`.
    Response delayed(std::chrono::milliseconds wait) const {
        Response copy = *this;
        copy.delay = wait;
        return copy;
    }

    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    // Time to wait before answering (cut short when the server stops).
    std::chrono::milliseconds delay{0};
    // Close the connection without answering at all.
    bool dropConnection = false;
    // Announce the whole body but send only its first bytes, then close the
    // connection (a transfer cut short).
    std::optional<std::size_t> truncateAfter;
};

using Handler = std::function<Response(const Request&)>;

struct Options {
    // Names the server certificate is valid for (IP addresses or DNS names).
    std::vector<std::string> hostNames = {"127.0.0.1", "localhost"};
    // Request bodies as they came over the wire: a body sent with
    // "Content-Encoding" is handed over still encoded (by default it is inflated).
    bool keepBodiesAsSent = false;
    // Connections served at the same time (a kept-alive connection holds its
    // worker); 0 keeps the HTTP library's default.
    int workerThreads = 0;
    // Whether requests() keeps every request (servers that run for long keep
    // their own, bounded record instead).
    bool recordRequests = true;
    // The port to listen on; 0, or a port that cannot be had, takes a free one
    // (port() tells which).
    int port = 0;
    // How long a kept-alive connection may stay idle before the server ends it
    // (stop() ends every connection at once).
    std::chrono::seconds keepAliveTimeout{30};
};

class Server {
public:
    // Starts listening on a free port of 127.0.0.1.
    static std::unique_ptr<Server> start(Options options = {});
    ~Server();

    int port() const;
    // "https://127.0.0.1:<port>"
    std::string baseURL() const;
    // The PEM file of the authority that signed the server's certificate.
    const std::filesystem::path& caFile() const;

    // Answers requests with this method and exact path; anything else is 404.
    void route(const std::string& method, const std::string& path, Handler handler);
    // Every request received so far, in order of arrival.
    std::vector<Request> requests() const;
    std::size_t requestCount() const;
    void clearRequests();

    // Points the extra-CA setting of this process (the environment) at caFile().
    void trustInThisProcess() const;

    void stop();

    struct Impl;

private:
    explicit Server(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// A port on 127.0.0.1 where nothing listens (bound and released at once).
int closedPort();

// `size` zero bytes in the gzip format (about a thousandth of the size),
// compressed a megabyte at a time: a small answer that expands a lot.
std::string gzippedZeros(std::size_t size);
// A 200 answer of `body`, sent as it stands with "Content-Encoding: gzip".
Response gzipped(std::string body, std::string contentType = "application/octet-stream");

} // namespace LoopbackServer
