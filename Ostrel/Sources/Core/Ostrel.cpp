/*
 * Builds the shared cache chain on first use and holds the limit and blacklist of its memory
 * level. Two locks divide the work: one serialises building and replacing the chain, the other
 * guards the settings. Building a chain installs the default patterns and so takes the settings
 * mutex, which is not recursive. For that reason cache() must never be called while that mutex is
 * held.
 */
#include "Ostrel/Sources/Core/Ostrel.hpp"

#include "Mornel/Sources/Concurrency/OSCompatibleLock.hpp"
#include "Ostrel/Sources/Core/ComposedCache.hpp"
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Ostrel/Sources/Core/MemoryCache.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCache.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

namespace Ostrel {

namespace {

// As regular expressions, these ask for one character of any kind and then a literal dot and
// extension, so ".mp3" on its own does not match.
constexpr std::array<const char*, 5> defaultPatterns{".\\.mp3", ".\\.mp4", ".\\.mpeg", ".\\.mov", ".\\.wav"};

// The settings are read by lookups on any thread while callers change them:
// one mutex keeps each read and change whole.
struct Settings {
    std::mutex mutex;
    std::optional<std::int64_t> limit;
    std::vector<BlacklistElement> blacklist;
};

Settings& settings() {
    // A local static is built on first use, in a thread-safe way, so code that runs during static
    // initialisation can use it too.
    static Settings instance;
    return instance;
}

Mornel::OSCompatibleLock& initCacheLock() {
    static Mornel::OSCompatibleLock lock;
    return lock;
}

// Written under initCacheLock or by configureSharedCache; read without the lock.
std::shared_ptr<Cache>& storedCache() {
    static std::shared_ptr<Cache> stored;
    return stored;
}

// Readers skip the lock, so the shared pointer itself must be loaded and stored atomically; a
// plain copy during a store would be a data race.
std::shared_ptr<Cache> loadStored() { return std::atomic_load(&storedCache()); }
void storeStored(std::shared_ptr<Cache> value) { std::atomic_store(&storedCache(), std::move(value)); }

} // namespace

std::shared_ptr<Cache> initCache(std::vector<std::shared_ptr<Foundation::URLProtocol>> urlProtocols, int maxConcurrentNetworkOperations) {
    // Runs before the levels exist, so the patterns apply from the first value. It also runs for
    // each later chain, which brings back default patterns removed in the meantime.
    setupMemoryBlacklist();
    auto memory = std::make_shared<MemoryCache>();
    auto disk = std::make_shared<DiskCache>();
    auto inner = std::make_shared<ComposedCache>(memory, disk);
    auto network = std::make_shared<NetworkCache>(maxConcurrentNetworkOperations, std::nullopt, std::move(urlProtocols));
    return std::make_shared<ComposedCache>(inner, network);
}

std::shared_ptr<Cache> cache() {
    if (auto stored = loadStored()) return stored;
    initCacheLock().lock();
    // Loaded again because another thread may have built the chain while this one waited; without
    // it two callers could end up with different chains.
    auto stored = loadStored();
    if (!stored) {
        stored = initCache({}, NetworkCache::maxConcurrentNetworkOperations);
        storeStored(stored);
    }
    initCacheLock().unlock();
    return stored;
}

void configureSharedCache(std::vector<std::shared_ptr<Foundation::URLProtocol>> urlProtocols, int maxConcurrentNetworkOperations) {
    auto built = initCache(std::move(urlProtocols), maxConcurrentNetworkOperations);
    // The lock orders this store after a first build already under way in cache(), which would
    // otherwise overwrite the configured chain with the default one.
    initCacheLock().lock();
    storeStored(std::move(built));
    initCacheLock().unlock();
}

std::optional<std::int64_t> memorySizeLimit() {
    std::lock_guard guard(settings().mutex);
    return settings().limit;
}

void setMemorySizeLimit(std::optional<std::int64_t> limit) {
    {
        // The inner scope releases the mutex before cache() runs, since a first build locks it
        // again. Removing the limit needs no cleaning.
        std::lock_guard guard(settings().mutex);
        settings().limit = limit;
    }
    if (limit) cache()->cleanIfNeeded();
}

void setupMemoryBlacklist() {
    std::lock_guard guard(settings().mutex);
    auto& list = settings().blacklist;
    for (const char* text : defaultPatterns) {
        auto element = BlacklistElement::pattern(text);
        if (!element) continue;
        // Compares the expressions, so repeated setup adds no duplicates.
        const bool listed = std::any_of(list.begin(), list.end(), [&](const BlacklistElement& e) {
            return e.isPattern() && e.regExp() == element->regExp();
        });
        if (!listed) list.push_back(std::move(*element));
    }
}

void addMemoryBlacklist(const BlacklistElement& element) {
    {
        std::lock_guard guard(settings().mutex);
        auto& list = settings().blacklist;
        if (std::find(list.begin(), list.end(), element) != list.end()) return;
    }
    // Building the chain first gets the default patterns installed before the list is cleared; a
    // later first build would add them next to the catch-all element. The mutex is free during the
    // build, so the list is checked again afterwards for other elements.
    if (element.isAll()) cache();
    std::lock_guard guard(settings().mutex);
    auto& list = settings().blacklist;
    if (element.isAll()) list.clear();
    else if (std::find(list.begin(), list.end(), element) != list.end()) return;
    list.push_back(element);
}

void removeMemoryBlacklist(const BlacklistElement& element) {
    if (element.isAll()) {
        cleanMemoryBlacklist();
        return;
    }
    std::lock_guard guard(settings().mutex);
    auto& list = settings().blacklist;
    if (auto found = std::find(list.begin(), list.end(), element); found != list.end()) list.erase(found);
}

void cleanMemoryBlacklist() {
    // Forces the first build now, for otherwise its default patterns would reappear in the emptied
    // list.
    cache();
    std::lock_guard guard(settings().mutex);
    settings().blacklist.clear();
}

std::vector<BlacklistElement> memoryBlacklist() {
    std::lock_guard guard(settings().mutex);
    return settings().blacklist;
}

bool shouldSaveInMemory(const std::string& key) {
    std::lock_guard guard(settings().mutex);
    const auto& list = settings().blacklist;
    // One hit of any sort is enough to refuse, so the order of the three passes doesn't change the
    // answer. An empty list admits every key.
    if (std::any_of(list.begin(), list.end(), [](const BlacklistElement& e) { return e.isAll(); })) return false;
    for (const auto& element : list)
        if (element.isPattern() && element.matches(key)) return false;
    for (const auto& element : list)
        if (element.isSimple() && element.matches(key)) return false;
    return true;
}

} // namespace Ostrel
