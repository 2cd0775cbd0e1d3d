#pragma once

#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/Foundation/Networking/URLProtocol.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Foundation {
class OperationQueue;
}
namespace Mornel {
class OSCompatibleLock;
}

namespace Ostrel {

class NetworkCacheOperation;

// Downloads the URL of a key, one download per key however many requests
// wait, and hands the value made from its bytes to every waiting request.
// Stores nothing.
class NetworkCache final : public Cache {
public:
    static constexpr int maxConcurrentNetworkOperations = -1;
    static constexpr const char* queueName = "com.quillfern.ostrel_nolock";

    // `configuration` is the URL session's (the default one unless given);
    // `customURLProtocols`, in their order, answer the requests they take
    // before the session is asked.
    explicit NetworkCache(int maxConcurrentNetworkOperations = NetworkCache::maxConcurrentNetworkOperations,
                          std::optional<Foundation::URLSessionConfiguration> configuration = std::nullopt,
                          std::vector<std::shared_ptr<Foundation::URLProtocol>> customURLProtocols = {});
    ~NetworkCache() override;

    using Cache::get;
    using Cache::set;

    std::string get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                    bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) override;
    // Never answers synchronously.
    std::optional<AnyLookup> get(const std::string& key, int levels, std::optional<std::string> token,
                                 const CachableKind& kind) override;
    // Stores nothing; returns the metadata unchanged.
    Metadata set(const std::string& key, const AnyCachable& value, const Metadata& metadata) override;
    void cancelRequest(const std::string& token) override;

    // Drops the table entry of the key when it is still `operation`.
    void removeOperation(const std::string& key, const NetworkCacheOperation* operation);

    const std::shared_ptr<Foundation::OperationQueue>& networkQueue() const { return networkQueue_; }
    const std::vector<std::shared_ptr<Foundation::URLProtocol>>& customURLProtocols() const {
        return customURLProtocols_;
    }
    // The operation registered for the key, if any.
    std::shared_ptr<NetworkCacheOperation> operation(const std::string& key) const;

private:
    friend class NetworkCacheOperation;
    std::unique_ptr<Mornel::OSCompatibleLock> lock_;
    std::map<std::string, std::shared_ptr<NetworkCacheOperation>> operations_;
    std::shared_ptr<Foundation::OperationQueue> networkQueue_;
    Foundation::URLSessionConfiguration configuration_;
    const std::vector<std::shared_ptr<Foundation::URLProtocol>> customURLProtocols_;
    std::shared_ptr<Foundation::URLSession> session_;
};

} // namespace Ostrel
