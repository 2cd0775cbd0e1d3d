/*
 * Drives the downloader by hand instead of over a network. The fixture gives it a session factory
 * that returns held sessions, and a test then calls their stored callbacks itself: `finished` with
 * a response and a temporary file, then `completed` with an optional error. Results land in an
 * `Outcome`, while the content file starts as `{"old":[]}`, so its text afterwards shows whether a
 * download was placed or turned away. The order matters: a callback exists only after `download`
 * has asked the session for a task.
 */
#include "Mivell/Sources/Components/RemoteContents/Downloader.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentsModels.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace Mivell;

namespace {

// A session that hands its callbacks to the test instead of the network.
struct HeldSession : MivellURLSession, std::enable_shared_from_this<HeldSession> {
    FinishedDownloading finished;
    Completed completed;
    int invalidated = 0;
    std::vector<std::string> urls;

    // Records the URL and keeps the latest pair of callbacks. A second call on the same session
    // would overwrite the first pair, so the tests rely on the downloader making one session per
    // download.
    std::shared_ptr<Foundation::URLSessionTask> downloadTask(const Foundation::URL& url, FinishedDownloading f,
                                                             Completed c) override {
        urls.push_back(url.absoluteString());
        finished = std::move(f);
        completed = std::move(c);
        // A task of a session that is gone at once: resuming it sends nothing.
        return Foundation::URLSession::make(Foundation::URLSessionConfiguration())
            ->downloadTask(Foundation::URLRequest(*Foundation::URL::string("https://127.0.0.1:1/held")),
                           [](auto, auto, auto) {});
    }
    void invalidateAndCancel() override { ++invalidated; }
};

// Counts and a list instead of flags, so that a promise settled twice shows up as 2 or as a second
// entry. The callbacks hold it by reference, so it has to live until the last one has run.
struct Outcome {
    int resolved = 0;
    std::vector<Foundation::Error> rejected;
};

// Returns the path so that a call can be nested where a file URL is built. The temporary stream
// closes at the end of its statement, so the text is on disk before the path is handed out.
std::string write(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// A missing file gives an empty string, which differs from both JSON texts the tests compare with.
std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DownloaderTest : public testing::Test {
protected:
    void SetUp() override {
        root = TestSupport::sandboxRoot() / "downloads";
        contentPath = write(root / "folder" / "content.json", R"({"old":[]})");
        // One call adds one entry to `configurations` and one to `sessions`, so the same index in
        // both belongs to the same download.
        downloader.dependencies = Downloader::Dependencies{[this](Foundation::URLSessionConfiguration configuration) {
            configurations.push_back(configuration);
            sessions.push_back(std::make_shared<HeldSession>());
            return std::shared_ptr<MivellURLSession>(sessions.back());
        }};
    }

    // Starts a download into `contentPath` and returns its delegate. The call settles nothing by
    // itself: `outcome` changes when the test fires the callbacks of the newest session.
    std::shared_ptr<RemoteContents::DownloadTaskDelegate> start(Outcome& outcome, const char* url = "https://c.test/c.json") {
        auto delegate = std::make_shared<RemoteContents::DownloadTaskDelegate>(contentPath, MivellFileManager::platform());
        downloader.download(*Foundation::URL::string(url), delegate, [&outcome] { ++outcome.resolved; },
                            [&outcome](Foundation::Error error) { outcome.rejected.push_back(std::move(error)); });
        return delegate;
    }
    Foundation::HTTPURLResponse response(int status) const {
        return Foundation::HTTPURLResponse(*Foundation::URL::string("https://c.test/c.json"), status, {});
    }

    std::filesystem::path root;
    std::string contentPath;
    Downloader::Manager downloader;
    std::vector<std::shared_ptr<HeldSession>> sessions;
    std::vector<Foundation::URLSessionConfiguration> configurations;
};

} // namespace

TEST_F(DownloaderTest, EachDownloadHasItsOwnSessionAndSettlesOnce) {
    Outcome first, second;
    auto a = start(first, "https://c.test/1.json");
    auto b = start(second, "https://c.test/2.json");
    ASSERT_EQ(sessions.size(), 2u);
    // Each delegate has to point at the session made for its own download; swapped sessions would
    // settle the wrong promise.
    EXPECT_EQ(a->session.wrappedValue(), sessions[0]);
    EXPECT_EQ(b->session.wrappedValue(), sessions[1]);
    EXPECT_EQ(sessions[1]->urls, std::vector<std::string>{"https://c.test/2.json"});

    const auto location = Foundation::URL::fileURLWithPath(write(root / "tmp" / "new", R"({"new":[]})"));
    // The second download ends first, which shows that a result is matched by session and not by
    // starting order. `finished` places the file and resolves; the `completed` that follows
    // without an error must not resolve again.
    sessions[1]->finished(sessions[1], response(200), location);
    sessions[1]->completed(sessions[1], std::nullopt);
    EXPECT_EQ(second.resolved, 1);
    EXPECT_TRUE(second.rejected.empty());
    EXPECT_EQ(first.resolved, 0);
    EXPECT_EQ(sessions[1]->invalidated, 1);
    EXPECT_EQ(read(contentPath), R"({"new":[]})");

    // A transfer error settles the other download with that very error.
    const auto lost = Foundation::makeURLError(Foundation::URLError::Code::networkConnectionLost, std::nullopt, "lost");
    // No file was delivered here, so the error passed to `completed` is the sole source of the
    // outcome.
    sessions[0]->completed(sessions[0], lost);
    ASSERT_EQ(first.rejected.size(), 1u);
    EXPECT_EQ(first.rejected[0], lost);
    EXPECT_EQ(sessions[0]->invalidated, 1);
}

TEST_F(DownloaderTest, ADelegateReusedForAnotherDownloadSettlesOnlyTheNewPromise) {
    Outcome first, second;
    auto delegate = start(first);
    // The same delegate now belongs to `sessions[1]`. The first promise is neither resolved nor
    // rejected by what happens next.
    downloader.download(*Foundation::URL::string("https://c.test/again.json"), delegate, [&] { ++second.resolved; },
                        [&](Foundation::Error error) { second.rejected.push_back(std::move(error)); });
    const auto location = Foundation::URL::fileURLWithPath(write(root / "tmp" / "new", R"({"again":[]})"));
    sessions[1]->finished(sessions[1], response(200), location);
    EXPECT_EQ(second.resolved, 1);
    EXPECT_EQ(first.resolved, 0);
    EXPECT_TRUE(first.rejected.empty());
}

TEST_F(DownloaderTest, WhatCannotBePlacedRejectsAndTheLaterCompletionOnlyInvalidates) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        Foundation::Error error;
    };
    // The 404 body is a valid JSON object, so the status alone must cause that rejection. The last
    // body, `[]`, is the reverse: the status is 200 and the text parses, but it is an array and
    // not an object.
    const std::vector<Case> cases{
        {"not found", 404, R"({"old":[]})", RemoteContents::badStatusError(404)},
        {"redirect left unfollowed", 302, "", RemoteContents::badStatusError(302)},
        {"no JSON object", 200, "[]",
         Mivell::Models::RemoteContents::toError(Mivell::Models::RemoteContents::LoadingError::failedToReadContent)},
    };
    for (const auto& c : cases) {
        Outcome outcome;
        // The returned delegate is dropped, so the download has to reach its outcome without the
        // caller holding on to it.
        start(outcome);
        auto& session = sessions.back();
        session->finished(session, response(c.status), Foundation::URL::fileURLWithPath(write(root / "tmp" / "x", c.body)));
        // The promise is already rejected by now. This call may add the one invalidation but no
        // second rejection, hence the list size of exactly 1 below.
        session->completed(session, std::nullopt);
        ASSERT_EQ(outcome.rejected.size(), 1u) << c.name;
        EXPECT_EQ(outcome.rejected[0], c.error) << c.name;
        EXPECT_EQ(outcome.resolved, 0) << c.name;
        EXPECT_EQ(session->invalidated, 1) << c.name;
        EXPECT_EQ(read(contentPath), R"({"old":[]})") << c.name;
    }
    // The temporary file gone before it could be read.
    Outcome gone;
    start(gone);
    // Nothing was ever written at this path. The status is fine, so the failure comes from taking
    // the file, and its error differs from the one for unreadable content above.
    sessions.back()->finished(sessions.back(), response(200), Foundation::URL::fileURLWithPath((root / "nowhere").string()));
    ASSERT_EQ(gone.rejected.size(), 1u);
    EXPECT_EQ(gone.rejected[0], Mivell::Models::RemoteContents::toError(Mivell::Models::RemoteContents::LoadingError::failedToCopyContent));
}

