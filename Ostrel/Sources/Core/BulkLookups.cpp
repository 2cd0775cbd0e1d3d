/*
 * Looks up many keys in one call and gathers the answers into a single result. The first getBulk()
 * either walks the keys one by one through SequentialRun or starts all lookups together and waits
 * for them through a dispatch group. The second cuts the list into batches and runs the first on
 * each in turn, reporting after every batch and once at the end. All of them collect values,
 * metadata and a failure flag in a shared BulkState, whose result() turns these into the final
 * error.
 */
#include "Ostrel/Sources/Core/Cache.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Mornel/Sources/Extensions/DictionaryExtensions.hpp"
#include "Platform/Dispatch/DispatchGroup.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <mutex>
#include <set>

namespace Ostrel {

namespace {

// Shared by the callbacks of one bulk lookup. Concurrent answers must hold the lock while they
// touch it; the sequential run has only one lookup open at a time and does without.
struct BulkState {
    std::map<std::string, AnyCachable> values;
    std::map<std::string, Metadata> metadata;
    bool failed = false;
    std::set<std::string> requested;
    Mornel::OSCompatibleLock lock;
    Dispatch::DispatchGroup group;

    // Finding nothing at all is a miss, even if lookups failed. Otherwise any failure makes the
    // result partial: with keys a and b, a found and b failed gives partial, both found gives no
    // error. Metadata without values counts as a find only if some entry is not empty.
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

    // The three parts are independent, so a key can leave metadata behind even though its lookup
    // failed.
    void record(const std::string& key, std::optional<AnyCachable> value, const std::optional<CacheError>& error,
                std::optional<Metadata> entries) {
        if (value) values.insert_or_assign(key, std::move(*value));
        if (error) failed = true;
        if (entries) this->metadata.insert_or_assign(key, std::move(*entries));
    }
};

// One sequential bulk lookup: one key at a time, in list order. Each next
// lookup is started from a loop rather than from inside the previous answer,
// so levels that answer inside the call (the memory level) do not nest one
// call deeper per key. An answer that comes later, on another thread, resumes
// the loop on that thread.
struct SequentialRun : std::enable_shared_from_this<SequentialRun> {
    std::shared_ptr<Cache> cache;
    std::vector<std::string> keys;
    CachableKind kind;
    std::shared_ptr<BulkState> state;
    AnyBulkCompletion completion;

    std::mutex mutex;            // guards the two flags below
    bool inCall = false;         // the loop is inside get() for the current key
    bool answeredInCall = false; // the current key answered before get() returned

    SequentialRun(std::shared_ptr<Cache> cache, std::vector<std::string> keys, CachableKind kind,
                  AnyBulkCompletion completion)
        : cache(std::move(cache)), keys(std::move(keys)), kind(std::move(kind)),
          state(std::make_shared<BulkState>()), completion(std::move(completion)) {}

    // Runs the steps from `index` until a lookup answers later or the list ends.
    void run(std::size_t index) {
        // The callback holds this reference, which keeps the run alive while an answer is
        // outstanding.
        auto self = shared_from_this();
        for (; index < keys.size(); ++index) {
            const std::string& key = keys[index];
            const bool isLast = index + 1 == keys.size();
            // A repeated key is skipped except in the last place, because the answer for the last
            // index is what calls the completion. For a, a, b the second a is skipped; for a, b, a
            // the final a is looked up again.
            if (state->requested.count(key) != 0 && !isLast) continue;
            state->requested.insert(key);
            {
                // The flags are reset before get(), as the answer may arrive before it returns.
                std::lock_guard lock(mutex);
                inCall = true;
                answeredInCall = false;
            }
            cache->get(key, nullptr, std::nullopt, false, kind,
                       [self, index, key](std::optional<AnyCachable> value, std::optional<CacheError> error,
                                          std::optional<Metadata> entries) {
                           self->answer(index, key, std::move(value), error, std::move(entries));
                       });
            // Whichever side takes the mutex first decides who continues. If the answer came while
            // inCall was set, this loop goes on; if not, the loop stops here and answer() starts a
            // new one, so the next key is never asked for twice.
            std::lock_guard lock(mutex);
            inCall = false;
            if (!answeredInCall) return; // the answer resumes the loop
        }
    }

