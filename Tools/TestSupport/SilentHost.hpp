#pragma once

// A loopback port for hosts that misbehave below HTTP. Bound but not
// listening, a connection to it is refused at once. After listen(), the
// kernel completes connections into the backlog and nobody ever reads or
// answers them: a host that hangs. close() resets whatever is queued.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace TestSupport {

class SilentHost {
public:
    SilentHost() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (socket_ < 0) return;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            close();
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentHost() { close(); }
    SilentHost(const SilentHost&) = delete;
    SilentHost& operator=(const SilentHost&) = delete;

    // Whether the port was had.
    bool valid() const { return port_ != 0; }
    // "https://127.0.0.1:<port>".
    std::string origin() const { return "https://127.0.0.1:" + std::to_string(port_); }
    // From now on connections are taken and never answered.
    bool hang() { return socket_ >= 0 && ::listen(socket_, 64) == 0; }
    void close() {
        if (socket_ >= 0) ::close(socket_);
        socket_ = -1;
    }

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace TestSupport
