// Saving the whole state and restoring it, each against the work that cannot
// be avoided, alternating baseline and subject in one loop (wall time, since
// a write may wait for the file system) and reporting their ratio. The
// arguments are the state's size in KB and how many older per-build snapshots
// the user defaults hold beside it (a user after that many updates):
//   SaveVsSerialiseAndWrite  seal, store in the user defaults and write them
//                            (flushed to the disk in the background), against
//                            one plain JSON serialisation of the state and one
//                            write of those bytes
//   RestoreVsReadAndParse    open the user defaults from their files, unseal
//                            and decode, against one read of the plain JSON
//                            file and one decode of it into the state
// Also what sealing alone costs, and what the dispatching thread pays for a
// saved dispatch.
#include "Benchmarks/Support/Alternate.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/Foundation/Coding/JSONDecoder.hpp"
#include "Platform/Foundation/System/FileManager.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Platform/Vornic/CopyOnWriteCoding.hpp"
#include "Platform/Vornic/Store.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Record {
    std::string id;
    std::string title;
    std::int64_t level = 0;
    double score = 0;
    std::vector<std::string> tags;
    static const Foundation::CodingKeys<Record>& codingKeys() {
        static const Foundation::CodingKeys<Record> keys{{"id", &Record::id},
                                                         {"title", &Record::title},
                                                         {"level", &Record::level},
                                                         {"score", &Record::score},
                                                         {"tags", &Record::tags}};
        return keys;
    }
};

struct BenchState : Vornic::State {
    std::vector<Record> records;
    std::int64_t counter = 0;
    static const Foundation::CodingKeys<BenchState>& codingKeys() {
        static const Foundation::CodingKeys<BenchState> keys{{"records", &BenchState::records},
                                                             {"counter", &BenchState::counter}};
        return keys;
    }
};

// A state whose JSON text is about `bytes` long.
BenchState stateOfSize(std::size_t bytes) {
    BenchState state;
    std::size_t size = 0;
    for (int i = 0; size < bytes; ++i) {
        Record record{"record-" + std::to_string(i), "A pose sequence called number " + std::to_string(i), i % 7,
                      i * 0.25, {"standing", "balance", "hip opener"}};
        size += 150;
        state.records.push_back(std::move(record));
    }
    return state;
}

const std::string key = "benchmark-key-not-a-secret-0123456789";

// One fresh sandbox root for the whole program, removed at exit.
void useFreshSandbox() { static TestSupport::TemporarySandbox sandbox; }

std::size_t sizeArg(const benchmark::State& state) { return static_cast<std::size_t>(state.range(0)) * 1024; }

// One write of the bytes, which the file system flushes to the disk later.
bool writeOnce(const std::filesystem::path& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const bool ok = done == text.size();
    return ::close(fd) == 0 && ok;
}

std::size_t snapshotArg(const benchmark::State& state) { return static_cast<std::size_t>(state.range(1)); }

// Stores `count` older per-build snapshots of the size of `value`'s backup.
void storeOlderSnapshots(VornicPersistence::UserDefaultsStorage& storage, const BenchState& value, std::size_t count) {
    auto sealed = VornicPersistence::RawBackup::from(value, VornicPersistence::MigrationsMetadata{{"first"}}).sealed(key);
    for (std::size_t i = 0; i < count; ++i) storage.persistState(*sealed, storage.computeSnapshotKey(-static_cast<std::int64_t>(i) - 1));
    storage.persistState(R"({"lastStoredVersion":1})", "storage_persistence_metadata");
    storage.synchronize();
}

const std::filesystem::path& plainFile() {
    static const std::filesystem::path path = Runtime::Sandbox::root() / "plain-state.json";
    return path;
}

// Seals and writes a state of the benchmark's size into `storage`, once per iteration.
void measureSeals(benchmark::State& state, const std::shared_ptr<VornicPersistence::PersistStoreMiddlewareStorage>& storage) {
    auto value = std::make_shared<const BenchState>(stateOfSize(sizeArg(state)));
    VornicPersistence::MigrationsMetadata metadata{{"first", "second"}};
    for (auto _ : state) {
        auto operation = std::make_shared<VornicPersistence::SerializeOperation>(
            [value]() -> tl::expected<std::string, Foundation::Error> {
                return *Foundation::JSONEncoder().encodeToString(*value);
            },
            metadata, key, storage);
        operation->start();
        if (!operation->didWrite()) state.SkipWithError("not written");
    }
}

void SaveVsSerialiseAndWrite(benchmark::State& state) {
    useFreshSandbox();
    auto defaults = Foundation::UserDefaults::suite("bench-" + std::to_string(state.range(0)) + "-" +
                                                    std::to_string(state.range(1)));
    auto storage = std::make_shared<VornicPersistence::UserDefaultsStorage>(defaults);
    auto value = std::make_shared<const BenchState>(stateOfSize(sizeArg(state)));
    storeOlderSnapshots(*storage, *value, snapshotArg(state));
    VornicPersistence::MigrationsMetadata metadata{{"first", "second"}};
    std::int64_t counter = 0;
    Bench::alternate(
        state,
        [&] {
            auto text = Foundation::JSONEncoder().encodeToString(*value);
            return text && writeOnce(plainFile(), *text);
        },
        [&] {
            // A changed state each time, so that the user defaults have something to write.
            auto changed = std::make_shared<BenchState>(*value);
            changed->counter = ++counter;
            auto operation = std::make_shared<VornicPersistence::SerializeOperation>(
                [changed]() -> tl::expected<std::string, Foundation::Error> {
                    return *Foundation::JSONEncoder().encodeToString(*changed);
                },
                metadata, key, storage);
            operation->start();
            return operation->didWrite() && defaults->synchronize();
        });
    state.counters["stored_bytes"] = static_cast<double>(storage->getPersistedState("storage_persistence")->size());
}

