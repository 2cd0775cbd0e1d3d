#pragma once

#include <functional>
#include <string>
#include <vector>

namespace SystemConfiguration {

// One network interface of the machine.
struct NetworkInterface {
    std::string name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool hasIPv4Address = false;
    bool hasIPv6Address = false;

    friend bool operator==(const NetworkInterface&, const NetworkInterface&) = default;
};

// The machine's interfaces and the interfaces that carry a default route
// (IPv4 or IPv6), each named once.
struct NetworkState {
    std::vector<NetworkInterface> interfaces;
    std::vector<std::string> defaultRouteInterfaces;

    friend bool operator==(const NetworkState&, const NetworkState&) = default;
};

// Where reachability reads the network from; tests inject their own.
using InterfaceSource = std::function<NetworkState()>;

// The machine's network now: interfaces from getifaddrs, default routes from
// /proc/net/route and /proc/net/ipv6_route (routes that are up and not
// rejecting).
NetworkState currentNetworkState();

// Whether an interface name is that of a mobile-data modem (wwan*, rmnet*, ccmni*).
bool isCellularInterfaceName(const std::string& name);

} // namespace SystemConfiguration
