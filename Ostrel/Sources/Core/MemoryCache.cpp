/*
 * Keeps values in memory up to a byte limit and drops the least recently used first. A store
 * records metadata, value and size and evicts under one lock; a lookup copies the entry out and
 * leaves its move to the recent end of the order to a queue. The queued work and the memory
 * warning observer hold the shared state only weakly, so they do nothing once it is gone.
 */
#include "Ostrel/Sources/Core/MemoryCache.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/Log.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace Ostrel {

struct MemoryCache::State {
    Mornel::OSCompatibleLock lock;
    std::set<std::string> requestTokens;
    std::map<std::string, AnyCachable> cache;
    // May have keys that `cache` lacks, since a store that is kept out of memory still records its
    // metadata.
    std::map<std::string, Metadata> metadata;
    // Least recently used first, one pair for each key; eviction starts at the front.
    std::vector<std::pair<std::string, std::int64_t>> orderedSizes;
    // The sum of the sizes in orderedSizes; the two must change together.
    std::int64_t totalSize = 0;

    // Takes out the key's old pair before appending the new one, so a replaced entry counts once:
    // with a total of 100, replacing 30 by 50 gives 120. Called with the lock held.
    void updateSizes(const std::string& key, std::int64_t size) {
        auto found = std::find_if(orderedSizes.begin(), orderedSizes.end(),
                                  [&](const auto& pair) { return pair.first == key; });
        if (found != orderedSizes.end()) {
            totalSize -= found->second;
            orderedSizes.erase(found);
        }
        orderedSizes.emplace_back(key, size);
        totalSize += size;
    }

    // Called with the lock held.
    void evict(std::optional<std::int64_t> limit) {
        if (!limit || orderedSizes.empty() || totalSize <= *limit) return;
        const auto& newest = orderedSizes.back();
        // A newest entry that fills the limit by itself is kept and everything else goes,
        // including metadata without a value. With a limit of 100 and a newest entry of 150, the
        // total ends at 150.
        if (newest.second >= *limit) {
            // A copy, because `newest` refers into orderedSizes, which is replaced below.
            auto pair = newest;
            auto value = cache.find(pair.first);
            std::map<std::string, AnyCachable> keptValues;
            if (value != cache.end()) keptValues.emplace(pair.first, value->second);
            std::map<std::string, Metadata> keptMetadata;
            if (auto entry = metadata.find(pair.first); entry != metadata.end())
                keptMetadata.emplace(pair.first, entry->second);
            cache = std::move(keptValues);
            metadata = std::move(keptMetadata);
            orderedSizes = {pair};
            totalSize = pair.second;
            return;
        }
        std::int64_t removed = 0;
        std::size_t count = 0;
        for (const auto& [key, size] : orderedSizes) {
            cache.erase(key);
            metadata.erase(key);
            removed += size;
            ++count;
            // Stops once more than the excess is gone, so the total ends below the limit, not at
            // it. Sizes 20, 50, 50 with a limit of 100 exceed it by 20: removing 20 is not enough,
            // the next 50 goes too, and 50 remains. The newest entry is smaller than the limit
            // here, so the loop ends before reaching it.
            if (removed > totalSize - *limit) break;
        }
        orderedSizes.erase(orderedSizes.begin(), orderedSizes.begin() + static_cast<std::ptrdiff_t>(count));
        totalSize -= removed;
    }

    void empty() {
        cache.clear();
        metadata.clear();
        orderedSizes.clear();
        totalSize = 0;
    }
};

MemoryCache::MemoryCache() : MemoryCache(true) {}

MemoryCache::MemoryCache(bool useOstrelBlacklist, Dispatch::DispatchQueue recencyQueue)
    : useOstrelBlacklist_(useOstrelBlacklist), recencyQueue_(std::move(recencyQueue)),
      state_(std::make_shared<State>()) {
    std::weak_ptr<State> weakState = state_;
    memoryObserver_ = Foundation::NotificationCenter::defaultCenter().addObserver(
        std::string(memoryWarningNotification), nullptr, nullptr, [weakState](const Foundation::Notification&) {
            auto state = weakState.lock();
            if (!state) return;
            state->lock.lock();
            const std::int64_t held = state->totalSize;
            state->empty();
            state->lock.unlock();
            Runtime::Log::write(Runtime::Log::Level::info, "Ostrel", "MemoryCache",
                                "A memory warning emptied the memory cache, which held " + std::to_string(held) +
                                    " bytes");
        });
}

