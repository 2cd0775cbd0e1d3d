/*
 * Carries one download from start to delivery. The main method asks the first custom protocol that
 * takes the request, or else the URL session; either answer ends in deliver, which makes the
 * value, calls the waiting completions and finishes. The callback maps and the delivering flag are
 * shared with the network cache and guarded by its lock, while callbacks themselves run outside
 * it.
 */
#include "Ostrel/Sources/Core/NetworkCache/NetworkCacheOperation.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCache.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Foundation/Networking/URLRequest.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

#include <vector>

namespace Ostrel {

std::shared_ptr<NetworkCacheOperation> NetworkCacheOperation::make(std::shared_ptr<NetworkCache> networkCache,
                                                                   std::string key, CachableKind kind,
                                                                   const std::string& token,
                                                                   std::shared_ptr<Foundation::URLSession> session,
                                                                   ProgressCallback progress, AnyCompletion completion) {
    auto operation =
        std::make_shared<NetworkCacheOperation>(std::move(networkCache), std::move(key), kind, std::move(session));
    // Set here because no shared pointer to the object exists yet inside the constructor. The main
    // method needs it for the handlers it hands out.
    operation->self_ = operation;
    operation->addCallbacks(token, std::move(progress), std::move(completion));
    return operation;
}

NetworkCacheOperation::NetworkCacheOperation(std::shared_ptr<NetworkCache> networkCache, std::string key,
                                             CachableKind kind, std::shared_ptr<Foundation::URLSession> session)
    : networkCache_(std::move(networkCache)), key_(std::move(key)), kind_(kind), session_(std::move(session)),
      taskID_(UIKit::UIApplication::invalidBackgroundTask) {}

void NetworkCacheOperation::addCallbacks(const std::string& token, ProgressCallback progress, AnyCompletion completion) {
    // The completion is stored even when empty, so this map counts the waiting requests and
    // decides hasNoCallbacks. A repeated token without a progress callback also drops its earlier
    // one.
    callbacks_.insert_or_assign(token, std::move(completion));
    if (progress) progressCallbacks_.insert_or_assign(token, std::move(progress));
    else progressCallbacks_.erase(token);
}

bool NetworkCacheOperation::removeCallbacks(const std::string& token) {
    progressCallbacks_.erase(token);
    return callbacks_.erase(token) != 0;
}

void NetworkCacheOperation::finish() {
    // Leaves the table before the state changes, so an operation that reads as finished is no
    // longer found under its key.
    networkCache_->removeOperation(key_, this);
    setState(State::finished);
}

void NetworkCacheOperation::main() {
    // Ends without calling anyone: cancelRequest cancels an operation only after its last callback
    // has been removed.
    if (isCancelled()) {
        finish();
        return;
    }
    auto url = Foundation::URL::string(key_);
    if (!url) {
        // No background task has begun at this point, so the ending step inside this call finds
        // the invalid ID and does nothing.
        triggerCompletionCallback(std::nullopt, CacheError::malformedURL(), std::nullopt);
        finish();
        return;
    }
    // Network handlers hold the operation weakly, so they don't keep it alive by themselves; an
    // answer that arrives after it is gone is dropped.
    std::weak_ptr<NetworkCacheOperation> weakSelf = self_;
    // Running out of background time ends the task but leaves the download
    // going. The handler keeps the operation until its task has ended.
    taskID_ = UIKit::UIApplication::shared().beginBackgroundTask(
        [self = self_.lock()] { self->endBackgroundTask(); });
    Foundation::URLRequest request(*url);
    // A custom protocol that takes the request answers it instead of the network.
    for (const auto& protocol : networkCache_->customURLProtocols()) {
        // The first protocol in list order that accepts wins, and null entries are skipped.
        if (!protocol || !protocol->canInit(request)) continue;
        protocol->startLoading(request, [weakSelf](std::optional<Foundation::Data> data,
                                                   std::optional<Foundation::HTTPURLResponse>,
                                                   std::optional<Foundation::Error> error) {
            if (auto self = weakSelf.lock()) {
                // An error outranks data when both arrive. When neither arrives, the requests get
                // a network error without an underlying cause.
                if (error || !data) self->deliver(std::nullopt, std::move(error));
                else self->deliver(std::move(data), std::nullopt);
            }
        });
        return;
    }
    auto task = session_->downloadTask(
        std::move(request),
        [weakSelf](std::optional<Foundation::URL> location, std::optional<Foundation::HTTPURLResponse>,
                   std::optional<Foundation::Error> error) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (error || !location) {
                self->deliver(std::nullopt, std::move(error));
                return;
            }
            // The body lies in a temporary file that the session removes once
            // this returns; the value is made from its bytes.
            auto bytes = Foundation::FileManager::defaultManager().contents(location->path());
            if (!bytes) self->deliver(std::nullopt, std::move(bytes.error()));
            else self->deliver(std::move(*bytes), std::nullopt);
        },
        [weakSelf](std::int64_t written, std::int64_t expected) {
            auto self = weakSelf.lock();
            // Without a known positive length there is no fraction to report, so progress stays
            // silent. With 250 of 1000 bytes written, callers get 0.25.
            if (!self || expected <= 0) return;
            self->triggerProgressCallbacks(static_cast<double>(written) / static_cast<double>(expected));
        },
        // One serial queue for the task, so that progress reaches the callers
        // before the completion does (a concurrent queue may reorder them).
        Dispatch::DispatchQueue("Ostrel.NetworkCacheOperation"));
    // A session task is created suspended; nothing is downloaded before this call.
    task->resume();
}

