#pragma once

#include "Mornel/Sources/Concurrency/MornelAsyncOperation.hpp"
#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/Foundation/Values/Data.hpp"
#include "Platform/Foundation/Values/Error.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Foundation {
class URLSession;
}

namespace Ostrel {

class NetworkCache;

// The download of one key for one kind of value, with the callbacks of every
// request that waits for it. Callback maps are changed under the network
// cache's lock; once the result is being delivered no request joins.
class NetworkCacheOperation final : public Mornel::MornelAsyncOperation {
public:
    static std::shared_ptr<NetworkCacheOperation> make(std::shared_ptr<NetworkCache> networkCache, std::string key,
                                                       CachableKind kind, const std::string& token,
                                                       std::shared_ptr<Foundation::URLSession> session,
                                                       ProgressCallback progress, AnyCompletion completion);

    const std::string& key() const { return key_; }
    const CachableKind& kind() const { return kind_; }

    // Under the network cache's lock.
    bool hasNoCallbacks() const { return callbacks_.empty(); }
    bool acceptsRequests() const { return !delivering_; }
    void addCallbacks(const std::string& token, ProgressCallback progress, AnyCompletion completion);
    bool removeCallbacks(const std::string& token);

    void main() override;

    // The background task that keeps the app running while the download
    // lasts; invalid when none.
    std::uint64_t taskID() const { return taskID_.load(); }
    // Ends the background task once, however often it is called (expiry,
    // then delivery).
    void endBackgroundTask();

    // Public for the construction through make(); use make().
    NetworkCacheOperation(std::shared_ptr<NetworkCache> networkCache, std::string key, CachableKind kind,
                          std::shared_ptr<Foundation::URLSession> session);

private:
    void finish();
    // Hands the value made from the body (or the failure) to every waiting
    // request, then finishes.
    void deliver(std::optional<Foundation::Data> bytes, std::optional<Foundation::Error> error);
    void triggerProgressCallbacks(double fraction);
    void triggerCompletionCallback(std::optional<AnyCachable> value, std::optional<CacheError> error,
                                   std::optional<Metadata> metadata);

    std::weak_ptr<NetworkCacheOperation> self_;
    std::map<std::string, AnyCompletion> callbacks_;
    std::map<std::string, ProgressCallback> progressCallbacks_;
    const std::shared_ptr<NetworkCache> networkCache_;
    const std::string key_;
    const CachableKind kind_;
    const std::shared_ptr<Foundation::URLSession> session_;
    bool delivering_ = false;
    std::atomic<std::uint64_t> taskID_;
};

} // namespace Ostrel
