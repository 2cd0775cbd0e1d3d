#include "Ostrel/Sources/Core/Cache.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Mornel/Sources/Extensions/DictionaryExtensions.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <set>

namespace Ostrel {

namespace {

struct BulkState {
    std::map<std::string, AnyCachable> values;
    std::map<std::string, Metadata> metadata;
    bool failed = false;
    std::set<std::string> requested;
    Mornel::OSCompatibleLock lock;
    Dispatch::DispatchGroup group;

    std::optional<CacheError> result() const {
        if (values.empty()) {
            bool anyMetadata = false;
            for (const auto& [key, entries] : metadata)
                if (!entries.empty()) anyMetadata = true;
            if (!anyMetadata) return CacheError::miss();
            return failed ? std::optional(CacheError::partial()) : std::nullopt;
        }
        return failed ? std::optional(CacheError::partial()) : std::nullopt;
    }

    void record(const std::string& key, std::optional<AnyCachable> value, const std::optional<CacheError>& error,
                std::optional<Metadata> entries) {
        if (value) values.insert_or_assign(key, std::move(*value));
        if (error) failed = true;
        if (entries) this->metadata.insert_or_assign(key, std::move(*entries));
    }
};

void runSequentially(const std::shared_ptr<Cache>& cache, std::shared_ptr<const std::vector<std::string>> keys,
                     std::size_t index, CachableKind kind, std::shared_ptr<BulkState> state,
                     AnyBulkCompletion completion) {
    for (; index < keys->size(); ++index) {
        const std::string& key = (*keys)[index];
        const bool isLast = index + 1 == keys->size();
        if (state->requested.count(key) != 0 && !isLast) continue;
        state->requested.insert(key);
        cache->get(key, nullptr, std::nullopt, false, kind,
                   [cache, keys, index, kind, state, completion, key, isLast](
                       std::optional<AnyCachable> value, std::optional<CacheError> error, std::optional<Metadata> entries) {
                       state->record(key, std::move(value), error, std::move(entries));
                       if (isLast) {
                           if (completion) completion(state->values, state->result(), state->metadata);
                           return;
                       }
                       runSequentially(cache, keys, index + 1, kind, state, completion);
                   });
        return;
    }
}

} // namespace

std::string Cache::getBulk(const std::vector<std::string>& keys, bool sequentially, const CachableKind& kind,
                           AnyBulkCompletion completion) {
    std::string token = makeToken();
    if (keys.empty()) {
        if (completion) completion({}, CacheError::emptyBulk(), {});
        return token;
    }
    auto state = std::make_shared<BulkState>();
    auto self = shared_from_this();
    if (sequentially) {
        runSequentially(self, std::make_shared<const std::vector<std::string>>(keys), 0, kind, state,
                        std::move(completion));
        return token;
    }
    for (const auto& key : keys) {
        if (!state->requested.insert(key).second) continue;
        state->group.enter();
        get(key, nullptr, std::nullopt, false, kind,
            [state, key](std::optional<AnyCachable> value, std::optional<CacheError> error,
                         std::optional<Metadata> entries) {
                state->lock.lock();
                state->record(key, std::move(value), error, std::move(entries));
                state->lock.unlock();
                state->group.leave();
            });
    }
    state->group.notify(Dispatch::DispatchQueue::global(), [state, completion = std::move(completion)] {
        state->lock.lock();
        auto values = state->values;
        auto result = state->result();
        auto metadata = state->metadata;
        state->lock.unlock();
        if (completion) completion(std::move(values), std::move(result), std::move(metadata));
    });
    return token;
}

std::vector<std::string> Cache::getBulk(const std::vector<std::string>& keys, int batchSize, const CachableKind& kind,
                                        AnyBulkCompletion batchCompletion, AnyBulkCompletion finalCompletion) {
    std::vector<std::string> tokens{makeToken(), makeToken()};
    if (keys.empty()) {
        if (finalCompletion) finalCompletion({}, CacheError::emptyBulk(), {});
        return tokens;
    }
    std::vector<std::vector<std::string>> batches;
    for (const auto& key : keys) {
        if (batches.empty() || (batchSize > 0 && batches.back().size() >= static_cast<std::size_t>(batchSize)))
            batches.emplace_back();
        batches.back().push_back(key);
    }
    auto state = std::make_shared<BulkState>();
    auto self = shared_from_this();
    Dispatch::DispatchQueue::global().async([self, batches = std::move(batches), kind, state,
                                             batchCompletion = std::move(batchCompletion),
                                             finalCompletion = std::move(finalCompletion)] {
        for (const auto& batch : batches) {
            state->group.enter();
            self->getBulk(batch, false, kind,
                          [state, batchCompletion](std::map<std::string, AnyCachable> values,
                                                   std::optional<CacheError> error,
                                                   std::map<std::string, Metadata> metadata) {
                              state->lock.lock();
                              state->values = Mornel::merged(state->values, values);
                              state->metadata = Mornel::merged(state->metadata, metadata);
                              if (error) state->failed = true;
                              if (batchCompletion) batchCompletion(std::move(values), std::move(error), std::move(metadata));
                              state->lock.unlock();
                              state->group.leave();
                          });
            state->group.wait();
        }
        state->lock.lock();
        auto values = state->values;
        auto result = state->result();
        auto metadata = state->metadata;
        state->lock.unlock();
        if (finalCompletion) finalCompletion(std::move(values), std::move(result), std::move(metadata));
    });
    return tokens;
}

} // namespace Ostrel