MemoryCache::~MemoryCache() {
    Foundation::NotificationCenter::defaultCenter().removeObserver(memoryObserver_.get());
}

Metadata MemoryCache::set(const std::string& key, const AnyCachable& value, const Metadata& metadata) {
    Metadata stored = metadata;
    stored.insert_or_assign(std::string(toString(MetadataKeys::key)), key);
    // These calls come before the lock is taken, so none of them runs while it is held.
    const bool hold = !useOstrelBlacklist_ || shouldSaveInMemory(key);
    const auto limit = memorySizeLimit();
    const std::int64_t size = hold ? value.bytesCount() : 0;
    state_->lock.lock();
    // Recorded even when the value is not held, because get can answer from the metadata alone.
    state_->metadata.insert_or_assign(key, stored);
    if (hold) {
        state_->cache.insert_or_assign(key, value);
        state_->updateSizes(key, size);
        state_->evict(limit);
    }
    state_->lock.unlock();
    return stored;
}

std::optional<AnyLookup> MemoryCache::get(const std::string& key, int, std::optional<std::string>,
                                          const CachableKind& kind) {
    state_->lock.lock();
    std::optional<Metadata> entries;
    if (auto found = state_->metadata.find(key); found != state_->metadata.end()) entries = found->second;
    std::optional<AnyCachable> value;
    if (auto found = state_->cache.find(key); found != state_->cache.end()) value = found->second;
    state_->lock.unlock();

    // For a key kept out of memory, known metadata is an answer and not a miss. The completion
    // form passes it on without an error, so a ComposedCache does not ask its second cache.
    if (useOstrelBlacklist_ && entries && !entries->empty() && !shouldSaveInMemory(key))
        return AnyLookup{std::nullopt, *entries};
    // A held value of another kind counts as a miss and keeps its place in the order.
    if (!value || value->type() != kind.type) return std::nullopt;

    std::weak_ptr<State> weakState = state_;
    const std::int64_t size = value->bytesCount();
    recencyQueue_.async([weakState, key, size] {
        auto state = weakState.lock();
        if (!state) return;
        state->lock.lock();
        // The entry may have been evicted or emptied before this runs; adding its size then would
        // count bytes that are no longer held.
        if (state->cache.count(key) != 0) state->updateSizes(key, size);
        state->lock.unlock();
    });
    return AnyLookup{std::move(value), entries.value_or(Metadata{})};
}

// The completion runs on the calling thread, before the caller receives the token.
std::string MemoryCache::get(const std::string& key, ProgressCallback, std::optional<std::string> token, bool,
                             const CachableKind& kind, AnyCompletion completion) {
    const std::string requestToken = token ? *token : makeToken();
    state_->lock.lock();
    state_->requestTokens.insert(requestToken);
    state_->lock.unlock();
    auto found = get(key, 0, requestToken, kind);
    // The answer is ready before the call returns, so a cancellation that
    // arrives from another thread meanwhile has nothing left to stop: the
    // completion gets the answer.
    if (completion) {
        if (!found)
            completion(std::nullopt, CacheError::miss(), std::nullopt);
        else
            completion(std::move(found->value), std::nullopt, std::move(found->metadata));
    }
    state_->lock.lock();
    state_->requestTokens.erase(requestToken);
    state_->lock.unlock();
    return requestToken;
}

void MemoryCache::cancelRequest(const std::string& token) {
    state_->lock.lock();
    state_->requestTokens.erase(token);
    state_->lock.unlock();
}

// Otherwise only set evicts, so this applies a limit that has changed since the last store.
void MemoryCache::cleanIfNeeded() {
    const auto limit = memorySizeLimit();
    state_->lock.lock();
    state_->evict(limit);
    state_->lock.unlock();
}

// A snapshot; recency moves still waiting in the queue do not show in it.
std::vector<std::pair<std::string, std::int64_t>> MemoryCache::orderedSizes() const {
    state_->lock.lock();
    auto copy = state_->orderedSizes;
    state_->lock.unlock();
    return copy;
}

std::int64_t MemoryCache::totalSize() const {
    state_->lock.lock();
    auto total = state_->totalSize;
    state_->lock.unlock();
    return total;
}

} // namespace Ostrel
