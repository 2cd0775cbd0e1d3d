/*
 * Checks which connections the loopback server ends and which it leaves alone. The client is a
 * bare TLS socket that writes its own GET requests, so a test can see the end of a connection
 * directly instead of having a library reconnect behind its back. Each test starts its own
 * servers, proves with a first answer that a connection works, then stops a server or asks for the
 * dropping route and looks at all the connections again.
 */
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <gtest/gtest.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

using LoopbackServer::Options;
using LoopbackServer::Response;
using LoopbackServer::Server;

// A TLS connection to a server, trusting its authority, that asks with GET.
class Connection {
public:
    // A refused connection returns early with `ssl_` null and `connected_` false; get() then
    // yields nothing, and the destructor frees only what exists.
    explicit Connection(const Server& server) {
        context_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(context_, server.caFile().c_str(), nullptr);
        SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(server.port()));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, fd_);
        // Checking the peer covers only the chain of signatures. This also requires the address in
        // the certificate, and must be set before the handshake.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
        connected_ = SSL_connect(ssl_) == 1;
    }
    ~Connection() {
        // SSL_free leaves a descriptor given through SSL_set_fd open, so the socket is closed
        // separately.
        if (ssl_) SSL_free(ssl_);
        if (fd_ >= 0) ::close(fd_);
        SSL_CTX_free(context_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return connected_; }

    // The body of the answer to a GET of `path` on this connection, or nothing
    // when the connection ends before the whole answer came.
    std::optional<std::string> get(const std::string& path) {
        const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (!connected_ || SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0) return std::nullopt;
        std::string received;
        for (;;) {
            if (const auto head = received.find("\r\n\r\n"); head != std::string::npos) {
                const auto field = received.find("Content-Length: ");
                // A match beyond `head` would be text in the body, not a header.
                if (field == std::string::npos || field > head) return std::nullopt;
                // The 16 skips "Content-Length: ". With the blank line found at 80 and a length of
                // 4, the answer is complete at 88 bytes; until then the loop reads on.
                const std::size_t length = std::stoul(received.substr(field + 16));
                if (received.size() >= head + 4 + length) return received.substr(head + 4, length);
            }
            char buffer[4096];
            const int count = SSL_read(ssl_, buffer, sizeof buffer);
            if (count <= 0) return std::nullopt;
            received.append(buffer, static_cast<std::size_t>(count));
        }
    }

    // Whether the next read finds the connection ended rather than data.
    bool ended() {
        char byte;
        // Blocks until something happens, and a byte that does arrive is consumed, so call it only
        // when no further answer is expected.
        return SSL_read(ssl_, &byte, 1) <= 0;
    }

private:
    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

// Servers that would hold an idle kept-alive connection far longer than the
// test may run: a stop that leaves one open hangs until CTest ends the test.
std::unique_ptr<Server> answeringServer() {
    Options options;
    options.keepAliveTimeout = std::chrono::hours(1);
    auto server = Server::start(options);
    server->route("GET", "/ping", [](const LoopbackServer::Request&) { return Response(200, "pong", "text/plain"); });
    server->route("GET", "/drop", [](const LoopbackServer::Request&) {
        Response response;
        response.dropConnection = true;
        return response;
    });
    return server;
}

TEST(LoopbackServerConnections, StopEndsTheIdleKeptAliveConnectionsOfThatServerOnly) {
    auto first = answeringServer();
    auto second = answeringServer();
    Connection toFirst(*first);
    Connection alsoToFirst(*first);
    Connection toSecond(*second);
    // These answers also make sure that the handshakes are done and that the connections now sit
    // idle, the state the stop has to deal with.
    ASSERT_EQ(toFirst.get("/ping"), "pong");
    ASSERT_EQ(alsoToFirst.get("/ping"), "pong");
    ASSERT_EQ(toSecond.get("/ping"), "pong");

    first->stop();

    EXPECT_TRUE(toFirst.ended());
    EXPECT_TRUE(alsoToFirst.ended());
    // Both servers share the process-wide TLS slots but keep separate records, so the second must
    // still answer on its old connection.
    EXPECT_EQ(toSecond.get("/ping"), "pong");
    second->stop();
    EXPECT_TRUE(toSecond.ended());
}

TEST(LoopbackServerConnections, ADroppedAnswerEndsItsOwnConnectionWithoutAnAnswer) {
    auto server = answeringServer();
    Connection dropped(*server);
    Connection kept(*server);
    ASSERT_EQ(kept.get("/ping"), "pong");

    EXPECT_EQ(dropped.get("/drop"), std::nullopt);
    EXPECT_TRUE(dropped.ended());
    EXPECT_EQ(kept.get("/ping"), "pong");
    // A fresh connection shows that the server still accepts clients after the drop.
    EXPECT_EQ(Connection(*server).get("/ping"), "pong");
}

} // namespace
