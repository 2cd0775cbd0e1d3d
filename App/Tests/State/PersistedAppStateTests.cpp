// The app state through the real persistent store: encrypted in the sandbox's
// user defaults, restored by a second process, a damaged backup kept aside,
// and a state that cannot be encoded never stopping later saves.
#include "App/Tests/State/StateTestSupport.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

using namespace StateTests;
namespace fs = std::filesystem;

namespace {

// The persist, `storeRaw` and the reading of the aborted backup all have to use this one key, or a
// backup sealed by one could not be opened by another.
const std::string stateKey = "app-state-test-key-5d1c0a9e7b3f42a8";
constexpr std::int64_t build = 12;

struct NoDependencies : Vornic::SideEffectDependencyContainer {};
using AppStore = Vornic::Store<AppState, NoDependencies>;

// Every call builds a new persist over the standard user defaults, with no migrations. The closure
// supplies the state to start from when no stored one can be restored.
std::unique_ptr<VornicPersistence::PersistStore<AppState>> standardPersist() {
    return std::make_unique<VornicPersistence::PersistStore<AppState>>(
        VornicPersistence::UserDefaultsStorage::standard(), stateKey, build, std::vector<VornicPersistence::Migration>{},
        std::nullopt, [] { return AppState(); });
}

// The same persist serves the store twice: its initializer supplies the starting state and its
// interceptor sees the actions dispatched later. Callers declare the persist before the store, so
// the store is destroyed first.
std::unique_ptr<AppStore> makeStore(const VornicPersistence::PersistStore<AppState>& persist) {
    return std::make_unique<AppStore>(std::vector<Vornic::Interceptor>{persist.vornicInterceptor()},
                                      persist.vornicStateInitializer(),
                                      [](Vornic::DispatchFunction, auto) { return std::make_shared<NoDependencies>(); });
}

// Replaces the persisted slices (a test's stand-in for the app's updaters).
struct ReplacePersisted : Vornic::StateUpdater<AppState> {
    explicit ReplacePersisted(AppState s) : state(std::move(s)) {}
    AppState state;
    // `mivell` is not copied although it is persisted too, so the store keeps its own. The
    // transient slices are left alone as well.
    void updateState(AppState& current) const override {
        current.userData = state.userData;
        current.turnstilesState = state.turnstilesState;
        current.migrationState = state.migrationState;
        current.restorableClassState = state.restorableClassState;
        current.internalMigration = state.internalMigration;
    }
};

// Writes a level as it is, even one the app's updaters refuse.
struct ForceLevel : Vornic::StateUpdater<AppState> {
    explicit ForceLevel(double l) : level(l) {}
    double level;
    void updateState(AppState& state) const override { state.userData.userLevel = level; }
};

// Waits for the action to settle before returning, so that a `flush` right after it finds the new
// state. The main queue is pumped meanwhile, as a blocked main thread could hold the dispatch up.
template <class Action>
void dispatchAndWait(AppStore& store, Action action) {
    auto promise = store.dispatch(std::move(action));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
}

// Hands the sandbox over in an environment variable, since the child shares no memory with this
// process. Callers take 0 as success.
int runChild(const fs::path& home) {
    return TestSupport::runChildTest("AppStateChild.DISABLED_Restore", {"ZAVE_APP_STATE_CHILD_HOME=" + home.string()});
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a result the
// child never wrote fails the comparison with the expected text.
std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Seals a raw state as the stored backup of this build.
void storeRaw(const Foundation::AnyJSON::Object& raw) {
    // Goes around the store on purpose: the raw object may hold values that `AppState` itself
    // could never encode, such as a migration state of 7.
    auto sealed = VornicPersistence::RawBackup{VornicPersistence::MigrationsMetadata{}, raw}.sealed(stateKey);
    ASSERT_TRUE(sealed);
    auto storage = VornicPersistence::UserDefaultsStorage::standard();
    storage->persistState(*sealed, VornicPersistence::storagePersistenceKey);
    storage->synchronize();
}

} // namespace

TEST(PersistedAppState, ASecondProcessRestoresTheStateEqual) {
    const fs::path home = TestSupport::sandboxRoot();
    const AppState filled = filledState();
    {
        auto persist = standardPersist();
        auto store = makeStore(*persist);
        dispatchAndWait(*store, ReplacePersisted(filled));
        // Writes out the pending save before the store and the persist go away at the end of the
        // block.
        persist->flush();
    }
    Foundation::UserDefaults::resetShared();

    // Nothing of the user's data is stored in the clear.
    for (const auto& entry : fs::recursive_directory_iterator(home))
        if (entry.is_regular_file()) {
            EXPECT_EQ(fileText(entry.path()).find("Zephyrine"), std::string::npos) << entry.path();
        }

    // Has to come after the scan above: the child writes `restored-state.json` into the same home
    // in the clear, with the name the scan looks for.
    ASSERT_EQ(runChild(home), 0);
    EXPECT_EQ(fileText(home / "restored-state.json"), encoded(filled));
}

// The `DISABLED_` prefix keeps this out of ordinary runs; it is the child's half of the test above
// and needs the variable set by `runChild`.
TEST(AppStateChild, DISABLED_Restore) {
    const char* home = std::getenv("ZAVE_APP_STATE_CHILD_HOME");
    ASSERT_NE(home, nullptr);
    // The order matters here: the home is set first, then the shared defaults are reset, and only
    // then is a persist made over them.
    setenv("ZAVE_HOME", home, 1);
    Foundation::UserDefaults::resetShared();
    auto persist = standardPersist();
    auto store = makeStore(*persist);
    const auto state = store->getState();
    EXPECT_EQ(state->userData, filledState().userData);
    EXPECT_EQ(state->restorableClassState, filledState().restorableClassState);
    std::ofstream(fs::path(home) / "restored-state.json", std::ios::binary) << encoded(*state);
}

TEST(PersistedAppState, ALaterAbortedBackupReplacesTheEarlierOne) {
    // Both backups are well-formed but hold a migration state out of range, 7 and then 9, so
    // neither can be restored. They are built from different states, so the comparison at the end
    // can tell them apart.
    auto first = rawObject(encoded(filledState()));
    edit(first, {"migrationState", "rawValue"}, Foundation::AnyJSON(7));
    auto second = rawObject(encoded(AppState()));
    edit(second, {"migrationState", "rawValue"}, Foundation::AnyJSON(9));
    for (const auto& raw : {first, second}) {
        storeRaw(raw);
        auto persist = standardPersist();
        auto store = makeStore(*persist);
        // The app starts from the initial state each time.
        EXPECT_EQ(store->getState()->userData, Models::UserData());
        persist->flush();
    }
    auto kept = VornicPersistence::UserDefaultsStorage::standard()->getPersistedState(
        VornicPersistence::storagePersistenceAbortedKey);
    ASSERT_TRUE(kept);
    auto aborted = VornicPersistence::RawBackup::open(*kept, stateKey);
    ASSERT_TRUE(aborted);
    // One slot holds the aborted backup, and it must contain the raw state with the 9, exactly as
    // it was stored.
    EXPECT_EQ(aborted->rawState, second);
}

// JSON has no number for NaN, so the middle one of three saves cannot be encoded. Flushing after
// each dispatch gives every level a save of its own; without that, 3.25 could replace NaN before
// it was ever encoded.
TEST(PersistedAppState, AStateWithANumberJSONHasNoFormForIsLoggedAndLaterSavesGoOn) {
    std::vector<std::string> errors;
    std::mutex mutex;
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) {
        std::lock_guard lock(mutex);
        if (entry.level >= Runtime::Log::Level::error) errors.push_back(entry.message);
    });
    {
        auto persist = standardPersist();
        auto store = makeStore(*persist);
        dispatchAndWait(*store, ForceLevel(2.5));
        persist->flush();
        dispatchAndWait(*store, ForceLevel(std::nan("")));
        persist->flush();
        dispatchAndWait(*store, ForceLevel(3.25));
        persist->flush();
    }
    // The store and the persist are gone by now, and the sink refers to the local vector and
    // mutex, so it is taken down before the messages are read.
    Runtime::Log::resetSink();
    bool encodingLogged = false;
    for (const auto& line : errors) encodingLogged |= line.find("saved as text") != std::string::npos;
    EXPECT_TRUE(encodingLogged);

    Foundation::UserDefaults::resetShared();
    auto persist = standardPersist();
    auto store = makeStore(*persist);
    // A result of 2.5 would mean that saving stopped at the NaN, and 1.0 that nothing was restored
    // at all.
    EXPECT_EQ(store->getState()->userData.userLevel, 3.25);
}
