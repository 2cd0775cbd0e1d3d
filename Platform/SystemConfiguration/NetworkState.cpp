/*
 * Takes a snapshot of the machine's network from Linux: interfaces with their flags and address
 * families from getifaddrs, then the default routes from two text tables under /proc/net. Both
 * table readers add to one list through a helper that skips names already in it. A source that
 * cannot be opened adds nothing, so the snapshot can be partly or wholly empty. Mobile-data
 * interfaces are told apart by the start of their names alone.
 */
#include "Platform/SystemConfiguration/NetworkState.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace SystemConfiguration {
namespace {

constexpr unsigned routeUp = 0x0001;     // RTF_UP
constexpr unsigned routeReject = 0x0200; // RTF_REJECT

// An interface can carry default routes of both families, or several of one; it keeps the place of
// the first.
void addDefaultRoute(NetworkState& state, const std::string& interface) {
    if (std::find(state.defaultRouteInterfaces.begin(), state.defaultRouteInterfaces.end(), interface) ==
        state.defaultRouteInterfaces.end())
        state.defaultRouteInterfaces.push_back(interface);
}

// Iface Destination Gateway Flags RefCnt Use Metric Mask ...; values in hexadecimal.
void readIPv4Routes(NetworkState& state) {
    std::ifstream file("/proc/net/route");
    std::string line;
    std::getline(file, line); // header
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> interface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        unsigned bits = std::stoul(flags, nullptr, 16);
        // The mask must be zero as well as the destination, or the route is not a default one.
        // Flags 0003 pass, while 0201 has the up bit but also the reject bit.
        if (destination == "00000000" && mask == "00000000" && (bits & routeUp) && !(bits & routeReject))
            addDefaultRoute(state, interface);
    }
}

// Destination PrefixLength Source SourcePrefixLength NextHop Metric RefCnt Use Flags Iface.
void readIPv6Routes(NetworkState& state) {
    std::ifstream file("/proc/net/ipv6_route");
    std::string line;
    // This table has no header line, so reading starts with the first line.
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCount, use, flags, interface;
        if (!(fields >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >>
              flags >> interface))
            continue;
        unsigned bits = std::stoul(flags, nullptr, 16);
        if (destination == std::string(32, '0') && prefix == "00" && (bits & routeUp) && !(bits & routeReject))
            addDefaultRoute(state, interface);
    }
}

} // namespace

NetworkState currentNetworkState() {
    NetworkState state;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
            std::string name = entry->ifa_name;
            // getifaddrs gives an entry per address, so one interface can come up several times.
            // Entries of the same name are merged: the address marks are only ever set, so a later
            // entry of another family does not clear them.
            auto it = std::find_if(state.interfaces.begin(), state.interfaces.end(),
                                   [&](const NetworkInterface& i) { return i.name == name; });
            if (it == state.interfaces.end()) it = state.interfaces.insert(state.interfaces.end(), {name});
            it->up = (entry->ifa_flags & IFF_UP) != 0;
            it->running = (entry->ifa_flags & IFF_RUNNING) != 0;
            it->loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            // An entry may have no address, hence the null test; the interface is listed all the
            // same.
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET) it->hasIPv4Address = true;
            if (entry->ifa_addr && entry->ifa_addr->sa_family == AF_INET6) it->hasIPv6Address = true;
        }
        freeifaddrs(list);
    }
    readIPv4Routes(state);
    readIPv6Routes(state);
    return state;
}

bool isCellularInterfaceName(const std::string& name) {
    for (const char* prefix : {"wwan", "rmnet", "ccmni"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

} // namespace SystemConfiguration
