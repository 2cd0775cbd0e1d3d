/*
 * Helpers for testing cache levels: a lookup that waits for its completion, and a level that
 * answers from a table in memory. lookup() works with any Cache and packs the completion's three
 * arguments into one Answer. TableCache records the keys and tokens it is given, so a test can
 * check what the code above it asked for as well as what came back.
 */
#pragma once

#include "Ostrel/Sources/Core/Cache.hpp"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

namespace OstrelTests {

// What one completion-style lookup answered.
template <class T>
struct Answer {
    // The three parts stay optional as delivered, so a test can tell absent metadata from empty
    // metadata.
    std::optional<T> value;
    std::optional<Ostrel::CacheError> error;
    std::optional<Ostrel::Metadata> metadata;
};

// Runs a lookup and waits (bounded) for its completion.
template <class T>
std::optional<Answer<T>> lookup(Ostrel::Cache& cache, const std::string& key,
                                std::optional<std::string> token = std::nullopt) {
    // The completion shares ownership, so an answer that arrives after the time limit still finds
    // a live promise.
    auto promise = std::make_shared<std::promise<Answer<T>>>();
    auto future = promise->get_future();
    cache.get<T>(key, std::move(token), false,
                 [promise](std::optional<T> value, std::optional<Ostrel::CacheError> error,
                           std::optional<Ostrel::Metadata> metadata) {
                     promise->set_value({std::move(value), std::move(error), std::move(metadata)});
                 });
    // An empty result means that no answer came within ten seconds; a miss is an Answer that
    // carries an error.
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) return std::nullopt;
    return future.get();
}

// A level that answers from a fixed table of byte blocks and records what it
// was asked; completions run inside the call.
class TableCache final : public Ostrel::Cache {
public:
    using Cache::get;
    using Cache::set;
    std::map<std::string, std::string> values;
    std::map<std::string, Ostrel::Metadata> stored;
    // Both forms of get add to this list, repeats and misses included, in the order of the calls.
    std::vector<std::string> asked;
    std::vector<std::string> tokens;
    std::optional<Ostrel::CacheError> failure;  // answered instead of a miss

    std::string get(const std::string& key, Ostrel::ProgressCallback, std::optional<std::string> token, bool,
                    const Ostrel::CachableKind& kind, Ostrel::AnyCompletion completion) override {
        asked.push_back(key);
        // value_or evaluates its argument first, so makeToken() runs even when the caller supplied
        // a token.
        std::string used = token.value_or(Ostrel::makeToken());
        tokens.push_back(used);
        auto found = values.find(key);
        if (found == values.end()) {
            completion(std::nullopt, failure.value_or(Ostrel::CacheError::miss()), std::nullopt);
        } else {
            completion(kind.fromData(Foundation::Data::fromString(found->second)), std::nullopt,
                       Ostrel::Metadata{{"from", "table"}});
        }
        return used;
    }
    std::optional<Ostrel::AnyLookup> get(const std::string& key, int, std::optional<std::string>,
                                         const Ostrel::CachableKind& kind) override {
        asked.push_back(key);
        auto found = values.find(key);
        // The synchronous form reports a miss as an empty result and does not consult failure.
        if (found == values.end()) return std::nullopt;
        return Ostrel::AnyLookup{kind.fromData(Foundation::Data::fromString(found->second)),
                                 Ostrel::Metadata{{"from", "table"}}};
    }
    Ostrel::Metadata set(const std::string& key, const Ostrel::AnyCachable& value,
                         const Ostrel::Metadata& metadata) override {
        // A value that cannot be turned into data is stored as an empty string, so the key still
        // counts as found.
        values[key] = value.toData().value_or(Foundation::Data{}).toString();
        auto copy = metadata;
        // The added entry shows a caller that the returned metadata passed through this level.
        copy["table"] = "yes";
        stored[key] = copy;
        return copy;
    }
    // Nothing can be pending here, because get has run its completion before it returns.
    void cancelRequest(const std::string&) override {}
};

} // namespace OstrelTests