void NetworkCacheOperation::deliver(std::optional<Foundation::Data> bytes, std::optional<Foundation::Error> error) {
    const Metadata metadata{{std::string(toString(MetadataKeys::key)), key_}};
    // Whatever fromData returns is passed on without an error, so an error reaches the callers
    // only when no bytes came.
    if (bytes) triggerCompletionCallback(kind_.fromData(*bytes), std::nullopt, metadata);
    else triggerCompletionCallback(std::nullopt, CacheError::networkError(std::move(error)), metadata);
    finish();
}

void NetworkCacheOperation::triggerProgressCallbacks(double fraction) {
    networkCache_->lock_->lock();
    // Copied under the lock and called after it, because a callback may call back into the cache,
    // which takes that lock. A callback copied just before its cancellation can therefore still
    // run once.
    std::vector<ProgressCallback> progress;
    for (const auto& [token, callback] : progressCallbacks_) progress.push_back(callback);
    networkCache_->lock_->unlock();
    for (const auto& callback : progress) callback(fraction);
}

void NetworkCacheOperation::triggerCompletionCallback(std::optional<AnyCachable> value, std::optional<CacheError> error,
                                                      std::optional<Metadata> metadata) {
    networkCache_->lock_->lock();
    // Set in the same locked section that copies the callbacks. A request thus either is in the
    // copy or finds acceptsRequests false and starts a new operation; none can join in between and
    // be lost. Clearing the maps keeps a completion from being called twice.
    delivering_ = true;
    std::vector<AnyCompletion> completions;
    for (const auto& [token, callback] : callbacks_) completions.push_back(callback);
    callbacks_.clear();
    progressCallbacks_.clear();
    networkCache_->lock_->unlock();
    for (const auto& completion : completions)
        if (completion) completion(value, error, metadata);
    // Comes after the completions, so that the background time also covers their work unless it
    // has expired before.
    endBackgroundTask();
}

void NetworkCacheOperation::endBackgroundTask() {
    // Expiry and delivery may run on different threads. The exchange gives the valid ID to just
    // one of them; the other gets the invalid ID and ends nothing.
    auto task = taskID_.exchange(UIKit::UIApplication::invalidBackgroundTask);
    if (task != UIKit::UIApplication::invalidBackgroundTask) UIKit::UIApplication::shared().endBackgroundTask(task);
}

} // namespace Ostrel
