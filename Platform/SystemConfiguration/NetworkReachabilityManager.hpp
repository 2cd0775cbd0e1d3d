#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/SystemConfiguration/SCNetworkReachability.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace SystemConfiguration {

struct NetworkReachabilityStatus {
    enum class Kind { unknown, notReachable, reachable };
    enum class ConnectionType { ethernetOrWiFi, cellular };

    Kind kind = Kind::unknown;
    ConnectionType connectionType = ConnectionType::ethernetOrWiFi; // when reachable

    static NetworkReachabilityStatus unknown() { return {}; }
    static NetworkReachabilityStatus notReachable() { return {Kind::notReachable}; }
    static NetworkReachabilityStatus reachable(ConnectionType type) { return {Kind::reachable, type}; }
    // From the flags: reachable (cellular with isWWAN) or not.
    static NetworkReachabilityStatus fromFlags(SCNetworkReachabilityFlags flags);

    friend bool operator==(const NetworkReachabilityStatus& a, const NetworkReachabilityStatus& b) {
        return a.kind == b.kind && (a.kind != Kind::reachable || a.connectionType == b.connectionType);
    }
};

// Reachability as the HTTP client offers it: a status, and a listener called
// on a queue with the current status when listening starts and after each
// change.
class NetworkReachabilityManager {
public:
    // For the network in general, or for a host; none when the host is empty.
    static std::shared_ptr<NetworkReachabilityManager> make(std::optional<std::string> host = std::nullopt,
                                                            InterfaceSource source = currentNetworkState);

    NetworkReachabilityStatus status() const;
    bool isReachable() const { return status().kind == NetworkReachabilityStatus::Kind::reachable; }
    bool isReachableOnEthernetOrWiFi() const;
    bool isReachableOnCellular() const;

    // Always true: the watch can be set up on this system.
    bool startListening(Dispatch::DispatchQueue queue, std::function<void(NetworkReachabilityStatus)> listener);
    void stopListening();

    // Driver: read the network now (see SCNetworkReachability::checkForChanges).
    void checkForChanges() { reachability_->checkForChanges(); }

    explicit NetworkReachabilityManager(std::shared_ptr<SCNetworkReachability> reachability)
        : reachability_(std::move(reachability)) {}
    ~NetworkReachabilityManager();

private:
    std::shared_ptr<SCNetworkReachability> reachability_;
};

} // namespace SystemConfiguration
