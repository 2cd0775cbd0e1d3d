/*
 * Joins two caches into one that reads from the first down and writes from the second up. A miss
 * in the first goes on to the second, and a value found there is stored in the first. Either cache
 * may itself be a chain, so longer chains come from nesting, and cancelling, cleaning and
 * searching pass through both sides.
 */
#include "Ostrel/Sources/Core/ComposedCache.hpp"

#include "Platform/Runtime/FatalError.hpp"

namespace Ostrel {

ComposedCache::ComposedCache(std::shared_ptr<Cache> first, std::shared_ptr<Cache> second)
    : first_(std::move(first)), second_(std::move(second)) {
    if (!first_ || !second_) Runtime::fatalError("A composed cache needs two caches");
}

std::string ComposedCache::get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                               bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) {
    // Both caches run under this one token, so a single cancelRequest reaches whichever is
    // working.
    const std::string requestToken = token ? *token : makeToken();
    std::weak_ptr<Cache> weakSelf = weak_from_this();
    first_->get(key, progress, requestToken, isUserInitiated, kind,
                [weakSelf, key, progress, requestToken, isUserInitiated, kind, completion](
                    std::optional<AnyCachable> value, std::optional<CacheError> error, std::optional<Metadata> metadata) {
                    // Only a miss goes on to the second cache. Any other error ends the lookup,
                    // and so does an answer with metadata but no value, which carries no error.
                    if (!error || error->kind != CacheError::Case::miss) {
                        if (completion) completion(std::move(value), std::move(error), std::move(metadata));
                        return;
                    }
                    auto strongSelf = std::static_pointer_cast<ComposedCache>(weakSelf.lock());
                    if (!strongSelf) return;
                    std::weak_ptr<Cache> weakChain = strongSelf;
                    strongSelf->second_->get(
                        key, progress, requestToken, isUserInitiated, kind,
                        [weakChain, key, completion](std::optional<AnyCachable> value2, std::optional<CacheError> error2,
                                                     std::optional<Metadata> metadata2) {
                            if (!value2) {
                                if (completion) completion(std::nullopt, std::move(error2), std::move(metadata2));
                                return;
                            }
                            auto chain = std::static_pointer_cast<ComposedCache>(weakChain.lock());
                            if (!chain) {
                                // With the chain gone there is nothing to write back to; the value
                                // is still delivered, without metadata.
                                if (completion) completion(std::move(value2), std::move(error2), std::nullopt);
                                return;
                            }
                            // The caller gets the metadata as the first cache stored it, not as
                            // the second reported it.
                            Metadata stored = chain->first_->set(key, *value2, metadata2.value_or(Metadata{}));
                            if (completion) completion(std::move(value2), std::move(error2), std::move(stored));
                        });
                });
    return requestToken;
}

std::optional<AnyLookup> ComposedCache::get(const std::string& key, int levels, std::optional<std::string> token,
                                            const CachableKind& kind) {
    // The first cache gets `levels` unchanged and the second one less. In a chain a + (b + c),
    // levels 1 asks a, then passes 0 to (b + c), which asks b and stops before c.
    if (auto found = first_->get(key, levels, token, kind)) return found;
    if (levels < 1) return std::nullopt;
    auto found = second_->get(key, levels - 1, token, kind);
    if (!found) return std::nullopt;
    // An answer that has only metadata is returned but not written back.
    if (found->value) first_->set(key, *found->value, found->metadata);
    return found;
}

Metadata ComposedCache::set(const std::string& key, const AnyCachable& value, const Metadata& metadata) {
    // The second cache stores first, so that entries it adds, such as the file path from a
    // DiskCache, are in the metadata the first one keeps.
    Metadata lower = second_->set(key, value, metadata);
    return first_->set(key, value, lower);
}

void ComposedCache::cancelRequest(const std::string& token) {
    first_->cancelRequest(token);
    second_->cancelRequest(token);
}

void ComposedCache::cleanIfNeeded() {
    first_->cleanIfNeeded();
    second_->cleanIfNeeded();
}

// The chain never offers itself to `matches`, only the caches inside it, the first one's before
// the second's.
std::vector<std::shared_ptr<Cache>> ComposedCache::underlyingCaches(const std::function<bool(const Cache&)>& matches) {
    auto result = first_->underlyingCaches(matches);
    auto lower = second_->underlyingCaches(matches);
    result.insert(result.end(), lower.begin(), lower.end());
    return result;
}

} // namespace Ostrel
