/*
 * Measures how long operations take by keeping a queue of start times for each key. The push and
 * pop closures made by live share one table, which lives as long as some copy of them does, and
 * both hold its lock for their whole run. A pullback adds no table: it puts words in front of the
 * key and calls the closures of the cache it came from.
 */
#include "Quivet/Sources/Shared/TimingCache.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace Quivet {
namespace {

struct KeyHash {
    std::size_t operator()(const TimingCache::Key& key) const noexcept {
        // A key without an identifier starts from a fixed seed. Collisions do no harm, since key
        // equality makes the final decision.
        std::size_t hash = key.id ? std::hash<std::string>{}(*key.id) : 0x9e3779b97f4a7c15ULL;
        for (const auto& word : key.categories) hash = hash * 31 + std::hash<std::string>{}(word);
        return hash;
    }
};

struct Table {
    Mornel::OSCompatibleLock lock;
    std::unordered_map<TimingCache::Key, std::deque<Foundation::Date>, KeyHash> starts;
};

std::vector<std::string> joined(const std::vector<std::string>& prefix, const std::vector<std::string>& words) {
    std::vector<std::string> all;
    all.reserve(prefix.size() + words.size());
    all.insert(all.end(), prefix.begin(), prefix.end());
    all.insert(all.end(), words.begin(), words.end());
    return all;
}

} // namespace

TimingCache TimingCache::live(Oclund::TimeProvider timeProvider) {
    auto table = std::make_shared<Table>();
    TimingCache cache;
    cache._push = [table, timeProvider](const std::vector<std::string>& categories, const std::optional<std::string>& id) {
        std::lock_guard guard(table->lock);
        // The first push of a key creates its empty queue here and returns 1.
        auto& list = table->starts[Key{categories, id}];
        list.push_back(timeProvider.time());
        return static_cast<std::int64_t>(list.size());
    };
    cache._pop = [table, timeProvider](const std::vector<std::string>& categories, const std::optional<std::string>& id) {
        std::lock_guard guard(table->lock);
        auto found = table->starts.find(Key{categories, id});
        if (found == table->starts.end() || found->second.empty()) return PopResult::noMatch();
        const Foundation::Date start = found->second.front();
        found->second.pop_front();
        // Starts are matched first in, first out. With starts at 10 and 12, a pop at 15 yields 5
        // seconds with 1 remaining.
        const double duration = timeProvider.time().timeIntervalSince1970() - start.timeIntervalSince1970();
        const auto remaining = static_cast<std::int64_t>(found->second.size());
        // An emptied key reads like an absent one; dropping it keeps the table
        // from growing with every distinct key ever timed.
        if (found->second.empty()) table->starts.erase(found);
        return PopResult::matchedPush(duration, remaining);
    };
    return cache;
}

TimingCache TimingCache::pullback(std::vector<std::string> categories) const {
    TimingCache cache;
    // The base is captured by value, yet its closures still point at the same table. Prefixes nest
    // outward: pulling back by "a", then by "b", and pushing "c" uses the key a, b, c.
    cache._push = [base = *this, categories](const std::vector<std::string>& words, const std::optional<std::string>& id) {
        return base._push(joined(categories, words), id);
    };
    cache._pop = [base = *this, categories](const std::vector<std::string>& words, const std::optional<std::string>& id) {
        return base._pop(joined(categories, words), id);
    };
    return cache;
}

} // namespace Quivet
