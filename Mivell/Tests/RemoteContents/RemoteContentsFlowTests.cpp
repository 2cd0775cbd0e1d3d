/*
 * Runs the remote contents set-up end to end against the local service, one launch situation per
 * test: first start, offline, upgrade, language change, damaged file, refused deployment, slow
 * media. A test arranges the starting point with a stored metadata value, a content file and
 * faults on the service, makes a store and dispatches `Bootstrap`. It then checks status,
 * metadata, resources and the file on disk together, since these must agree. A failed attempt
 * leaves the promise pending with a retry scheduled, so such tests wait on `retries` before
 * looking at the state.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"

#include "Platform/Foundation/System/FileManager.hpp"
#include "Tools/TestSupport/SilentHost.hpp"

#include <filesystem>

using namespace RemoteContentsTests;
namespace RC = Mivell::RemoteContents;
using Mivell::Models::AppSetup::Status;
using LocalServices::Fault;
using LocalServices::Service;

namespace {

// Reads the store's current state on each call, so a condition polled while the main queue runs
// sees the changes.
const Status& contentStatus(const Store& store) { return store.getState()->mivell.appSetup().mivellStatuses.remoteContent; }
const Mivell::RemoteContentsState<AppResourceContainer>& flowSlice(const Store& store) {
    return store.getState()->mivell.remoteContents();
}

// The state as an earlier launch would have left it: metadata but no resources. What is shown
// later must therefore have come from the file or from the service.
AppState stored(const Mivell::Models::RemoteContents::Metadata& metadata) {
    AppState state;
    state.mivell.remoteContents().metadata = metadata;
    return state;
}

std::string failureText(const Status& status) {
    return status.error() ? status.error()->errorDescription() : std::string("<none>");
}

} // namespace

TEST_F(RemoteContentsFlow, FirstLaunchOnlineDownloadsStoresAndPublishes) {
    // The content document doubles as the media to warm, which gives a cached value with a known
    // text: `served(1)`.
    delegate->urls = {metadataOf(1).jsonURL};
    auto store = makeStore();
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();

    EXPECT_TRUE(contentStatus(*store).isReady());
    EXPECT_EQ(flowSlice(*store).metadata, metadataOf(1));
    EXPECT_EQ(fileText(contentPath()), served(1));
    EXPECT_EQ(flowSlice(*store).resources, containerOf(served(1), metadataOf(1).timestamp));
    // Without this, two empty containers would satisfy the comparison above.
    EXPECT_NE(flowSlice(*store).resources, AppResourceContainer());
    // The media outcome is stored by a dispatch of its own and may come after the set-up has
    // finished.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return flowSlice(*store).highPriorityURLResult.has_value(); }));
    EXPECT_EQ(flowSlice(*store).highPriorityURLResult->result.at(metadataOf(1).jsonURL.absoluteString()).toString(),
              served(1));
    // No delay was ever asked for, so the first attempt succeeded.
    EXPECT_TRUE(retries.seen().empty());
    // The folder below Documents is kept out of backups.
    const std::string folder = manager->environment->remoteContentsManager->contentFolderPath();
    // Searching backwards from position 0 can match only at the start, which makes this a test for
    // the prefix.
    EXPECT_EQ(folder.rfind(manager->environment->fileManager->documentsDirectory() + "/", 0), 0u) << folder;
    EXPECT_EQ(Foundation::FileManager::defaultManager().isExcludedFromBackup(folder), true);
}

TEST_F(RemoteContentsFlow, LaterLaunchOfflinePublishesTheOldContent) {
    writeFile(contentPath(), served(1));
    // Cuts off the request that tells which deployment is published. With metadata and a file at
    // hand this must not count as a failed attempt, so no retry is expected below.
    services().injectFault(Service::content, "/public/data", fault(Fault::Kind::dropConnection));
    auto store = makeStore(stored(metadataOf(1)));
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_TRUE(contentStatus(*store).isReady());
    EXPECT_EQ(flowSlice(*store).resources, containerOf(served(1), metadataOf(1).timestamp));
    EXPECT_EQ(flowSlice(*store).metadata, metadataOf(1));
    EXPECT_EQ(fileText(contentPath()), served(1));
    EXPECT_TRUE(retries.seen().empty());
}

TEST_F(RemoteContentsFlow, AnUpgradeFoundAfterReadyIsStoredForTheNextLaunch) {
    writeFile(contentPath(), served(1));
    // The service now offers 2 while file and metadata still say 1.
    services().addDeployment(deployment(2), true);
    // The new document arrives after the set-up is ready.
    Fault slow = fault(Fault::Kind::delay);
    // Holds the document back long enough for the set-up to be ready on deployment 1. If it
    // arrived earlier, it could be published at once, as the next test shows.
    slow.delay = std::chrono::milliseconds(400);
    services().injectFault(Service::content, "/public/content/2/en.json", slow);
    auto store = makeStore(stored(metadataOf(1)));
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done);
    EXPECT_TRUE(contentStatus(*store).isReady());
    // Changed metadata is the sign that the new document has been stored, so the file is checked
    // only after it.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return flowSlice(*store).metadata == metadataOf(2); }, 20));
    EXPECT_EQ(fileText(contentPath()), served(2));
    EXPECT_EQ(flowSlice(*store).resources, containerOf(served(1), metadataOf(1).timestamp)) << "this run keeps what it showed";

    // The next launch shows the new deployment without downloading it again.
    auto next = makeStore(stored(metadataOf(2)));
    ASSERT_TRUE(settled(next->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
    EXPECT_EQ(flowSlice(*next).resources, containerOf(served(2), metadataOf(2).timestamp));
    // Both launches together made one request: the second one found file and metadata already at
    // 2.
    EXPECT_EQ(requestsTo("/public/content/2/en.json"), 1u);
}

TEST_F(RemoteContentsFlow, AnUpgradeFinishedBeforeReadyIsPublishedAtOnce) {
    writeFile(contentPath(), served(1));
    services().addDeployment(deployment(2), true);
    auto store = makeStore(stored(metadataOf(1)));
    // `Bootstrap` is not dispatched in this test, so the status stays at loading. That is the
    // condition under which the download step also replaces the resources, and not just the file
    // and the metadata.
    ASSERT_TRUE(contentStatus(*store).isLoading());
    auto done = settled(store->dispatch(RC::DownloadDataIfNeeded(metadataOf(1), metadataOf(2),
                                                                 RC::ContainerType::of<AppResourceContainer>()))
                            .promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_EQ(flowSlice(*store).metadata, metadataOf(2));
    EXPECT_EQ(fileText(contentPath()), served(2));
    EXPECT_EQ(flowSlice(*store).resources, containerOf(served(2), metadataOf(2).timestamp));
}

TEST_F(RemoteContentsFlow, ALanguageChangeReplacesTheContentBeforeReady) {
    writeFile(contentPath(), served(1));
    // Keeps id 1 and its timestamp and adds French, so the language is the one difference between
    // the stored metadata and what is wanted.
    services().addDeployment(deployment(1, {"en", "fr"}), true);
    manager->environment->locale = [] { return Foundation::Locale("fr_FR"); };
    auto store = makeStore(stored(metadataOf(1)));
    ASSERT_TRUE(settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
    EXPECT_TRUE(contentStatus(*store).isReady());
    EXPECT_EQ(flowSlice(*store).metadata, metadataOf(1, "fr"));
    // `served` gives the English document, so the expected container is built from the file
    // itself, after checking that it is another text and marked as French.
    const std::string french = fileText(contentPath());
    EXPECT_NE(french, served(1));
    EXPECT_NE(french.find("\"_language\":\"fr\""), std::string::npos);
    EXPECT_EQ(flowSlice(*store).resources, containerOf(french, metadataOf(1).timestamp));
}

TEST_F(RemoteContentsFlow, ACorruptFileFailsThreeTimesThenIsClearedAndDownloadedAgain) {
    // Cut off in the middle of a value, so the file exists but cannot be parsed.
    writeFile(contentPath(), "{\"pose\": [tru");
    auto store = makeStore(stored(metadataOf(1)));
    auto bootstrap = store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise();
    for (std::size_t attempt = 1; attempt <= 3; ++attempt) {
        // Waits for the retry that follows the nth failure. The first two waits are then ended to
        // start the next attempt; the third is left standing so that the state right after the
        // third failure can be examined.
        ASSERT_TRUE(retries.scheduled(attempt)) << attempt;
        EXPECT_TRUE(contentStatus(*store).isFailed()) << attempt;
        if (attempt < 3) {
            EXPECT_EQ(flowSlice(*store).metadata, metadataOf(1)) << attempt;
            retries.elapse();
        }
    }
    // One delay per failure, each twice the one before.
    EXPECT_EQ(retries.seen(), (std::vector<double>{0.5, 1, 2}));
    // Right after the third failure: no metadata and no content file.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return !flowSlice(*store).metadata.has_value(); }));
    EXPECT_FALSE(std::filesystem::exists(contentPath()));
    // The fourth attempt finds neither metadata nor file, so it runs like a first launch and
    // downloads the document.
    retries.elapse();
    auto done = settled(bootstrap);
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_TRUE(contentStatus(*store).isReady());
    EXPECT_EQ(fileText(contentPath()), served(1));
    EXPECT_EQ(flowSlice(*store).metadata, metadataOf(1));
}

TEST_F(RemoteContentsFlow, ADeploymentBelowTheMinimumFailsTheAttempt) {
    // The published deployment has id 1, and 1 is below 5.
    manager->environment->configuration.minDeployVersionSupported = 5;
    auto store = makeStore();
    auto bootstrap = store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise();
    ASSERT_TRUE(retries.scheduled(1));
    ASSERT_TRUE(contentStatus(*store).isFailed());
    EXPECT_EQ(failureText(contentStatus(*store)), "Downloaded content is not compatible");
    EXPECT_FALSE(std::filesystem::exists(contentPath()));
    EXPECT_EQ(flowSlice(*store).metadata, std::nullopt);
    // The refusal comes from the id alone, before the document is asked for; nothing may have been
    // written to the disk either.
    EXPECT_EQ(requestsTo("/public/content/1/en.json"), 0u);
}

TEST_F(RemoteContentsFlow, StoredMetadataWithoutItsFileDownloadsFirstOrFailsOffline) {
    {
        // The metadata claims content that is not on disk, as no file was written first. Online,
        // the set-up has to fetch it before it is ready.
        auto store = makeStore(stored(metadataOf(1)));
        ASSERT_TRUE(settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
        EXPECT_TRUE(contentStatus(*store).isReady());
        EXPECT_EQ(fileText(contentPath()), served(1));
        EXPECT_EQ(flowSlice(*store).resources, containerOf(served(1), metadataOf(1).timestamp));
    }
    // Back to metadata without a file, this time with the service out of reach.
    std::filesystem::remove(contentPath());
    services().injectFault(Service::content, "/public/data", fault(Fault::Kind::dropConnection));
    auto offline = makeStore(stored(metadataOf(1)));
    auto bootstrap = offline->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise();
    ASSERT_TRUE(retries.scheduled(1));
    EXPECT_TRUE(contentStatus(*offline).isFailed()) << "never ready with nothing to show";
    // The metadata is of no use without its file, so the attempt must fail here, unlike the
    // offline launch that still had its content.
    EXPECT_EQ(failureText(contentStatus(*offline)), "No metadata available");
    EXPECT_EQ(offline->getState()->mivell.remoteContents().resources, AppResourceContainer());
    // Lifts the fault, so that the attempt started by the next line can succeed.
    services().reset();
    retries.elapse();
    ASSERT_TRUE(settled(bootstrap));
    EXPECT_TRUE(contentStatus(*offline).isReady());
}

TEST_F(RemoteContentsFlow, AFirstLaunchOfflineShowsItsFailureAndRetriesOnForeground) {
    services().injectFault(Service::content, "/public/data", fault(Fault::Kind::dropConnection));
    auto store = makeStore();
    auto bootstrap = store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise();
    ASSERT_TRUE(retries.scheduled(1));
    // The status is polled as well, because the retry may be scheduled before the failure has
    // reached the state.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return contentStatus(*store).isFailed(); }));
    EXPECT_NE(failureText(contentStatus(*store)), "<none>");
    // Back in the foreground: the next try starts without waiting.
    foreground.enter();
    // The fault is still in place, so the second attempt fails too and asks for the next delay, 1
    // after 0.5. No wait was elapsed by hand: the foreground signal alone started it.
    ASSERT_TRUE(retries.scheduled(2));
    EXPECT_EQ(retries.seen(), (std::vector<double>{0.5, 1}));
    services().reset();
    foreground.enter();
    ASSERT_TRUE(settled(bootstrap));
    EXPECT_TRUE(contentStatus(*store).isReady());
    EXPECT_EQ(fileText(contentPath()), served(1));
}

TEST_F(RemoteContentsFlow, ABrokenDeploymentIsRefusedOnceAndTheLastGoodContentKept) {
    writeFile(contentPath(), served(1));
    services().addDeployment(deployment(2), true);
    // Status 200 and a well-formed JSON object, so neither the transfer nor the parsing fails. The
    // deployment has to be refused for what the document holds.
    Fault broken = fault(Fault::Kind::status, 200, R"({"pose": []})");
    services().injectFault(Service::content, "/public/content/2/en.json", broken);
    // Both rounds start from the same stored metadata and share the environment, so the second
    // shows whether the refusal is remembered between launches.
    for (int launch = 0; launch < 2; ++launch) {
        auto store = makeStore(stored(metadataOf(1)));
        ASSERT_TRUE(settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
        EXPECT_TRUE(contentStatus(*store).isReady());
        EXPECT_EQ(flowSlice(*store).resources, containerOf(served(1), metadataOf(1).timestamp));
        // The refusal is handled after the set-up is ready, so the checks have to wait for it. In
        // the second round both counts are already above zero and the call returns at once; the
        // drain that follows runs what is still queued.
        TestSupport::pumpMainQueueUntil([&] { return requestsTo("/public/content/2/en.json") > 0 && monitoring.tracked->size() > 0; }, 10);
        TestSupport::drainMainQueue();
        EXPECT_EQ(flowSlice(*store).metadata, metadataOf(1)) << launch;
        EXPECT_EQ(fileText(contentPath()), served(1)) << launch;
    }
    EXPECT_EQ(requestsTo("/public/content/2/en.json"), 1u) << "not fetched again at the next launch";
    // One report for two launches: the second neither fetched the document nor reported it again.
    ASSERT_EQ(monitoring.tracked->size(), 1u);
    EXPECT_EQ(monitoring.tracked->front().event.categories,
              (std::vector<std::string>{"remote_contents", "deployment", "refused"}));
}

TEST_F(RemoteContentsFlow, ThePrefetchObserverFiresOnceAndAgainOnlyOnChange) {
    delegate->urls = {metadataOf(1).jsonURL};
    // Shared, so that the count lives as long as the closures kept in the environment.
    auto fired = std::make_shared<std::atomic<int>>(0);
    // Changes nothing, so that dispatching it cannot itself alter the outcome being observed.
    struct Noted : Mivell::MivellStateUpdater {
        void updateState(Mivell::InternalMivellState&) const override {}
    };
    // The first function returns null and the second counts its calls, so `fired` measures that
    // second one alone.
    manager->environment->linkable = {
        [](const Mivell::MultipleCacheResult&) -> Vornic::DispatchablePtr { return nullptr; },
        [fired](const Mivell::MultipleCacheResult&) -> Vornic::DispatchablePtr {
            ++*fired;
            return std::make_shared<const Noted>();
        }};
    auto store = makeStore();
    // Runs on state changes and dispatches only when the stored outcome differs between before and
    // after. An update that leaves the outcome equal ends here.
    auto stop = store->addStateListener([&](const AppState& before, const AppState& after) {
        if (Mivell::highPriorityURLResultChanged(before.mivell.remoteContents(), after.mivell.remoteContents()))
            store->dispatch(RC::OnHighPriorityURLResultStateChange());
    });
    ASSERT_TRUE(settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return fired->load() == 1; }));
    // The set-up run again in the same process: an equal outcome fires nothing.
    ASSERT_TRUE(settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
    TestSupport::drainMainQueue();
    // Stores a copy of the value already there, which must not count as a change.
    ASSERT_TRUE(settled(store->dispatch(RC::UpdateHighPriorityURLResult(*flowSlice(*store).highPriorityURLResult)).promise()));
    TestSupport::drainMainQueue();
    EXPECT_EQ(fired->load(), 1);
    // Another outcome fires again.
    ASSERT_TRUE(settled(store->dispatch(RC::UpdateHighPriorityURLResult(Mivell::MultipleCacheResult{})).promise()));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return fired->load() == 2; }));
    // The listener refers to `store` by reference, so it is removed before the locals go away.
    stop();
}

TEST_F(RemoteContentsFlow, RefusedMediaEndTheSetUpsWaitAtOnceAndTheFailureIsStored) {
    TestSupport::SilentHost refusing;
    ASSERT_TRUE(refusing.valid());
    const auto refused = *Foundation::URL::string(refusing.origin() + "/refused.jpg");
    // One address that fails and one that works, which shows that a failure does not discard what
    // was fetched.
    delegate->urls = {refused, metadataOf(1).jsonURL};
    auto store = makeStore();
    // Ready without the wait for the media ever running out.
    auto done = settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_TRUE(contentStatus(*store).isReady());
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return flowSlice(*store).highPriorityURLResult.has_value(); }));
    const auto& result = *flowSlice(*store).highPriorityURLResult;
    // A partial outcome carries both parts: the error is set, the refused URL has no entry, and
    // the other URL has one.
    EXPECT_TRUE(result.cacheError.has_value());
    EXPECT_EQ(result.result.count(refused.absoluteString()), 0u);
    EXPECT_EQ(result.result.count(metadataOf(1).jsonURL.absoluteString()), 1u);
}

TEST_F(RemoteContentsFlow, HangingMediaHoldTheSetUpOnlyUntilTheWaitRunsOut) {
    TestSupport::SilentHost hanging;
    // From here on the host leaves requests without an answer, so the fetch neither succeeds nor
    // fails.
    ASSERT_TRUE(hanging.hang());
    delegate->urls = {*Foundation::URL::string(hanging.origin() + "/hanging.jpg")};
    auto store = makeStore();
    auto bootstrap = store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise();
    // The set-up has asked for its limit on the media wait, 5 seconds, which stays open until
    // `elapse` is called.
    ASSERT_TRUE(mediaWaits.scheduled(1));
    EXPECT_EQ(mediaWaits.seen(), std::vector<double>{5});
    // The content is in the state, but the set-up waits for the media.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return flowSlice(*store).resources != AppResourceContainer(); }));
    // Runs what is already queued, so that a set-up finishing too early would show in the two
    // checks below.
    TestSupport::drainMainQueue();
    EXPECT_TRUE(bootstrap.isPending());
    EXPECT_FALSE(contentStatus(*store).isReady());

    // Ends the wait but not the fetch. The set-up becomes ready while the media request is still
    // open, so there is no outcome to store yet.
    mediaWaits.elapse();
    auto done = settled(bootstrap);
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_TRUE(contentStatus(*store).isReady());
    TestSupport::drainMainQueue();
    EXPECT_FALSE(flowSlice(*store).highPriorityURLResult.has_value()) << "no outcome before the fetch has one";

    // The host goes away: the fetch ends in failure and its outcome is stored.
    hanging.close();
    // The fetch has outlived the set-up that started it, and its outcome must still reach the
    // state. The longer limit leaves time for the failure to come through.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return flowSlice(*store).highPriorityURLResult.has_value(); }, 60));
    EXPECT_TRUE(flowSlice(*store).highPriorityURLResult->cacheError.has_value());
    // The single URL failed, so an outcome is present but holds no entries.
    EXPECT_TRUE(flowSlice(*store).highPriorityURLResult->result.empty());
}

TEST_F(RemoteContentsFlow, NoRegisteredTypesIsReadyAtOnce) {
    // With no types to fill, there is nothing to fetch. The service is reachable and without
    // faults here, so the empty request log shows that the flow did not ask, not that it could
    // not.
    manager->environment->configuration.registeredResources.clear();
    auto store = makeStore();
    ASSERT_TRUE(settled(store->dispatch(RC::Bootstrap::of<AppResourceContainer>()).promise()));
    EXPECT_TRUE(contentStatus(*store).isReady());
    EXPECT_TRUE(services().received(Service::content).empty());
}
