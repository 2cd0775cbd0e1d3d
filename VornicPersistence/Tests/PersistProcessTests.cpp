// A save in one process is restored by another through the real user-defaults
// file. The second process is this test binary again, running
// PersistChild.DISABLED_Launch with the parent's sandbox root.
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Tools/TestSupport/ChildTest.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"
#include "VornicPersistence/Tests/PersistTestSupport.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace PersistTests;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t processBuild = 31;

// The user defaults, with writes of the backup that take a while (a slow disk).
class SlowStorage final : public VornicPersistence::PersistStoreMiddlewareStorage {
public:
    void persistState(std::string text, std::string_view key) override {
        if (key == VornicPersistence::storagePersistenceKey) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        defaults_->persistState(std::move(text), key);
    }
    std::optional<std::string> getPersistedState(std::string_view key) const override { return defaults_->getPersistedState(key); }
    void removePersistedState(std::string_view key) override { defaults_->removePersistedState(key); }
    std::vector<std::int64_t> snapshotVersions() const override { return defaults_->snapshotVersions(); }
    void synchronize() override { defaults_->synchronize(); }

private:
    std::shared_ptr<VornicPersistence::UserDefaultsStorage> defaults_ = VornicPersistence::UserDefaultsStorage::standard();
};

std::unique_ptr<VornicPersistence::PersistStore<Progress>> standardPersist(bool slow = false) {
    std::shared_ptr<VornicPersistence::PersistStoreMiddlewareStorage> storage;
    if (slow) {
        storage = std::make_shared<SlowStorage>();
    } else {
        storage = VornicPersistence::UserDefaultsStorage::standard();
    }
    return std::make_unique<VornicPersistence::PersistStore<Progress>>(
        storage, testKey, processBuild, std::vector<VornicPersistence::Migration>{}, std::nullopt, [] { return initialProgress(); });
}

// Runs the child launch in the sandbox `home`; returns its exit status.
int runChild(const fs::path& home) {
    const fs::path tmp = home / "child-tmp";
    fs::create_directories(tmp);
    return TestSupport::runChildTest("PersistChild.DISABLED_Launch",
                                     {"ZAVE_PERSIST_CHILD_HOME=" + home.string(), "TMPDIR=" + tmp.string()});
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(PersistProcess, AnotherProcessRestoresTheStateAndItsExitFlushesItsLastSave) {
    const fs::path home = TestSupport::sandboxRoot();
    {
        auto persist = standardPersist();
        auto store = makeStore(*persist);
        auto promise = store->dispatch(SetName("from the parent"));
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
        persist->flush();
    }
    Foundation::UserDefaults::resetShared();

    ASSERT_EQ(runChild(home), 0);
    EXPECT_EQ(fileText(home / "child-restored.txt"), "from the parent");

    // The child's last save was still queued when it left; its orderly exit wrote it.
    Foundation::UserDefaults::resetShared();
    auto persist = standardPersist();
    auto store = makeStore(*persist);
    EXPECT_EQ(store->getState()->name, "from the parent");
    EXPECT_EQ(store->getState()->level, 99);
}

TEST(PersistChild, DISABLED_Launch) {
    const char* home = std::getenv("ZAVE_PERSIST_CHILD_HOME");
    ASSERT_NE(home, nullptr);
    setenv("ZAVE_HOME", home, 1);
    Foundation::UserDefaults::resetShared();
    // Kept to the end of the process, as the app keeps its store: held from
    // static storage, never destroyed, and so not a leak.
    static auto* const persist = standardPersist(true).release();
    static auto* const store = makeStore(*persist).release();
    std::ofstream(fs::path(home) / "child-restored.txt") << store->getState()->name;
    auto promise = store->dispatch(SetLevel(99));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !promise.isPending(); }));
}
