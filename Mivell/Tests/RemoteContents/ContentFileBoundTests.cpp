/*
 * Tests the size limit on content files and how often such files are read. A file over the limit
 * is refused during download and, if it is already stored, replaced by a fresh download and
 * reported to monitoring. A counting file manager, put into the environment before the store is
 * made, forwards every operation to the platform and records whole-file reads, which shows how
 * many reads a bootstrap costs and when they happen. The last test covers how the limit is taken
 * from an environment variable.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"

#include "Platform/Runtime/Log.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>

using namespace RemoteContentsTests;
namespace RC = Mivell::RemoteContents;

namespace {

// The reference points into the store's current state, so use it within one expression and don't
// keep it across a dispatch.
const Mivell::RemoteContentsState<AppResourceContainer>& slice(const Store& store) {
    return store.getState()->mivell.remoteContents();
}

// The platform's file operations, counting the files read whole.
struct CountingFiles final : Mivell::MivellFileManager {
    // Does the real work for every override below, so tests using this type still act on actual
    // files.
    std::shared_ptr<Mivell::MivellFileManager> platform = Mivell::MivellFileManager::platform();
    // Mutable because the overrides are const but still have to count. The lock guards the map,
    // since reads may happen on a different thread from the test's.
    mutable std::mutex mutex;
    mutable std::map<std::string, int> reads;
    // Called before each whole-file read, with its path.
    std::function<void(const std::string&)> onRead;

    // Looks the path up with find rather than the index operator, so asking about a path that was
    // never read gives 0 without adding an entry.
    int readsOf(const std::string& path) const {
        std::lock_guard lock(mutex);
        auto found = reads.find(path);
        return found == reads.end() ? 0 : found->second;
    }
    // Sums over all paths, which also catches reads of files whose names the test doesn't know,
    // such as a transfer's own file.
    int allReads() const {
        std::lock_guard lock(mutex);
        int total = 0;
        for (const auto& [path, count] : reads) total += count;
        return total;
    }

    bool fileExists(const std::string& path) const override { return platform->fileExists(path); }
    tl::expected<void, Foundation::Error> removeItem(const std::string& path) const override {
        return platform->removeItem(path);
    }
    tl::expected<void, Foundation::Error> createDirectory(const std::string& path, bool intermediate) const override {
        return platform->createDirectory(path, intermediate);
    }
    bool directoryExists(const std::string& path) const override { return platform->directoryExists(path); }
    tl::expected<void, Foundation::Error> excludeFromBackup(const std::string& path) const override {
        return platform->excludeFromBackup(path);
    }
    // The count goes up before the read, so a read that finds no file is counted too. The lock is
    // released before the callback and the platform read: the mutex is not recursive, so a
    // callback that asked for a count while it was held would block.
    std::optional<Foundation::Data> contents(const std::string& path) const override {
        {
            std::lock_guard lock(mutex);
            ++reads[path];
        }
        if (onRead) onRead(path);
        return platform->contents(path);
    }
    // Asking for a size is not counted, because it doesn't load the file's bytes.
    std::optional<std::int64_t> readableFileSize(const std::string& path) const override {
        return platform->readableFileSize(path);
    }
    tl::expected<void, Foundation::Error> replaceFile(const std::string& path, const Foundation::Data& bytes) const override {
        return platform->replaceFile(path, bytes);
    }
    std::string documentsDirectory() const override { return platform->documentsDirectory(); }
};

// An error that is not a URL error gives a null pointer and so answers false.
bool isTooLarge(const Foundation::Error& error) {
    const auto* transfer = Foundation::asURLError(error);
    return transfer && transfer->code == Foundation::URLError::Code::dataLengthExceedsMaximum;
}

} // namespace

TEST_F(RemoteContentsFlow, AContentFileOverTheBoundIsNotTakenHoweverItArrives) {
    // A small gzip answer that expands to 8 MiB, served with its encoding.
    auto loopback = LoopbackServer::Server::start();
    // 8 << 20 is 8,388,608 zero bytes once expanded, eight times the 1 << 20 bound used in its
    // case. Zeros compress very well, so the bytes sent are far fewer than the bytes that result.
    const std::string bomb = LoopbackServer::gzippedZeros(8 << 20);
    loopback->route("GET", "/bomb.json", [bomb](const LoopbackServer::Request&) {
        return LoopbackServer::gzipped(bomb, "application/json");
    });

    const std::string old = served(1);
    struct Case {
        const char* name;
        Foundation::URL url;
        std::int64_t bound;
        // The cases talk to different servers, so each one first makes the process accept the
        // server it is about to use.
        std::function<void()> trust;
    };
    // The first bound is the file's own size less one, so the file is too large by exactly one
    // byte. The second must be judged by the expanded size.
    const std::vector<Case> cases{
        {"a plain file one byte over", metadataOf(1).jsonURL, static_cast<std::int64_t>(old.size()) - 1,
         [] { services().trustInThisProcess(); }},
        {"a gzip answer that expands past it", *Foundation::URL::string(loopback->baseURL() + "/bomb.json"), 1 << 20,
         [&] { loopback->trustInThisProcess(); }},
    };
    for (const auto& c : cases) {
        c.trust();
        writeFile(contentPath(), old);
        // The bound is read from the environment, so it is changed for each case before the store
        // is made and the download starts.
        manager->environment->maximumContentFileSize = c.bound;
        auto store = makeStore();
        auto done = settled(store->dispatch(RC::DownloadData(c.url)).promise());
        ASSERT_FALSE(done) << c.name;
        EXPECT_TRUE(isTooLarge(done.error())) << c.name << ": " << done.error().localizedDescription();
        EXPECT_EQ(fileText(contentPath()), old) << c.name;
        // Nothing of the transfer is left behind.
        const auto temporary = Runtime::Sandbox::root() / "tmp";
        // The temporary folder may never have been created, and checking for emptiness would throw
        // on a missing folder, so existence is tested first.
        EXPECT_TRUE(!std::filesystem::exists(temporary) || std::filesystem::is_empty(temporary)) << c.name;
    }
    // The last case switched the process to the loopback server, while the final download goes to
    // the shared services again.
    services().trustInThisProcess();
    // Within the bound the same file is taken.
    manager->environment->maximumContentFileSize = static_cast<std::int64_t>(old.size());
    auto store = makeStore();
    // The bound is inclusive: a file of exactly the maximum size is accepted, while the first case
    // above failed with a maximum one byte lower.
    EXPECT_TRUE(settled(store->dispatch(RC::DownloadData(metadataOf(1).jsonURL)).promise()));
}

TEST_F(RemoteContentsFlow, AStoredContentFileOverTheBoundIsSetAsideAndDownloadedAgain) {
    const std::string good = served(1);
    // Leaves 1000 bytes of room over the served file. The stored copy below is padded by 5000
    // spaces, so it is 4000 bytes over, while the fresh download fits.
    manager->environment->maximumContentFileSize = static_cast<std::int64_t>(good.size()) + 1000;
    // Valid JSON, but larger than allowed.
    writeFile(contentPath(), good + std::string(5000, ' '));
    AppState state;
    // The stored metadata names the same deployment as the padded file, so its size is the reason
    // for downloading again.
    state.mivell.remoteContents().metadata = metadataOf(1);
    auto store = makeStore(state);
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_EQ(fileText(contentPath()), good);
    EXPECT_EQ(requestsTo("/public/content/1/en.json"), 1u);
    EXPECT_EQ(slice(*store).resources, containerOf(good, metadataOf(1).timestamp));
    // Stops the test when there is no report, since the next line takes the first element of the
    // list.
    ASSERT_EQ(monitoring.tracked->size(), 1u);
    const auto& report = monitoring.tracked->front().event;
    EXPECT_EQ(report.categories, (std::vector<std::string>{"remote_contents", "content_file", "too_large"}));
    // The report gives the size of the rejected stored file, padding included, not that of its
    // replacement.
    EXPECT_EQ(report.info.at("size"), Mornel::JSONValue(static_cast<long long>(good.size() + 5000)));
    EXPECT_EQ(report.info.at("maximum_size"), Mornel::JSONValue(static_cast<long long>(good.size() + 1000)));
}

TEST_F(RemoteContentsFlow, DownloadedContentIsReadOnceOnTheWayToTheScreen) {
    auto files = std::make_shared<CountingFiles>();
    // Has to be in place before the bootstrap is dispatched, or its reads would go uncounted.
    manager->environment->fileManager = files;
    auto store = makeStore();
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_EQ(slice(*store).resources, containerOf(served(1), metadataOf(1).timestamp));
    EXPECT_EQ(fileText(contentPath()), served(1));
    // The downloaded bytes are read from the transfer's file, and the content
    // file written from them is not read back.
    EXPECT_EQ(files->allReads(), 1);
    // Together with the single read counted above, this shows that the one read was of a different
    // file.
    EXPECT_EQ(files->readsOf(contentPath()), 0);
}

// A later launch publishes its stored content unless the deletion check
// drops it; the file is read once, while the metadata request is in flight
// (its answer is held back here), not after it.
TEST_F(RemoteContentsFlow, ALaterLaunchReadsItsStoredContentOnceWhileTheMetadataIsAskedFor) {
    writeFile(contentPath(), served(1));
    auto slow = fault(LocalServices::Fault::Kind::delay);
    slow.delay = std::chrono::milliseconds(1500);
    // Only the first metadata request is delayed. The 1500 milliseconds give the bootstrap time to
    // read the stored file while that answer is outstanding.
    slow.times = 1;
    services().injectFault(LocalServices::Service::content, "/public/data", slow);
    auto files = std::make_shared<CountingFiles>();
    // Shared between the test and the callback, which keeps its own copy of the pointer. The inner
    // optional stays empty until the content file is first read.
    auto answeredBeforeRead = std::make_shared<std::optional<std::size_t>>();
    files->onRead = [answeredBeforeRead, content = contentPath()](const std::string& path) {
        // Records the count at the first read only, so a later read can't overwrite it.
        if (path == content && !*answeredBeforeRead) *answeredBeforeRead = requestsTo("/public/data");
    };
    manager->environment->fileManager = files;
    AppState state;
    state.mivell.remoteContents().metadata = metadataOf(1);
    auto store = makeStore(state);
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_EQ(slice(*store).resources, containerOf(served(1), metadataOf(1).timestamp));
    EXPECT_EQ(requestsTo("/public/data"), 1u);
    EXPECT_EQ(files->readsOf(contentPath()), 1);
    // An empty optional differs from one holding 0, so this also fails if the file was never read.
    EXPECT_EQ(*answeredBeforeRead, std::optional<std::size_t>(0)) << "read only after the metadata's answer";
}

TEST(RemoteContentsSettings, TheContentFileBoundComesFromTheEnvironment) {
    std::vector<std::string> logged;
    // The sink refers to a local list, so it has to be reset before this test returns.
    Runtime::Log::setSink([&](const Runtime::Log::Entry& entry) { logged.push_back(entry.message); });
    struct Case {
        const char* value;
        std::int64_t bound;
        bool reported;
    };
    const auto byDefault = Mivell::RemoteContents::defaultMaximumContentFileSize;
    // An unset variable gives the default silently. "0" and "64MB" also give the default but log
    // one message each, so a value with a unit is rejected whole and not read as 64.
    for (const Case& c : std::initializer_list<Case>{
             {nullptr, byDefault, false}, {"1048576", 1048576, false}, {"0", byDefault, true}, {"64MB", byDefault, true}}) {
        logged.clear();
        // A null value stands for an unset variable and takes the other branch, because setenv
        // needs a string. The final 1 overwrites what the previous case left.
        if (c.value) setenv(Mivell::RemoteContents::maximumContentFileSizeVariable, c.value, 1);
        else unsetenv(Mivell::RemoteContents::maximumContentFileSizeVariable);
        EXPECT_EQ(Mivell::RemoteContents::maximumContentFileSizeSetting(), c.bound) << (c.value ? c.value : "unset");
        EXPECT_EQ(logged.size(), c.reported ? 1u : 0u) << (c.value ? c.value : "unset");
        if (c.reported && !logged.empty()) {
            // The message has to name the variable, so that whoever reads the log knows which
            // setting was ignored.
            EXPECT_NE(logged[0].find(Mivell::RemoteContents::maximumContentFileSizeVariable), std::string::npos) << logged[0];
        }
    }
    // The environment belongs to the whole process, so a value left here would reach later tests.
    unsetenv(Mivell::RemoteContents::maximumContentFileSizeVariable);
    Runtime::Log::resetSink();
    // 64 << 20 is 67,108,864 bytes.
    EXPECT_EQ(byDefault, 64 << 20);
}
