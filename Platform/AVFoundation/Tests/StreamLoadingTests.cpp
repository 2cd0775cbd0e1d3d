/*
 * Items load playlists from a loopback server, and the tests check the duration, picture size,
 * error and requested paths that result. One server lasts for the whole suite with its answers set
 * up once, while the request log is emptied for each test. Loading is asynchronous, so a test
 * makes its items, pumps the main queue until their status leaves unknown, and only then reads
 * them. The queue test adds a manual clock and a gate that holds the answers back. The address
 * test at the end works on text alone and needs no server.
 */
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AVFoundation/Internals/StreamLoading.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/Networking/URLSession.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"

#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace AVFoundation;
using LoopbackServer::Response;

namespace {

// The routes send this type even with the HTML page and the 404, so differing outcomes come from
// the body or the status code.
constexpr const char* streamPlaylistType = "application/vnd.apple.mpegurl";

// The segments add up to 9.5 + 10 + 3.25 = 22.75 s. No route serves them, because loading an item
// reads the playlist alone.
const char* completeClip = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                           "#EXTINF:9.5,\nsegment-0.ts\n#EXTINF:10.0,\nsegment-1.ts\n#EXTINF:3.25,\nsegment-2.ts\n"
                           "#EXT-X-ENDLIST\n";

class StreamLoading : public testing::Test {
protected:
    // The suite owns the server through a raw pointer from here until TearDownTestSuite deletes
    // it.
    static void SetUpTestSuite() {
        server = LoopbackServer::Server::start().release();
        // Lets this process accept the server's certificate. Without it every load here would end
        // like the stranger's in the test of unreachable servers.
        server->trustInThisProcess();
        // The handler keeps copies of the body and status, since it answers long after this helper
        // has returned.
        auto text = [](const std::string& path, std::string body, int status = 200) {
            server->route("GET", path, [body, status](const LoopbackServer::Request&) {
                return Response(status, body, streamPlaylistType);
            });
        };
        text("/clips/complete.m3u8", completeClip);
        // Lines end in a carriage return and a line feed, and the durations must still read as 4 +
        // 2.5 = 6.5.
        text("/clips/crlf.m3u8", "#EXTM3U\r\n#EXTINF:4,\r\na.ts\r\n#EXTINF:2.5,\r\nb.ts\r\n#EXT-X-ENDLIST\r\n");
        // The CODECS value has a comma inside its quotes, which does not end the attribute. The
        // second variant has no route, as it is not meant to be fetched.
        text("/clips/master.m3u8",
             "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1200000,CODECS=\"avc1.4d401f,mp4a.40.2\",RESOLUTION=1688x780\n"
             "low/index.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=3000000,RESOLUTION=3376x1560\nhigh/index.m3u8\n");
        text("/clips/low/index.m3u8", "#EXTM3U\n#EXTINF:6,\ns0.ts\n#EXTINF:6,\ns1.ts\n#EXTINF:1.5,\ns2.ts\n#EXT-X-ENDLIST\n");
        // There is no end marker, so the 12 s listed are not taken as the clip's length.
        text("/clips/live.m3u8", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:6,\ns7.ts\n#EXTINF:6,\ns8.ts\n");
        // The variant's path has no route, so the 404 comes from the second request and not from
        // the master playlist.
        text("/clips/missing-variant.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n/nowhere/index.m3u8\n");
        // The bad number stands on the second line, which the error has to name.
        text("/clips/bad-duration.m3u8", "#EXTM3U\n#EXTINF:ten,\ns0.ts\n#EXT-X-ENDLIST\n");
        text("/clips/no-header.m3u8", "#EXTINF:6,\ns0.ts\n#EXT-X-ENDLIST\n");
        text("/clips/html.m3u8", "<html><body>Not here</body></html>");
        // The last duration is followed by the end marker where a segment's address belongs.
        text("/clips/dangling.m3u8", "#EXTM3U\n#EXTINF:6,\ns0.ts\n#EXTINF:6,\n#EXT-X-ENDLIST\n");
        text("/clips/empty.m3u8", "#EXTM3U\n#EXT-X-ENDLIST\n");
        text("/clips/gone.m3u8", "{\"error\":\"gone\"}", 404);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    // The server is shared, so requests of an earlier test would otherwise be counted in this one.
    void SetUp() override { server->clearRequests(); }
    // One test records a failure for complete.m3u8, which another needs to load normally.
    void TearDown() override { AVEngineDriver::reset(); }

    // The path begins with a slash and has to form a valid URL with the base, as the result is
    // used without a check.
    static Foundation::URL url(const std::string& path) { return *Foundation::URL::string(server->baseURL() + path); }
    static std::vector<std::string> requestedPaths() {
        std::vector<std::string> paths;
        for (const auto& request : server->requests()) paths.push_back(request.path);
        return paths;
    }

    // Null except between the suite's set-up and tear-down.
    static LoopbackServer::Server* server;
};
LoopbackServer::Server* StreamLoading::server = nullptr;

TEST_F(StreamLoading, AnItemLoadsItsDurationAndSizeFromThePlaylistOrFailsWithAClearError) {
    struct Case {
        std::string path;
        AVPlayerItemStatus status;
        std::optional<double> seconds; // the loaded duration; none: invalid
        UIKit::CGSize size;
        std::string domain;
        long code;
        std::string said; // part of the error's description
        // The exact list of paths in order, so a missing or extra request fails the case too.
        std::vector<std::string> fetched;
    };
    const std::string urlDomain(Foundation::URLErrorDomain);
    // Shared by the playlists that arrive but cannot be read; an answer of 404 gives the unknown
    // code instead.
    const long unreadable = static_cast<long>(AVErrorCode::fileFormatNotRecognized);
    const std::vector<Case> cases = {
        {"/clips/complete.m3u8", AVPlayerItemStatus::readyToPlay, 22.75, {}, "", 0, "", {"/clips/complete.m3u8"}},
        {"/clips/crlf.m3u8", AVPlayerItemStatus::readyToPlay, 6.5, {}, "", 0, "", {"/clips/crlf.m3u8"}},
        // A master playlist: its first variant, whose resolution is the picture's size.
        {"/clips/master.m3u8", AVPlayerItemStatus::readyToPlay, 13.5, {1688, 780}, "", 0, "",
         {"/clips/master.m3u8", "/clips/low/index.m3u8"}},
        // A live playlist plays, but has no length yet.
        {"/clips/live.m3u8", AVPlayerItemStatus::readyToPlay, std::nullopt, {}, "", 0, "", {"/clips/live.m3u8"}},
        {"/clips/gone.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain,
         static_cast<long>(AVErrorCode::unknown), "answered 404", {"/clips/gone.m3u8"}},
        {"/clips/missing-variant.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain,
         static_cast<long>(AVErrorCode::unknown), "answered 404", {"/clips/missing-variant.m3u8", "/nowhere/index.m3u8"}},
        {"/clips/bad-duration.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain, unreadable,
         "line 2", {"/clips/bad-duration.m3u8"}},
        {"/clips/no-header.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain, unreadable,
         "#EXTM3U", {"/clips/no-header.m3u8"}},
        {"/clips/html.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain, unreadable,
         "#EXTM3U", {"/clips/html.m3u8"}},
        {"/clips/dangling.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain, unreadable,
         "no address", {"/clips/dangling.m3u8"}},
        {"/clips/empty.m3u8", AVPlayerItemStatus::failed, std::nullopt, {}, AVFoundationErrorDomain, unreadable,
         "no segment", {"/clips/empty.m3u8"}},
    };
    for (const auto& c : cases) {
        // Emptied for each case, because the paths are compared as a whole list.
        server->clearRequests();
        auto item = std::make_shared<AVPlayerItem>(url(c.path));
        // The status cannot have changed yet, as the main queue has not been pumped since the item
        // was made.
        EXPECT_EQ(item->status(), AVPlayerItemStatus::unknown) << c.path;
        EXPECT_FALSE(item->duration().isValid()) << c.path << ": nothing is known before the answer";
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return item->status() != AVPlayerItemStatus::unknown; }, 20))
            << c.path;
        EXPECT_EQ(item->status(), c.status) << c.path;
        EXPECT_EQ(item->duration().isValid(), c.seconds.has_value()) << c.path;
        if (c.seconds) {
            EXPECT_DOUBLE_EQ(item->duration().seconds(), *c.seconds) << c.path;
        }
        EXPECT_EQ(item->presentationSize().width, c.size.width) << c.path;
        EXPECT_EQ(item->presentationSize().height, c.size.height) << c.path;
        // Asking the asset for its duration key has to give the same error as the item.
        std::optional<Foundation::Error> keyError;
        const auto keyStatus = item->asset()->statusOfValue("duration", &keyError);
        if (c.status == AVPlayerItemStatus::failed) {
            ASSERT_TRUE(item->error()) << c.path;
            EXPECT_EQ(item->error()->domain(), c.domain) << c.path;
            EXPECT_EQ(item->error()->code(), c.code) << c.path;
            EXPECT_NE(item->error()->localizedDescription().find(c.said), std::string::npos)
                << c.path << ": " << item->error()->localizedDescription();
            EXPECT_EQ(keyStatus, AVURLAsset::Status::failed) << c.path;
            EXPECT_EQ(keyError, item->error()) << c.path;
            EXPECT_FALSE(item->asset()->isPlayable()) << c.path;
        } else {
            // The message is built only when the check fails, which is when there is an error to
            // read.
            EXPECT_FALSE(item->error()) << c.path << ": " << item->error()->localizedDescription();
            EXPECT_EQ(keyStatus, AVURLAsset::Status::loaded) << c.path;
            EXPECT_TRUE(item->asset()->isPlayable()) << c.path;
        }
        // Checked last, so a fetch of a segment or of the second variant during loading would show
        // up.
        EXPECT_EQ(requestedPaths(), c.fetched) << c.path;
    }
}

