/*
 * Gives the persistence tests a small state to save, an in-memory storage and a factory that joins
 * a store to a PersistStore. Tests change the state through the updaters at the end, and whatever
 * the persistence layer writes lands in the storage's map, where it can be read back or replaced
 * by hand. One mutex guards the map, the write count and the gate. A test that calls hold() must
 * later call release(), or the state writes begun in between stay blocked.
 */
#pragma once

#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Promises/Promise.hpp"
#include "Platform/Vornic/Store.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace PersistTests {

struct Settings {
    bool sound = true;
    std::int64_t volume = 5;
    // The strings are the stored JSON names. The tests also spell them out in literal JSON, so a
    // renamed key no longer matches those literals.
    static const Foundation::CodingKeys<Settings>& codingKeys() {
        static const Foundation::CodingKeys<Settings> keys{{"sound", &Settings::sound}, {"volume", &Settings::volume}};
        return keys;
    }
    bool operator==(const Settings&) const = default;
};

// The app's progress as the tests persist it.
struct Progress : Vornic::State {
    // These defaults matter to the tests: a field absent from stored JSON is expected to come back
    // with its value from here.
    std::string name = "new";
    std::int64_t level = 1;
    std::vector<std::string> done;
    Settings settings;
    double score = 0;
    static const Foundation::CodingKeys<Progress>& codingKeys() {
        static const Foundation::CodingKeys<Progress> keys{{"name", &Progress::name},
                                                           {"level", &Progress::level},
                                                           {"done", &Progress::done},
                                                           {"settings", &Progress::settings},
                                                           {"score", &Progress::score}};
        return keys;
    }
    bool operator==(const Progress&) const = default;
};

// Storage in memory, counting writes; a write can be held at a gate.
class MemoryStorage : public VornicPersistence::PersistStoreMiddlewareStorage, public VornicPersistence::LegacyMigrationLog {
public:
    // Only writes under the main state key are counted and can be held; other keys go straight to
    // the map. The gate is copied under the lock but waited on without it, because release() needs
    // the same mutex and could never open a gate whose waiter held it.
    void persistState(std::string text, std::string_view key) override {
        std::optional<Promises::Promise<void>> gate;
        {
            std::lock_guard lock(mutex_);
            if (key == VornicPersistence::storagePersistenceKey) {
                // Counted before the wait, so a test can see that a write has begun while the map
                // still holds the old text.
                ++stateWrites_;
                gate = gate_;
            }
        }
        if (gate) (void)gate->wait();
        std::lock_guard lock(mutex_);
        values_[std::string(key)] = std::move(text);
    }
    std::optional<std::string> getPersistedState(std::string_view key) const override {
        std::lock_guard lock(mutex_);
        auto found = values_.find(std::string(key));
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void removePersistedState(std::string_view key) override {
        std::lock_guard lock(mutex_);
        values_.erase(std::string(key));
    }
    std::vector<std::int64_t> snapshotVersions() const override {
        std::lock_guard lock(mutex_);
        std::vector<std::int64_t> versions;
        const std::string prefix(VornicPersistence::storagePersistenceSnapshotPrefix);
        // The map sorts keys as text, so versions 9 and 10 come back as 10, 9. A key ending in
        // "before_120" gives 120; a suffix that is not a number makes stoll throw.
        for (const auto& [key, value] : values_)
            if (key.rfind(prefix, 0) == 0) versions.push_back(std::stoll(key.substr(prefix.size())));
        return versions;
    }
    void synchronize() override {}
    bool isMigrationPerformed(const std::string& id) const override { return legacy.count(id) > 0; }

    // Bypasses both the gate and the counter, so a test can plant stored text without changing
    // stateWrites().
    void set(std::string_view key, std::string text) {
        std::lock_guard lock(mutex_);
        values_[std::string(key)] = std::move(text);
    }
    std::optional<std::string> get(std::string_view key) const { return getPersistedState(key); }
    int stateWrites() const {
        std::lock_guard lock(mutex_);
        return stateWrites_;
    }
    // Holds every write of the backup from now on until release().
    void hold() {
        std::lock_guard lock(mutex_);
        // A gate already in place is kept, so calling hold() twice still needs just one release()
        // and strands no earlier writer.
        if (!gate_) gate_ = Promises::Promise<void>();
    }
    void release() {
        std::optional<Promises::Promise<void>> gate;
        {
            std::lock_guard lock(mutex_);
            // Swapping with the empty local clears the gate under the lock: writes that start
            // afterwards pass without waiting.
            gate.swap(gate_);
        }
        // Fulfilled after the lock is dropped, since a woken writer takes the same mutex to store
        // its text. Without an earlier hold() this does nothing.
        if (gate) gate->fulfill();
    }

    // Ids for which isMigrationPerformed answers true; empty at first, so no migration counts as
    // performed until a test adds it.
    std::set<std::string> legacy;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    int stateWrites_ = 0;
    std::optional<Promises::Promise<void>> gate_;  // set while writes are held
};

inline const std::string testKey = "test-key-0123456789abcdef0123456789";

struct NoDependencies : Vornic::SideEffectDependencyContainer {};
using ProgressStore = Vornic::Store<Progress, NoDependencies>;

// The interceptor and the state initializer must come from the same persist object, so that
// loading and saving share one setup.
inline std::unique_ptr<ProgressStore> makeStore(const VornicPersistence::PersistStore<Progress>& persist) {
    return std::make_unique<ProgressStore>(std::vector<Vornic::Interceptor>{persist.vornicInterceptor()},
                                           persist.vornicStateInitializer(),
                                           [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
}

// The name differs from the default "new", so a test can tell this state from a
// default-constructed one.
inline Progress initialProgress() {
    Progress progress;
    progress.name = "initial";
    return progress;
}

// Sets fields of the progress.
struct SetName : Vornic::StateUpdater<Progress> {
    explicit SetName(std::string n) : name(std::move(n)) {}
    std::string name;
    void updateState(Progress& state) const override { state.name = name; }
};
struct SetLevel : Vornic::StateUpdater<Progress> {
    explicit SetLevel(std::int64_t l) : level(l) {}
    std::int64_t level;
    void updateState(Progress& state) const override { state.level = level; }
};
struct SetScore : Vornic::StateUpdater<Progress> {
    explicit SetScore(double s) : score(s) {}
    double score;
    void updateState(Progress& state) const override { state.score = score; }
};

} // namespace PersistTests
