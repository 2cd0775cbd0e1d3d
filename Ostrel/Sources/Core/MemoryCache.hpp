#pragma once

#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Foundation {
class NSObject;
}

namespace Ostrel {

// Decoded values in process memory, least recently used out first once the
// total passes the configured limit; emptied on a memory warning. Keys kept
// out by the memory blacklist keep only their metadata.
class MemoryCache final : public Cache {
public:
    static constexpr const char* memoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";

    // With the memory blacklist applied.
    MemoryCache();
    // `recencyQueue` runs the recency updates after lookup hits (the global
    // queue unless given).
    explicit MemoryCache(bool useOstrelBlacklist,
                         Dispatch::DispatchQueue recencyQueue = Dispatch::DispatchQueue::global());
    ~MemoryCache() override;

    using Cache::get;
    using Cache::set;

    std::string get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                    bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) override;
    std::optional<AnyLookup> get(const std::string& key, int levels, std::optional<std::string> token,
                                 const CachableKind& kind) override;
    Metadata set(const std::string& key, const AnyCachable& value, const Metadata& metadata) override;
    void cancelRequest(const std::string& token) override;
    void cleanIfNeeded() override;

    bool useOstrelBlacklist() const { return useOstrelBlacklist_; }
    // Held keys with their sizes, least recently used first, and their total.
    std::vector<std::pair<std::string, std::int64_t>> orderedSizes() const;
    std::int64_t totalSize() const;

    struct State;

private:
    const bool useOstrelBlacklist_;
    Dispatch::DispatchQueue recencyQueue_;
    std::shared_ptr<State> state_;
    std::shared_ptr<Foundation::NSObject> memoryObserver_;
};

} // namespace Ostrel
