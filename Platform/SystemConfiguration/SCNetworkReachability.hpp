#pragma once

#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Dispatch/DispatchSource.hpp"
#include "Platform/SystemConfiguration/NetworkState.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace SystemConfiguration {

// The platform's reachability flags (the bits this system sets).
struct SCNetworkReachabilityFlags {
    std::uint32_t rawValue = 0;

    static constexpr std::uint32_t reachable = 1u << 1;
    static constexpr std::uint32_t connectionRequired = 1u << 2;
    static constexpr std::uint32_t isLocalAddress = 1u << 16;
    static constexpr std::uint32_t isDirect = 1u << 17;
    static constexpr std::uint32_t isWWAN = 1u << 18;

    bool contains(std::uint32_t bits) const { return (rawValue & bits) == bits; }
    friend bool operator==(SCNetworkReachabilityFlags, SCNetworkReachabilityFlags) = default;
};

// The flags that `state` gives for the network in general (no host) or for a
// host. The network is reachable through a default route on an interface that
// is up, running, not the loopback and has an address; a route that is only
// on a mobile-data interface sets isWWAN. A loopback host ("localhost",
// 127.x.x.x, "::1") is reachable while the loopback interface is up. Names are
// not resolved: another host is reachable when the network is.
SCNetworkReachabilityFlags reachabilityFlags(const NetworkState& state, const std::optional<std::string>& host);

// Whether the network, or a host, can be reached, and a watch that reports
// changes. The watch reads the interface source every two seconds on a queue
// of its own and calls the callback on the queue it was given, once per change.
class SCNetworkReachability : public std::enable_shared_from_this<SCNetworkReachability> {
public:
    using Callback = std::function<void(SCNetworkReachabilityFlags)>;
    static constexpr double pollInterval = 2.0;

    // For the network in general.
    static std::shared_ptr<SCNetworkReachability> create(InterfaceSource source = currentNetworkState);
    // For a host; none for an empty name.
    static std::shared_ptr<SCNetworkReachability> createWithName(const std::string& host,
                                                                 InterfaceSource source = currentNetworkState);

    SCNetworkReachabilityFlags flags() const;
    void setCallback(Callback callback);
    // Starts watching with callbacks on `queue`; none stops the watch.
    void setDispatchQueue(std::optional<Dispatch::DispatchQueue> queue);

    // Reads the source now and reports a change to the callback; what each
    // tick of the watch does, and what a driver calls after changing the source.
    void checkForChanges();

    SCNetworkReachability(std::optional<std::string> host, InterfaceSource source)
        : host_(std::move(host)), source_(std::move(source)) {}
    ~SCNetworkReachability();

private:
    std::optional<std::string> host_;
    InterfaceSource source_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Callback> callback_;
    std::optional<Dispatch::DispatchQueue> queue_;
    std::shared_ptr<Dispatch::DispatchSourceTimer> timer_;
    SCNetworkReachabilityFlags lastReported_;
};

} // namespace SystemConfiguration
