#pragma once

#include "Ostrel/Sources/Core/Cache.hpp"

namespace Ostrel {

// Two caches as one: a lookup asks `first`, and only on a miss `second`,
// whose value is written back into `first` before the caller hears of it.
class ComposedCache final : public Cache {
public:
    ComposedCache(std::shared_ptr<Cache> first, std::shared_ptr<Cache> second);

    using Cache::get;
    using Cache::set;
    using Cache::underlyingCaches;

    std::string get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                    bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) override;
    std::optional<AnyLookup> get(const std::string& key, int levels, std::optional<std::string> token,
                                 const CachableKind& kind) override;
    Metadata set(const std::string& key, const AnyCachable& value, const Metadata& metadata) override;
    void cancelRequest(const std::string& token) override;
    void cleanIfNeeded() override;
    std::vector<std::shared_ptr<Cache>> underlyingCaches(const std::function<bool(const Cache&)>& matches) override;

    const std::shared_ptr<Cache>& first() const { return first_; }
    const std::shared_ptr<Cache>& second() const { return second_; }

private:
    const std::shared_ptr<Cache> first_;
    const std::shared_ptr<Cache> second_;
};

} // namespace Ostrel
