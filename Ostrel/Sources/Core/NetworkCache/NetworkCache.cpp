/*
 * Keeps a table with at most one joinable download per key and starts further work only when no
 * entry can take a new request. One lock guards the table, the session made on first use and the
 * callback maps inside each operation, so operations take this same lock when they deliver. A
 * request is registered under the lock and queued after it; the operation later removes itself
 * through removeOperation. Cancelling works by token and stops a download only when nobody waits
 * for it any longer.
 */
#include "Ostrel/Sources/Core/NetworkCache/NetworkCache.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCacheOperation.hpp"
#include "Platform/Foundation/Operations/OperationQueue.hpp"

#include <vector>

namespace Ostrel {

NetworkCache::NetworkCache(int maxConcurrent, std::optional<Foundation::URLSessionConfiguration> configuration,
                           std::vector<std::shared_ptr<Foundation::URLProtocol>> customURLProtocols)
    : lock_(std::make_unique<Mornel::OSCompatibleLock>()), networkQueue_(std::make_shared<Foundation::OperationQueue>()),
      configuration_(configuration ? std::move(*configuration)
                                   : Foundation::URLSessionConfiguration::defaultConfiguration()),
      customURLProtocols_(std::move(customURLProtocols)) {
    networkQueue_->setName(queueName);
    networkQueue_->setMaxConcurrentOperationCount(maxConcurrent);
}

NetworkCache::~NetworkCache() = default;

std::string NetworkCache::get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                              bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) {
    // The returned token is what cancelRequest takes. Reusing a token that already waits on the
    // same operation replaces its callbacks.
    const std::string requestToken = token ? *token : makeToken();
    const auto qos = isUserInitiated ? Dispatch::DispatchQoS::userInteractive : Dispatch::DispatchQoS::default_;
    const auto priority =
        isUserInitiated ? Foundation::Operation::QueuePriority::veryHigh : Foundation::Operation::QueuePriority::normal;
    std::shared_ptr<NetworkCacheOperation> newOperation;
    lock_->lock();
    if (!session_) session_ = Foundation::URLSession::make(configuration_);
    auto found = operations_.find(key);
    // Joining needs the same value type, because an operation makes one kind of value, and an
    // operation that hasn't begun delivering. Otherwise the new operation replaces the table entry
    // and the earlier one still runs to its end.
    if (found != operations_.end() && found->second->kind().type == kind.type && found->second->acceptsRequests()) {
        found->second->addCallbacks(requestToken, std::move(progress), std::move(completion));
        found->second->setQualityOfService(qos);
        found->second->setQueuePriority(priority);
    } else {
        newOperation = NetworkCacheOperation::make(std::static_pointer_cast<NetworkCache>(shared_from_this()), key,
                                                   kind, requestToken, session_, std::move(progress),
                                                   std::move(completion));
        newOperation->setQualityOfService(qos);
        newOperation->setQueuePriority(priority);
        operations_.insert_or_assign(key, newOperation);
    }
    lock_->unlock();
    // Added outside the lock: a queue may start the operation at once, and its
    // first step can take the lock.
    if (newOperation) networkQueue_->addOperation(newOperation);
    return requestToken;
}

std::optional<AnyLookup> NetworkCache::get(const std::string&, int, std::optional<std::string>, const CachableKind&) {
    return std::nullopt;
}

Metadata NetworkCache::set(const std::string&, const AnyCachable&, const Metadata& metadata) { return metadata; }

void NetworkCache::cancelRequest(const std::string& token) {
    lock_->lock();
    // Keys are collected first, since erasing inside the range loop would invalidate its iterator.
    // All operations are visited because one token may wait on several keys.
    std::vector<std::string> emptied;
    for (auto& [key, operation] : operations_) {
        operation->removeCallbacks(token);
        if (operation->hasNoCallbacks()) {
            operation->cancel();
            emptied.push_back(key);
        }
    }
    for (const auto& key : emptied) operations_.erase(key);
    lock_->unlock();
}

void NetworkCache::removeOperation(const std::string& key, const NetworkCacheOperation* operation) {
    lock_->lock();
    auto found = operations_.find(key);
    // Compares identity, not just the key: if A is delivering and a new request has put B under
    // the key, A's removal must leave B in place.
    if (found != operations_.end() && found->second.get() == operation) operations_.erase(found);
    lock_->unlock();
}

std::shared_ptr<NetworkCacheOperation> NetworkCache::operation(const std::string& key) const {
    lock_->lock();
    auto found = operations_.find(key);
    // The pointer is copied under the lock, so the operation outlives a removal of its entry.
    auto result = found == operations_.end() ? nullptr : found->second;
    lock_->unlock();
    return result;
}

} // namespace Ostrel