    void answer(std::size_t index, const std::string& key, std::optional<AnyCachable> value,
                const std::optional<CacheError>& error, std::optional<Metadata> entries) {
        state->record(key, std::move(value), error, std::move(entries));
        // The end is checked before the flags, so the completion runs once whether the last answer
        // came inside the call or later.
        if (index + 1 == keys.size()) {
            if (completion) completion(state->values, state->result(), state->metadata);
            return;
        }
        {
            std::lock_guard lock(mutex);
            if (inCall) {
                answeredInCall = true; // the loop goes on once get() returns
                return;
            }
        }
        run(index + 1);
    }
};

} // namespace

// An empty list is answered inside the call with the emptyBulk error. In the concurrent form the
// completion runs on the global queue, after the last answer.
std::string Cache::getBulk(const std::vector<std::string>& keys, bool sequentially, const CachableKind& kind,
                           AnyBulkCompletion completion) {
    std::string token = makeToken();
    if (keys.empty()) {
        if (completion) completion({}, CacheError::emptyBulk(), {});
        return token;
    }
    if (sequentially) {
        std::make_shared<SequentialRun>(shared_from_this(), keys, kind, std::move(completion))->run(0);
        return token;
    }
    auto state = std::make_shared<BulkState>();
    for (const auto& key : keys) {
        // Each distinct key is asked for once: a, b, a makes two lookups.
        if (!state->requested.insert(key).second) continue;
        // Entered before the lookup starts, since an answer given inside get() leaves the group
        // straight away.
        state->group.enter();
        get(key, nullptr, std::nullopt, false, kind,
            [state, key](std::optional<AnyCachable> value, std::optional<CacheError> error,
                         std::optional<Metadata> entries) {
                // Answers may come from several threads at once.
                state->lock.lock();
                state->record(key, std::move(value), error, std::move(entries));
                state->lock.unlock();
                state->group.leave();
            });
    }
    // Every lookup has answered when the group is empty: what they recorded
    // is handed over, not copied.
    state->group.notify(Dispatch::DispatchQueue::global(), [state, completion = std::move(completion)] {
        state->lock.lock();
        // Must come before the moves below, because result() reads both maps.
        auto result = state->result();
        auto values = std::move(state->values);
        auto metadata = std::move(state->metadata);
        state->lock.unlock();
        if (completion) completion(std::move(values), std::move(result), std::move(metadata));
    });
    return token;
}

// Runs the batches strictly one after another. Keys repeated within a batch are looked up once,
// but a key that appears in two batches is looked up in both.
std::vector<std::string> Cache::getBulk(const std::vector<std::string>& keys, int batchSize, const CachableKind& kind,
                                        AnyBulkCompletion batchCompletion, AnyBulkCompletion finalCompletion) {
    std::vector<std::string> tokens{makeToken(), makeToken()};
    if (keys.empty()) {
        if (finalCompletion) finalCompletion({}, CacheError::emptyBulk(), {});
        return tokens;
    }
    std::vector<std::vector<std::string>> batches;
    for (const auto& key : keys) {
        // Five keys with a batch size of 2 make batches of 2, 2 and 1. A size of zero or less puts
        // all keys into one batch.
        if (batches.empty() || (batchSize > 0 && batches.back().size() >= static_cast<std::size_t>(batchSize)))
            batches.emplace_back();
        batches.back().push_back(key);
    }
    auto state = std::make_shared<BulkState>();
    auto self = shared_from_this();
    // Moved to the global queue because the loop blocks its thread while it waits for each batch.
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
                              // Merged before the batch completion is called, as that call moves
                              // the maps away.
                              state->values = Mornel::merged(state->values, values);
                              state->metadata = Mornel::merged(state->metadata, metadata);
                              // A batch that found nothing also reports an error, so one empty
                              // batch beside a successful one makes the final result partial.
                              if (error) state->failed = true;
                              if (batchCompletion) batchCompletion(std::move(values), std::move(error), std::move(metadata));
                              state->lock.unlock();
                              state->group.leave();
                          });
            // Holds back the next batch until this one has been merged and reported; after the
            // last batch the totals are complete.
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
