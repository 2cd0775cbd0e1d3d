/*
 * Computes reachability flags from a network snapshot and watches for changes by polling. A timer
 * on a queue shared by all watches calls checkForChanges, which reads the source, compares the
 * flags with those last reported and, if they differ, queues the callback on the client's queue.
 * The mutex guards the callback, the queue, the timer and the last reported flags; the source is
 * read and the callback queued without holding it.
 */
#include "Platform/SystemConfiguration/SCNetworkReachability.hpp"

#include "Platform/Runtime/Log.hpp"

#include <algorithm>

namespace SystemConfiguration {
namespace {

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

const NetworkInterface* find(const NetworkState& state, const std::string& name) {
    auto it = std::find_if(state.interfaces.begin(), state.interfaces.end(),
                           [&](const NetworkInterface& i) { return i.name == name; });
    return it == state.interfaces.end() ? nullptr : &*it;
}

} // namespace

SCNetworkReachabilityFlags reachabilityFlags(const NetworkState& state, const std::optional<std::string>& host) {
    using F = SCNetworkReachabilityFlags;
    if (host && isLoopbackHost(*host)) {
        bool loopbackUp = std::any_of(state.interfaces.begin(), state.interfaces.end(),
                                      [](const NetworkInterface& i) { return i.loopback && i.up; });
        // With the loopback up the value is 2 + 65536 + 131072 = 196610; default routes play no
        // part.
        return {loopbackUp ? F::reachable | F::isLocalAddress | F::isDirect : 0};
    }
    bool wired = false, cellular = false;
    for (const auto& name : state.defaultRouteInterfaces) {
        const auto* interface = find(state, name);
        // Interfaces and routes are read separately, so a route can name an interface that is not
        // in the list.
        if (!interface || !interface->up || !interface->running || interface->loopback ||
            !(interface->hasIPv4Address || interface->hasIPv6Address))
            continue;
        (isCellularInterfaceName(name) ? cellular : wired) = true;
    }
    // The choice is made after the loop, so the order of the routes does not matter: with wwan0
    // and eth0 both usable, isWWAN stays clear.
    if (wired) return {F::reachable};
    if (cellular) return {F::reachable | F::isWWAN};
    return {};
}

std::shared_ptr<SCNetworkReachability> SCNetworkReachability::create(InterfaceSource source) {
    return std::make_shared<SCNetworkReachability>(std::nullopt, std::move(source));
}

std::shared_ptr<SCNetworkReachability> SCNetworkReachability::createWithName(const std::string& host,
                                                                             InterfaceSource source) {
    if (host.empty()) return nullptr;
    return std::make_shared<SCNetworkReachability>(host, std::move(source));
}

SCNetworkReachability::~SCNetworkReachability() {
    if (timer_) timer_->cancel();
}

SCNetworkReachabilityFlags SCNetworkReachability::flags() const { return reachabilityFlags(source_(), host_); }

void SCNetworkReachability::setCallback(Callback callback) {
    std::lock_guard lock(mutex_);
    // An empty callback is stored as null, which checkForChanges tests for. Shared ownership lets
    // a queued block keep its callback after this one is replaced.
    callback_ = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
}

void SCNetworkReachability::setDispatchQueue(std::optional<Dispatch::DispatchQueue> queue) {
    auto initial = flags();
    // Declared before the lock and so destroyed after it: the old timer is let go once the mutex
    // is free.
    std::shared_ptr<Dispatch::DispatchSourceTimer> previous;
    std::lock_guard lock(mutex_);
    previous = std::move(timer_);
    if (previous) previous->cancel();
    queue_ = std::move(queue);
    if (!queue_) return;
    // The present flags are the baseline, so starting a watch reports nothing by itself.
    lastReported_ = initial;
    static const Dispatch::DispatchQueue watchQueue("SystemConfiguration.reachability", Dispatch::DispatchQoS::utility);
    timer_ = Dispatch::DispatchSource::makeTimerSource(watchQueue);
    // A strong reference in the handler would form a cycle through the timer and keep the object
    // alive and polling.
    std::weak_ptr<SCNetworkReachability> weak = weak_from_this();
    timer_->setEventHandler([weak] {
        if (auto self = weak.lock()) self->checkForChanges();
    });
    timer_->schedule(Dispatch::DispatchTime::now() + pollInterval, Dispatch::DispatchTimeInterval::fromSeconds(pollInterval));
    timer_->resume();
}

void SCNetworkReachability::checkForChanges() {
    auto now = flags();
    std::shared_ptr<const Callback> callback;
    std::optional<Dispatch::DispatchQueue> queue;
    {
        std::lock_guard lock(mutex_);
        if (!queue_ || now == lastReported_) return;
        // Stored under the lock before the callback is queued, so a tick and a direct call that
        // see the same change report it once.
        lastReported_ = now;
        callback = callback_;
        queue = queue_;
    }
    Runtime::Log::write(Runtime::Log::Level::info, "SystemConfiguration", "reachability",
                        "Network reachability changed to flags " + std::to_string(now.rawValue));
    if (callback) queue->async([callback, now] { (*callback)(now); });
}

} // namespace SystemConfiguration
