/*
 * Turns raw reachability flags into a status and hands it to a listener. Queries read the flags
 * anew through the reachability object, and a listener gets changes through a callback set on that
 * same object. The manager itself stores no status.
 */
#include "Platform/SystemConfiguration/NetworkReachabilityManager.hpp"

namespace SystemConfiguration {

NetworkReachabilityStatus NetworkReachabilityStatus::fromFlags(SCNetworkReachabilityFlags flags) {
    // A connection that must first be set up counts as not reachable: flags 2 give Ethernet or
    // Wi-Fi, while 2 + 4 = 6 give not reachable.
    if (!flags.contains(SCNetworkReachabilityFlags::reachable) ||
        flags.contains(SCNetworkReachabilityFlags::connectionRequired))
        return notReachable();
    return reachable(flags.contains(SCNetworkReachabilityFlags::isWWAN) ? ConnectionType::cellular
                                                                        : ConnectionType::ethernetOrWiFi);
}

std::shared_ptr<NetworkReachabilityManager> NetworkReachabilityManager::make(std::optional<std::string> host,
                                                                             InterfaceSource source) {
    auto reachability = host ? SCNetworkReachability::createWithName(*host, std::move(source))
                             : SCNetworkReachability::create(std::move(source));
    if (!reachability) return nullptr;
    return std::make_shared<NetworkReachabilityManager>(std::move(reachability));
}

// The reachability object can have other owners and outlive the manager, so the watch is ended
// here.
NetworkReachabilityManager::~NetworkReachabilityManager() { stopListening(); }

NetworkReachabilityStatus NetworkReachabilityManager::status() const {
    return NetworkReachabilityStatus::fromFlags(reachability_->flags());
}

bool NetworkReachabilityManager::isReachableOnEthernetOrWiFi() const {
    return status() == NetworkReachabilityStatus::reachable(NetworkReachabilityStatus::ConnectionType::ethernetOrWiFi);
}

bool NetworkReachabilityManager::isReachableOnCellular() const {
    return status() == NetworkReachabilityStatus::reachable(NetworkReachabilityStatus::ConnectionType::cellular);
}

bool NetworkReachabilityManager::startListening(Dispatch::DispatchQueue queue,
                                                std::function<void(NetworkReachabilityStatus)> listener) {
    // The change callback and the first report share one listener, which stays alive for blocks
    // still queued after listening stops.
    auto shared = std::make_shared<const std::function<void(NetworkReachabilityStatus)>>(std::move(listener));
    reachability_->setCallback([shared](SCNetworkReachabilityFlags flags) {
        (*shared)(NetworkReachabilityStatus::fromFlags(flags));
    });
    reachability_->setDispatchQueue(queue);
    auto current = status();
    // Setting the queue takes the present flags as already reported and calls nothing, so the
    // first status has to be queued here.
    queue.async([shared, current] { (*shared)(current); });
    return true;
}

void NetworkReachabilityManager::stopListening() {
    reachability_->setDispatchQueue(std::nullopt);
    reachability_->setCallback(nullptr);
}

} // namespace SystemConfiguration
