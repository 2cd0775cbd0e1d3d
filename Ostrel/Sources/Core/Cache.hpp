#pragma once

#include "Ostrel/Sources/Core/CacheError.hpp"
#include "Ostrel/Sources/Core/Cachable.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ostrel {

using ProgressCallback = std::function<void(double)>;
using AnyCompletion =
    std::function<void(std::optional<AnyCachable>, std::optional<CacheError>, std::optional<Metadata>)>;
template <class T>
using Completion = std::function<void(std::optional<T>, std::optional<CacheError>, std::optional<Metadata>)>;

// What a synchronous lookup found.
struct AnyLookup {
    std::optional<AnyCachable> value;
    Metadata metadata;
};
template <class T>
struct Lookup {
    std::optional<T> value;
    Metadata metadata;
};

// Values of many keys, their error for the whole list and their metadata.
using AnyBulkCompletion = std::function<void(std::map<std::string, AnyCachable>, std::optional<CacheError>,
                                             std::map<std::string, Metadata>)>;
template <class T>
using BulkCompletion =
    std::function<void(std::map<std::string, T>, std::optional<CacheError>, std::map<std::string, Metadata>)>;

// A new random token in its standard text form.
std::string makeToken();

// One level of the media cache, or a chain of levels. Every lookup asks for
// one kind of value; a level hands back values of that kind only.
class Cache : public std::enable_shared_from_this<Cache> {
public:
    virtual ~Cache() = default;

    // Completion-style lookup; returns the token under which it runs.
    virtual std::string get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                            bool isUserInitiated, const CachableKind& kind, AnyCompletion completion) = 0;
    // Synchronous lookup; `levels` says how many levels below the first a chain may ask.
    virtual std::optional<AnyLookup> get(const std::string& key, int levels, std::optional<std::string> token,
                                         const CachableKind& kind) = 0;
    // Stores the value as far as the level stores anything; returns the metadata as stored.
    virtual Metadata set(const std::string& key, const AnyCachable& value, const Metadata& metadata) = 0;
    virtual void cancelRequest(const std::string& token) = 0;
    // Drops what exceeds the level's limits; nothing by default.
    virtual void cleanIfNeeded() {}
    // The levels inside this cache for which `matches` holds (this cache
    // itself by default, when it matches).
    virtual std::vector<std::shared_ptr<Cache>> underlyingCaches(const std::function<bool(const Cache&)>& matches);

    // A chain with this cache first and `other` second.
    std::shared_ptr<Cache> composed(std::shared_ptr<Cache> other);

    template <class C>
    std::vector<std::shared_ptr<C>> underlyingCaches() {
        std::vector<std::shared_ptr<C>> result;
        for (auto& cache : underlyingCaches([](const Cache& c) { return dynamic_cast<const C*>(&c) != nullptr; }))
            result.push_back(std::static_pointer_cast<C>(cache));
        return result;
    }

    // Typed forms.
    template <CachableValue T>
    std::string get(const std::string& key, ProgressCallback progress, std::optional<std::string> token,
                    bool isUserInitiated, Completion<T> completion) {
        return get(key, std::move(progress), std::move(token), isUserInitiated, CachableKind::of<T>(),
                   typed<T>(std::move(completion)));
    }
    template <CachableValue T>
    std::string get(const std::string& key, std::optional<std::string> token, bool isUserInitiated,
                    Completion<T> completion) {
        return get<T>(key, nullptr, std::move(token), isUserInitiated, std::move(completion));
    }
    template <CachableValue T>
    std::optional<Lookup<T>> get(const std::string& key, int levels, std::optional<std::string> token = std::nullopt) {
        auto found = get(key, levels, std::move(token), CachableKind::of<T>());
        if (!found) return std::nullopt;
        return Lookup<T>{unwrap<T>(found->value), std::move(found->metadata)};
    }
    template <CachableValue T>
    Metadata set(const std::string& key, T value, const Metadata& metadata) {
        return set(key, AnyCachable::make<T>(std::move(value)), metadata);
    }

    // Bulk lookups: one completion-style lookup per key, one report for the list.
    std::string getBulk(const std::vector<std::string>& keys, bool sequentially, const CachableKind& kind,
                        AnyBulkCompletion completion);
    std::vector<std::string> getBulk(const std::vector<std::string>& keys, int batchSize, const CachableKind& kind,
                                     AnyBulkCompletion batchCompletion, AnyBulkCompletion finalCompletion);

    template <CachableValue T>
    std::string getBulk(const std::vector<std::string>& keys, bool sequentially, BulkCompletion<T> completion) {
        return getBulk(keys, sequentially, CachableKind::of<T>(), typedBulk<T>(std::move(completion)));
    }
    template <CachableValue T>
    std::vector<std::string> getBulk(const std::vector<std::string>& keys, int batchSize,
                                     BulkCompletion<T> batchCompletion, BulkCompletion<T> finalCompletion) {
        return getBulk(keys, batchSize, CachableKind::of<T>(), typedBulk<T>(std::move(batchCompletion)),
                       typedBulk<T>(std::move(finalCompletion)));
    }

private:
    template <class T>
    static std::optional<T> unwrap(const std::optional<AnyCachable>& value) {
        if (!value) return std::nullopt;
        const T* typedValue = value->template as<T>();
        if (!typedValue) return std::nullopt;
        return *typedValue;
    }
    template <class T>
    static AnyCompletion typed(Completion<T> completion) {
        if (!completion) return nullptr;
        return [completion = std::move(completion)](std::optional<AnyCachable> value, std::optional<CacheError> error,
                                                    std::optional<Metadata> metadata) {
            completion(unwrap<T>(value), std::move(error), std::move(metadata));
        };
    }
    template <class T>
    static AnyBulkCompletion typedBulk(BulkCompletion<T> completion) {
        if (!completion) return nullptr;
        return [completion = std::move(completion)](std::map<std::string, AnyCachable> values,
                                                    std::optional<CacheError> error,
                                                    std::map<std::string, Metadata> metadata) {
            std::map<std::string, T> typedValues;
            for (const auto& [key, value] : values)
                if (const T* typedValue = value.template as<T>()) typedValues.emplace(key, *typedValue);
            completion(std::move(typedValues), std::move(error), std::move(metadata));
        };
    }
};

} // namespace Ostrel