TEST_F(DownloaderTest, TheSessionIsBoundedByTheDelegateAndALargerFileIsNotRead) {
    Outcome outcome;
    // The last argument is the size limit in bytes, which must reappear in the configuration the
    // session is made with.
    auto delegate = std::make_shared<RemoteContents::DownloadTaskDelegate>(contentPath, MivellFileManager::platform(),
                                                                           nullptr, 10);
    downloader.download(*Foundation::URL::string("https://c.test/c.json"), delegate, [&] { ++outcome.resolved; },
                        [&](Foundation::Error error) { outcome.rejected.push_back(std::move(error)); });
    ASSERT_EQ(configurations.size(), 1u);
    EXPECT_EQ(configurations[0].maximumDownloadSize, 10);
    // A session that wrote more than it was allowed: the file is not taken.
    auto& session = sessions.back();
    // `{"big":[1]}` is 11 bytes, one more than the limit of 10, and would be accepted by its
    // status and its form. The size is thus the one ground for turning it away.
    session->finished(session, response(200), Foundation::URL::fileURLWithPath(write(root / "tmp" / "big", R"({"big":[1]})")));
    ASSERT_EQ(outcome.rejected.size(), 1u);
    // Gives null for an error of another kind, so the assertion has to come before the code is
    // read.
    const auto* transfer = Foundation::asURLError(outcome.rejected[0]);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->code, Foundation::URLError::Code::dataLengthExceedsMaximum);
    EXPECT_EQ(read(contentPath), R"({"old":[]})");

    // The default delegate bounds its session by the content setting's default.
    Outcome plain;
    start(plain);
    EXPECT_EQ(configurations.back().maximumDownloadSize, RemoteContents::defaultMaximumContentFileSize);
}
