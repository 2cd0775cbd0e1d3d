// The ambient sounds fetched through the real media cache from the local
// content service over loopback HTTPS.
#include "App/Logic/Downloads/DownloadLogic.hpp"
#include "App/Tests/ClassRoad/ClassRoadSupport.hpp"
#include "Ostrel/Sources/Core/DiskCache.hpp"
#include "Tools/LocalServices/LocalServices.hpp"

#include <filesystem>
#include <fstream>

using namespace ClassRoadTests;

namespace {

// Uses one address for the three URLs of the sound, so a sound stands for a single file. The
// address must parse, because the optional URL is dereferenced unchecked.
Mivell::Resource<Models::AmbientSound> sound(const std::string& id, const std::string& address) {
    auto url = *Foundation::URL::string(address);
    return {Models::ContentID(id), "en", std::nullopt, std::nullopt, Models::AmbientSound{id, url, url, url}};
}

// Counts the requests that reached the content service with exactly this path, which shows whether
// a file came from the cache or over the network.
std::size_t requestsFor(const LocalServices::Services& services, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : services.received(LocalServices::Service::content))
        if (request.path == path) ++count;
    return count;
}

// Turns the file URL into a path and reads the whole file. A file that cannot be opened gives an
// empty string, which the content checks then report.
std::string fileText(const std::string& fileURL) {
    std::ifstream in(Foundation::URL::string(fileURL)->path());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

// Three sounds cover the three outcomes: one is already on disk, one has to be fetched, and one
// loses its connection. The table of local paths must end with the first two.
TEST(Downloads, AmbientSoundsResolveToLocalFiles) {
    LocalServices::Options options;
    options.kestrinKey = "class-road-test-key";
    auto services = LocalServices::Services::start(options);
    ASSERT_TRUE(services);
    services->trustInThisProcess();
    services->addDeployment(LocalServices::Deployment{.id = 2}, false);
    services->addDeployment(LocalServices::Deployment{.id = 3}, false);
    const std::string base = services->baseURL(LocalServices::Service::content);
    const std::string cached = base + "/public/content/1/en.json";
    const std::string missing = base + "/public/content/2/en.json";
    const std::string broken = base + "/public/content/3/en.json";
    // The fault is tied to one path, so the other two addresses on the same service keep working.
    LocalServices::Fault drop;
    drop.kind = LocalServices::Fault::Kind::dropConnection;
    services->injectFault(LocalServices::Service::content, "/public/content/3/en.json", drop);

    AppState initial = readyState();
    auto& sounds = initial.mivell.remoteContents().resources.ambientSounds;
    sounds.emplace(Models::ContentID("rain"), sound("rain", cached));
    sounds.emplace(Models::ContentID("waves"), sound("waves", missing));
    sounds.emplace(Models::ContentID("static"), sound("static", broken));

    // While the setup loads, a refresh changes nothing.
    AppState loading = initial;
    loading.mivell.appSetup().mivellStatuses.remoteContent = Mivell::Models::AppSetup::Status::loading();
    Road waiting(loading);
    // This entry has no file in the disk cache. A refresh that really ran would rebuild the table
    // and drop it, so a size of 1 shows that the loading state held the refresh back.
    waiting.run(DownloadLogic::MarkFileAsLocallyAvailable("https://x.example/a", "file:///a"));
    waiting.run(DownloadLogic::RefreshLocalFilesState());
    EXPECT_EQ(waiting.state().localFileState.paths.size(), 1u);

    Road road(initial);
    auto disk = road.mediaCache->underlyingCaches<Ostrel::DiskCache>().front();
    // Stored under the remote address, which is the key the refresh looks up. The text is a marker
    // the test can recognise later as the seeded file.
    disk->set<Foundation::Data>(cached, Foundation::Data::fromString("{\"already\":true}"), {});

    road.run(DownloadLogic::RefreshLocalFilesState());
    auto paths = road.state().localFileState.paths;
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_TRUE(paths.contains(cached)) << paths.begin()->first << " " << paths.begin()->second;
    EXPECT_EQ(paths.at(cached).rfind("file://", 0), 0u);
    EXPECT_EQ(fileText(paths.at(cached)), "{\"already\":true}");

    road.run(DownloadLogic::DownloadAmbientSoundsIfNeeded());
    // The two waits are needed because the downloads end independently: the first sees the good
    // file arrive, the second makes sure the broken one was really tried. Without the second, its
    // absence from the table would prove nothing.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return road.state().localFileState.paths.contains(missing); }, 20));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return requestsFor(*services, "/public/content/3/en.json") >= 1; }, 20));
    road.settle();
    paths = road.state().localFileState.paths;
    EXPECT_EQ(paths.at(missing).rfind("file://", 0), 0u);
    EXPECT_EQ(fileText(paths.at(missing)).substr(0, 1), "{");
    EXPECT_GT(fileText(paths.at(missing)).size(), 1000u);
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_FALSE(paths.contains(broken));
    // No request for the seeded file and exactly one for the fetched one: what is on disk is not
    // loaded again, and the three equal URLs of a sound do not cause repeated downloads.
    EXPECT_EQ(requestsFor(*services, "/public/content/1/en.json"), 0u);
    EXPECT_EQ(requestsFor(*services, "/public/content/2/en.json"), 1u);

    // A later refresh rebuilds the table from what the disk holds.
    road.run(DownloadLogic::RefreshLocalFilesState());
    EXPECT_EQ(road.state().localFileState.paths, paths);
}

// The smallest container a store accepts for this logic. Its members stay at their defaults until
// the test fills in the cache.
struct CachelessDependencies final : Vornic::SideEffectDependencyContainer, LogicDependenciesProvider {
    LogicDependencies logic;
    const LogicDependencies& logicDependencies() const override { return logic; }
};

// A refresh in a store whose cache has no disk level.
void refreshWithoutDisk() {
    AppState initial = readyState();
    using Store = Vornic::Store<AppState, CachelessDependencies>;
    Store store({}, [initial] { return initial; }, [](Vornic::DispatchFunction, Store::GetState) {
        auto dependencies = std::make_shared<CachelessDependencies>();
        // Hands out a null cache pointer, so the refresh finds no disk level to ask.
        dependencies->logic.cache = [] { return std::shared_ptr<Ostrel::Cache>(); };
        return dependencies;
    });
    // The dispatch returns before the work is done, so the queue is pumped to give the refresh the
    // chance to reach its fatal error inside the death test's child process.
    auto done = store.dispatch(DownloadLogic::RefreshLocalFilesState());
    TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); });
}

TEST(DownloadsDeathTest, ACacheWithoutADiskLevelStops) {
    // The threadsafe style runs the test binary afresh for the child instead of going on from a
    // plain fork, which matters because a store and earlier tests may have threads running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(refreshWithoutDisk(),
                 "We don't have a disk cache, this is a programmatic error. File: App/Logic/DownloadLogic. Line: ");
}