TEST_F(StreamLoading, AServerThatCannotBeReachedOrTrustedFailsTheItemWithTheTransfersError) {
    // Nothing listens on this port, so the connection itself is refused.
    auto refused = std::make_shared<AVPlayerItem>(
        *Foundation::URL::string("https://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/a.m3u8"));
    // A server signed by an authority nobody trusts: verification stays on.
    auto stranger = LoopbackServer::Server::start();
    // The route would answer with a good playlist, so the failure can only come from the
    // connection.
    stranger->route("GET", "/a.m3u8", [](const LoopbackServer::Request&) { return Response(200, completeClip, streamPlaylistType); });
    auto untrusted = std::make_shared<AVPlayerItem>(*Foundation::URL::string(stranger->baseURL() + "/a.m3u8"));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        return refused->status() != AVPlayerItemStatus::unknown && untrusted->status() != AVPlayerItemStatus::unknown;
    }, 20));
    for (const auto& item : {refused, untrusted}) {
        EXPECT_EQ(item->status(), AVPlayerItemStatus::failed) << item->asset()->url().absoluteString();
        ASSERT_TRUE(item->error());
        // The transfer's own domain is kept here, unlike a 404, which is reported in the domain of
        // AVFoundation.
        EXPECT_EQ(item->error()->domain(), Foundation::URLErrorDomain);
    }
    // The handshake fails before any request is sent.
    EXPECT_EQ(stranger->requestCount(), 0u);
}

