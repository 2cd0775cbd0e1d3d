#pragma once

#include "Ostrel/Sources/Core/Cache.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <memory>
#include <optional>
#include <string>

namespace Ostrel {

// Values as files in one folder under the user's caches folder: a data file
// named by the digest of the key (and the key's path extension) and beside it
// the metadata as a JSON object of strings ("<name>_meta"). Nothing is removed.
class DiskCache final : public Cache {
public:
    // `deliveryQueue` runs the completion-style lookups (the global queue unless given).
    explicit DiskCache(Dispatch::DispatchQueue deliveryQueue = Dispatch::DispatchQueue::global());

    using Cache::get;
    using Cache::set;

    std::string get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                    bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) override;
    std::optional<AnyLookup> get(const std::string& key, int levels, std::optional<std::string> token,
                                 const CachableKind& kind) override;
    Metadata set(const std::string& key, const AnyCachable& value, const Metadata& metadata) override;
    void cancelRequest(const std::string& token) override;

    // Whether a data file exists for the key.
    bool hasLocalContent(const std::string& key) const;
    // The data file's path, when it exists.
    std::optional<std::string> localPath(const std::string& key) const;

    const std::string& cachePath() const { return cachePath_; }

    // The caches folder, then "/ostrel/", then the bundle identifier.
    static std::string computeCachePath();
    // Hex SHA-256 of the key, ".", then the key's path extension.
    static std::string fileName(const std::string& key);
    static void createCacheDirIfNeeded(const std::string& path);

    struct State;

private:
    std::string cachePath_;
    Dispatch::DispatchQueue deliveryQueue_;
    std::shared_ptr<State> state_;
};

} // namespace Ostrel