// The same save into a storage that only keeps the text: what sealing costs
// apart from the user defaults' own work.
class KeepingStorage final : public VornicPersistence::PersistStoreMiddlewareStorage {
public:
    void persistState(std::string text, std::string_view) override { text_ = std::move(text); }
    std::optional<std::string> getPersistedState(std::string_view) const override { return text_; }
    void removePersistedState(std::string_view) override {}
    std::vector<std::int64_t> snapshotVersions() const override { return {}; }
    void synchronize() override {}

private:
    std::string text_;
};

void SealAndKeep(benchmark::State& state) {
    auto storage = std::make_shared<KeepingStorage>();
    measureSeals(state, storage);
}

void RestoreVsReadAndParse(benchmark::State& state) {
    useFreshSandbox();
    BenchState value = stateOfSize(sizeArg(state));
    const std::string plain = *Foundation::JSONEncoder().encodeToString(value);
    if (!writeOnce(plainFile(), plain)) return state.SkipWithError("cannot write the plain file");
    std::vector<VornicPersistence::Migration> migrations;
    migrations.emplace_back("first", [](VornicPersistence::RawState&) {});
    const std::string suite = "restore-" + std::to_string(state.range(0)) + "-" + std::to_string(state.range(1));
    {
        auto storage = std::make_shared<VornicPersistence::UserDefaultsStorage>(Foundation::UserDefaults::suite(suite));
        auto sealed = VornicPersistence::RawBackup::from(value, VornicPersistence::migrationsMetadata(migrations)).sealed(key);
        storage->persistState(*sealed, "storage_persistence");
        storeOlderSnapshots(*storage, value, snapshotArg(state));
    }
    Bench::alternate(
        state,
        [&] {
            auto bytes = Foundation::FileManager::defaultManager().contents(plainFile().string());
            if (!bytes) return false;
            auto decoded = Foundation::JSONDecoder().decode<BenchState>(bytes->toString());
            return decoded && decoded->records.size() == value.records.size();
        },
        [&] {
            // As at launch: the user defaults are read from their file.
            Foundation::UserDefaults::resetShared();
            auto storage = std::make_shared<VornicPersistence::UserDefaultsStorage>(Foundation::UserDefaults::suite(suite));
            auto middleware = VornicPersistence::PersistStoreMiddleware::make(storage, 1);
            VornicPersistence::PersistStoreStateInitializer<BenchState> initializer(
                middleware, key, std::nullopt, VornicPersistence::Migrator(migrations), [] { return BenchState(); });
            auto restored = initializer.restore();
            return restored.state.records.size() == value.records.size();
        });
}

// The same data as a store keeps it: the records shared between snapshots.
struct SharedState : Vornic::State {
    Vornic::CopyOnWrite<std::vector<Record>> records;
    std::int64_t counter = 0;
    static const Foundation::CodingKeys<SharedState>& codingKeys() {
        static const Foundation::CodingKeys<SharedState> keys{{"records", &SharedState::records},
                                                              {"counter", &SharedState::counter}};
        return keys;
    }
};

// A state update through the persistence's interceptor, as the main queue pays
// for it (wall time of dispatch and apply); the save itself runs on the
// persistence's queue.
void DispatchWithPersistence(benchmark::State& state) {
    useFreshSandbox();
    struct Bump : Vornic::StateUpdater<SharedState> {
        void updateState(SharedState& s) const override { ++s.counter; }
    };
    struct NoDependencies : Vornic::SideEffectDependencyContainer {};
    auto storage = std::make_shared<VornicPersistence::UserDefaultsStorage>(Foundation::UserDefaults::suite("dispatch"));
    const std::size_t size = sizeArg(state);
    VornicPersistence::PersistStore<SharedState> persist(storage, key, 1, {}, std::nullopt, [size] {
        SharedState initial;
        initial.records = stateOfSize(size).records;
        return initial;
    });
    Vornic::Store<SharedState, NoDependencies> store({persist.vornicInterceptor()}, persist.vornicStateInitializer(),
                                                      [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
    for (auto _ : state) {
        auto promise = store.dispatch(Bump());
        Dispatch::MainLoop::drain();
        benchmark::DoNotOptimize(promise.isFulfilled());
    }
    persist.flush();
}

}  // namespace

// The app's state is about 120 KB.
BENCHMARK(SaveVsSerialiseAndWrite)->Args({120, 0})->Args({120, 3})->Args({2048, 3})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SealAndKeep)->Arg(120)->Arg(2048)->Unit(benchmark::kMillisecond);
BENCHMARK(RestoreVsReadAndParse)->Args({120, 0})->Args({120, 3})->Args({2048, 3})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DispatchWithPersistence)->Arg(2048)->Unit(benchmark::kMicrosecond)->UseRealTime();