TEST_F(StreamLoading, ACopyOfALoadedItemKnowsItsDurationAtOnceWithoutFetchingAgain) {
    auto item = std::make_shared<AVPlayerItem>(url("/clips/master.m3u8"));
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return item->status() != AVPlayerItemStatus::unknown; }, 20));
    // Loading the master playlist took two requests. They are cleared so that the count below
    // belongs to the copy alone.
    server->clearRequests();
    // The copy has its own status and starts out unknown, but the asset it shares already holds 6
    // + 6 + 1.5 = 13.5 s.
    auto copy = item->copy();
    EXPECT_NE(copy, item);
    EXPECT_EQ(copy->asset().get(), item->asset().get()) << "a new item of the same asset";
    EXPECT_DOUBLE_EQ(copy->duration().seconds(), 13.5) << "known before the copy is ready";
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return copy->status() != AVPlayerItemStatus::unknown; }, 20));
    EXPECT_EQ(copy->status(), AVPlayerItemStatus::readyToPlay);
    EXPECT_EQ(copy->presentationSize().width, 1688);
    // Gives a late request time to arrive before the count is read.
    TestSupport::pumpMainQueueFor(0.2);
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(StreamLoading, ARecordedDurationOrFailureWinsWithoutAnyRequest) {
    // No route serves this path, so a request for it could not give a duration.
    const auto recorded = url("/clips/recorded-only.m3u8");
    AVURLAsset::setDuration(recorded, CMTime::seconds(42));
    // The server has a good playlist at this path, so the recorded failure has to win over a load
    // that would succeed.
    const auto failing = url("/clips/complete.m3u8");
    AVEngineDriver::failAsset(failing, Foundation::Error("test", 7, "switched off"));
    auto fromRecord = std::make_shared<AVPlayerItem>(recorded);
    auto failed = std::make_shared<AVPlayerItem>(failing);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        return fromRecord->status() != AVPlayerItemStatus::unknown && failed->status() != AVPlayerItemStatus::unknown;
    }));
    EXPECT_EQ(fromRecord->status(), AVPlayerItemStatus::readyToPlay);
    EXPECT_DOUBLE_EQ(fromRecord->duration().seconds(), 42);
    EXPECT_EQ(failed->status(), AVPlayerItemStatus::failed);
    EXPECT_EQ(failed->error(), Foundation::Error("test", 7, "switched off"));
    TestSupport::pumpMainQueueFor(0.2);
    EXPECT_EQ(server->requestCount(), 0u);
}

