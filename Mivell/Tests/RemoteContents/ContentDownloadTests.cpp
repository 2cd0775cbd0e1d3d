/*
 * Dispatches download actions to a store and compares the content file on disk with the bytes the
 * local services serve. The pattern is to write deployment 1's file, ask for another address, and
 * then look at the action's result, the file and, where it matters, the stored metadata and the
 * request count. A download that fails must leave the file as it was, and one that succeeds must
 * replace it completely.
 */
#include "Mivell/Tests/RemoteContents/RemoteContentsFlowSupport.hpp"

#include <filesystem>

using namespace RemoteContentsTests;
namespace RC = Mivell::RemoteContents;
using LocalServices::Fault;
using LocalServices::Service;

// Fault mended: an error page, a server error or a cut-off body used to be
// copied over the content file. Now the old file stays byte for byte, and so
// does the stored metadata.
TEST_F(RemoteContentsFlow, AFailedDownloadLeavesTheOldContentByteForByte) {
    struct Case {
        const char* name;
        Fault fault;
    };
    // A good status is not enough to accept a body: two of these cases answer 200, one with HTML
    // and one with a JSON array, and both must be refused. The last two fail in transfer instead,
    // after part of the body or with no complete answer.
    const std::vector<Case> cases{
        {"404", fault(Fault::Kind::status, 404, R"({"message":"not found"})")},
        {"500", fault(Fault::Kind::status, 500, R"({"message":"boom"})")},
        {"HTML page", fault(Fault::Kind::htmlErrorPage, 502)},
        {"HTML page at 200", fault(Fault::Kind::status, 200, "<html><body>maintenance</body></html>")},
        {"JSON that is no object", fault(Fault::Kind::status, 200, "[1, 2, 3]")},
        {"cut off midway", fault(Fault::Kind::truncatedBody)},
        {"connection dropped", fault(Fault::Kind::dropConnection)},
    };
    const std::string old = served(1);
    for (const auto& c : cases) {
        // Clears the previous case's fault and request count, so the count of one below belongs to
        // this case alone.
        services().reset();
        services().addDeployment(deployment(2), true);
        services().injectFault(Service::content, "/public/content/2/en.json", c.fault);
        writeFile(contentPath(), old);
        auto store = makeStore([&] {
            AppState state;
            state.mivell.remoteContents().metadata = metadataOf(1);
            return state;
        }());
        // Old metadata 1 and new metadata 2 make a download necessary, and its address is the one
        // the fault was set on.
        auto done = settled(store->dispatch(RC::DownloadDataIfNeeded(metadataOf(1), metadataOf(2),
                                                                     RC::ContainerType::of<AppResourceContainer>()))
                                .promise());
        EXPECT_FALSE(done) << c.name;
        EXPECT_EQ(fileText(contentPath()), old) << c.name;
        EXPECT_EQ(store->getState()->mivell.remoteContents().metadata, metadataOf(1)) << c.name;
        // One request also means that a failed download is not tried again within the action.
        EXPECT_EQ(requestsTo("/public/content/2/en.json"), 1u) << c.name;
        // Nothing is left behind in the folder but the content file.
        std::vector<std::string> names;
        // Lists the whole folder, so a partly written file under another name would make the
        // comparison fail.
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(contentPath()).parent_path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"content.json"}) << c.name;
    }
}

TEST_F(RemoteContentsFlow, ASuccessfulDownloadReplacesTheFileAndAnswersWithTheStatus) {
    writeFile(contentPath(), served(1));
    services().addDeployment(deployment(2), true);
    auto store = makeStore();
    // This action takes only an address, so no metadata has to be in the store for it.
    auto done = settled(store->dispatch(RC::DownloadData(metadataOf(2).jsonURL)).promise());
    ASSERT_TRUE(done) << done.error().localizedDescription();
    EXPECT_EQ(fileText(contentPath()), served(2));

    services().injectFault(Service::content, "/public/content/1/en.json", fault(Fault::Kind::status, 404));
    auto missing = settled(store->dispatch(RC::DownloadData(metadataOf(1).jsonURL)).promise());
    ASSERT_FALSE(missing);
    // The error carries the status code, so a 404 can be told from other failures.
    EXPECT_EQ(missing.error(), RC::badStatusError(404));
    // The file still holds deployment 2 from the first download, which shows the failed second one
    // didn't touch it.
    EXPECT_EQ(fileText(contentPath()), served(2));
}

// Fault mended: the content file's address came from the service unchecked;
// anything but https is now a loading error and nothing is fetched.
TEST_F(RemoteContentsFlow, AContentAddressThatIsNotHTTPSIsALoadingError) {
    writeFile(contentPath(), served(1));
    auto store = makeStore();
    // The http address points at a port where nothing is expected to answer. An attempt to fetch
    // it would fail with a connection error, so getting the loading error shows the scheme was
    // refused first.
    for (const char* address : {"http://127.0.0.1:1/content.json", "file:///etc/passwd", "ftp://example.test/c.json"}) {
        auto done = settled(store->dispatch(RC::DownloadData(*Foundation::URL::string(address))).promise());
        ASSERT_FALSE(done) << address;
        EXPECT_EQ(done.error(), Mivell::Models::RemoteContents::toError(
                                    Mivell::Models::RemoteContents::LoadingError::contentURLIsNotHTTPS))
            << address;
    }
    EXPECT_EQ(fileText(contentPath()), served(1));
    // Upper-case schemes are still https.
    auto upper = settled(store->dispatch(RC::DownloadData(*Foundation::URL::string(
                                             "HTTPS" + metadataOf(1).jsonURL.absoluteString().substr(5))))
                             .promise());
    // The address was built by cutting the five letters of "https" and putting "HTTPS" in front of
    // the remaining "://" and path, so only the case of the scheme differs.
    EXPECT_TRUE(upper) << (upper ? "" : upper.error().localizedDescription());
}