TEST_F(StreamLoading, AQueueStandsStillWhileLoadingThenPlaysEachClipForItsPlaylistsLength) {
    Dispatch::MainClock::useManualTime();
    AVEngineDriver::followMainClock();
    // A destructor puts the clock back even when a failed assertion leaves the test early. The
    // engine stops following before the clock returns to real time.
    struct Restore {
        ~Restore() {
            AVEngineDriver::followMainClock(false);
            Dispatch::MainClock::useRealTime();
        }
    } restore;
    // Clips are logged by the last part of their URL, in the order they end.
    std::vector<std::string> ended;
    auto observer = Foundation::NotificationCenter::defaultCenter().addObserver(
        AVPlayerItemDidPlayToEndTimeNotification, nullptr, nullptr, [&](const Foundation::Notification& note) {
            if (auto item = std::dynamic_pointer_cast<AVPlayerItem>(note.object))
                ended.push_back(item->asset()->url().lastPathComponent());
        });
    // The playlists are held back until the test lets them go.
    std::promise<void> gate;
    // A shared future lets both handlers wait on one gate; setting the promise once opens it for
    // both.
    std::shared_future<void> open = gate.get_future().share();
    for (const auto& [path, text] : {std::pair{"/clips/held-first.m3u8", "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n"},
                                     std::pair{"/clips/held-second.m3u8", "#EXTM3U\n#EXTINF:3,\na.ts\n#EXT-X-ENDLIST\n"}})
        server->route("GET", path, [open, body = std::string(text)](const LoopbackServer::Request&) {
            open.wait();
            return Response(200, body, streamPlaylistType);
        });
    auto first = std::make_shared<AVPlayerItem>(url("/clips/held-first.m3u8"));
    auto second = std::make_shared<AVPlayerItem>(url("/clips/held-second.m3u8"));
    auto player = AVQueuePlayer::make({first, second});
    // Play is asked for while nothing has loaded, and the request has to hold until the clips are
    // ready.
    player->play();
    // The clock moves while the playlists are on their way: the clips wait.
    Dispatch::MainClock::advance(5);
    // The five seconds would have covered both clips, 2 + 3 s. The position stays at zero, so time
    // spent loading is not made up later.
    EXPECT_EQ(player->currentItem(), first);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 0);
    gate.set_value();
    // Both clips are ready before the clock moves again, so the second one starts without a wait.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] {
        return first->status() == AVPlayerItemStatus::readyToPlay && second->status() == AVPlayerItemStatus::readyToPlay;
    }, 20));
    Dispatch::MainClock::advance(1.5);
    EXPECT_EQ(player->currentItem(), first);
    // Now 2.5 s have been played: the first clip ends at 2 and the remaining 0.5 s goes to the
    // second within the same advance.
    Dispatch::MainClock::advance(1);
    TestSupport::drainMainQueue();
    EXPECT_EQ(player->currentItem(), second);
    EXPECT_NEAR(player->currentTime().seconds(), 0.5, 1e-6);
    // 0.5 + 2.5 = 3 s, exactly the second clip's length. With nothing left to play, the last item
    // stays current and stands at its end.
    Dispatch::MainClock::advance(2.5);
    TestSupport::drainMainQueue();
    EXPECT_EQ(player->currentItem(), second);
    EXPECT_DOUBLE_EQ(player->currentTime().seconds(), 3);
    EXPECT_EQ(ended, (std::vector<std::string>{"held-first.m3u8", "held-second.m3u8"}));
    // The block holds a local list by reference, so it is removed before that list goes away.
    Foundation::NotificationCenter::defaultCenter().removeObserver(observer.get());
}

} // namespace

TEST(StreamAddresses, AVariantsAddressIsReadAgainstThePlaylistsURL) {
    // The query is there to show that it is dropped: no expected address carries the token.
    const std::string base = "https://media.example/clips/a/master.m3u8?token=1";
    // A plain path replaces master.m3u8, ".." climbs from /clips/a/ to /clips/, and a leading
    // slash keeps only the scheme and host. Two slashes keep only the scheme, and a full address
    // takes nothing from the base.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"low/index.m3u8", "https://media.example/clips/a/low/index.m3u8"},
        {"../b/index.m3u8", "https://media.example/clips/b/index.m3u8"},
        {"/root/index.m3u8", "https://media.example/root/index.m3u8"},
        {"//cdn.example/x.m3u8", "https://cdn.example/x.m3u8"},
        {"https://other.example/y.m3u8", "https://other.example/y.m3u8"},
    };
    for (const auto& [reference, expected] : cases)
        EXPECT_EQ(AVFoundation::StreamLoading::resolve(base, reference), expected) << reference;
    // A base that is no URL gives no address, rather than the reference unchanged.
    EXPECT_EQ(AVFoundation::StreamLoading::resolve("not a url", "x.m3u8"), std::nullopt);
}
