/*
 * Plays a short clip along the whole path from URL or file to drawn layer and checks which picture
 * comes out. Most tests load it from a local server, move the manual clock, pump the main queue
 * until the layer's picture is current, and then look for the drawn frame it resembles most. The
 * last tests go below the player, to the picture feeds and the decoder. Decoding goes on in real
 * time while the clock stands still, so a test has to wait for a condition before it reads a
 * picture.
 */
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AVFoundation/Internals/PictureFeed.hpp"
#include "Platform/AVFoundation/Internals/VideoDecoderModule.hpp"
#include "Platform/AVFoundation/Internals/VideoDecoding.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/MovieMaker/MovieMaker.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace AVFoundation;

namespace {

constexpr const char* playlistType = "application/vnd.apple.mpegurl";
// The clip lasts 8 seconds, so at 15 frames a second its frames are numbered 0 to 119.
const MovieMaker::Clip clip{"picture-test", "Picture Test", 8};

// The mean difference per channel (0...255) between two pictures of the same size.
double meanDifference(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    // Pictures that cannot be compared get 255, the largest difference there is, so an empty one
    // never counts as alike.
    if (a.size() != b.size() || a.empty()) return 255;
    double sum = 0;
    // Only the three low bytes of a pixel count; the top byte is ignored. The bytes become int
    // before the subtraction, since unsigned values would wrap below zero.
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift : {0, 8, 16}) sum += std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF));
    return sum / (3.0 * static_cast<double>(a.size()));
}

// The drawn frame (of the 15 per second) the picture looks most like.
int likestFrame(const std::vector<std::uint32_t>& picture, int from, int to) {
    // An equal score keeps the earlier frame, and an empty range gives -1. A picture of another
    // size scores 255 against each frame, so `from` comes back; a range that starts below the
    // expected frame tells that apart from a true match.
    int best = -1;
    double bestDifference = 1e9;
    for (int frame = from; frame <= to; ++frame) {
        const double difference = meanDifference(picture, MovieMaker::drawFrame(clip, frame));
        if (difference < bestDifference) bestDifference = difference, best = frame;
    }
    return best;
}

// One server is shared by all tests of the suite, while the clock and the engine are set up anew
// for each. A test that counts requests must therefore clear the server's list first.
class PlayerPicture : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The raw pointer owns the server from here until TearDownTestSuite deletes it.
        server = LoopbackServer::Server::start().release();
        server->trustInThisProcess();
        // The clip is cut at 6 seconds, so tests can play and seek across the border between two
        // segments.
        const std::string first = *MovieMaker::transportSegment(clip, 0, 6);
        const std::string second = *MovieMaker::transportSegment(clip, 6, 8);
        // The handler keeps its own copies of the body and type, because requests arrive long
        // after this function has returned.
        auto serve = [](const std::string& path, std::string body, const std::string& type, int status = 200) {
            server->route("GET", path, [body, type, status](const LoopbackServer::Request&) {
                return LoopbackServer::Response(status, body, type);
            });
        };
        // The master playlist names one variant by a relative path, so the player has to resolve
        // it against the playlist's own URL.
        serve("/clip/master.m3u8", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=600000,RESOLUTION=480x270\nclip-270p.m3u8\n",
              playlistType);
        // The two lengths, 6 and 2 seconds, add up to the clip's 8.
        serve("/clip/clip-270p.m3u8",
              "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.000,\nclip-000.ts\n#EXTINF:2.000,\nclip-001.ts\n#EXT-X-ENDLIST\n",
              playlistType);
        serve("/clip/clip-000.ts", first, "video/mp2t");
        serve("/clip/clip-001.ts", second, "video/mp2t");
        // Damaged clips: a segment cut short, one of noise, one the server does not have.
        const std::string oneSegment = "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.000,\nsegment.ts\n#EXT-X-ENDLIST\n";
        std::string noise(first.size(), '\0');
        std::uint32_t state = 12345;
        // A fixed start value gives the same noise in each run. The top byte is used because the
        // low bits of such a generator repeat after a few steps.
        for (auto& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
        for (const std::string kind : {"truncated", "garbage", "missing"}) {
            serve("/" + kind + "/clip.m3u8", oneSegment, playlistType);
            // Two fifths of the bytes leave a sound beginning, so this clip fails only once
            // playback needs what was cut off.
            if (kind == "truncated") serve("/" + kind + "/segment.ts", first.substr(0, first.size() * 2 / 5), "video/mp2t");
            if (kind == "garbage") serve("/" + kind + "/segment.ts", noise, "video/mp2t");
            if (kind == "missing") serve("/" + kind + "/segment.ts", "gone", "text/plain", 404);
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        Dispatch::MainClock::useManualTime();
        AVEngineDriver::followMainClock(true);
    }
    // Undoes SetUp in reverse: the engine lets go of the clock and is cleared before real time
    // returns.
    void TearDown() override {
        AVEngineDriver::followMainClock(false);
        AVEngineDriver::reset();
        Dispatch::MainClock::useRealTime();
    }

    static Foundation::URL url(const std::string& path) { return *Foundation::URL::string(server->baseURL() + path); }

    // A layer of 480 x 270 points showing a ready player of `path`.
    std::shared_ptr<AVPlayerLayer> showing(const std::string& path) {
        auto player = AVQueuePlayer::make(std::make_shared<AVPlayerItem>(url(path)));
        auto layer = std::make_shared<AVPlayerLayer>();
        layer->setFrame({0, 0, 480, 270});
        layer->setPlayer(player);
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil(
            [&] { return player->currentItem()->status() != AVPlayerItemStatus::unknown; }, 20));
        return layer;
    }

    // The picture the layer draws once the one due at its item's time is decoded.
    static std::vector<std::uint32_t> settledPicture(const AVPlayerLayer& layer) {
        EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return layer.isPictureCurrent(); }, 20));
        auto picture = layer.picture();
        return picture && picture->pixels ? *picture->pixels : std::vector<std::uint32_t>();
    }

    static LoopbackServer::Server* server;
};
LoopbackServer::Server* PlayerPicture::server = nullptr;

TEST_F(PlayerPicture, TheLayerShowsThePictureDueAtThePlayersTimeAsItPlaysSeeksAndPauses) {
    auto layer = showing("/clip/master.m3u8");
    auto player = layer->player();
    ASSERT_EQ(player->currentItem()->status(), AVPlayerItemStatus::readyToPlay);
    const auto start = settledPicture(*layer);
    ASSERT_EQ(start.size(), 480u * 270u) << "the decoded picture has the clip's size";
    EXPECT_EQ(layer->pictureTime(), CMTime::zero());
    // The size was asserted just above, so the 0 found here is a real match and not the result for
    // an empty picture.
    EXPECT_EQ(likestFrame(start, 0, 3), 0);

    player->play();
    // Within the first segment, then past its end into the second.
    for (double at : {2.0, 6.5}) {
        // Advances by what is still missing, 2.0 and then 4.5 seconds, so that the player stands
        // at `at` itself.
        Dispatch::MainClock::advance(at - player->currentTime().seconds());
        const auto shown = settledPicture(*layer);
        // A frame stays up until the next is due, hence the floor: 6.5 s gives 97.5 and so frame
        // 97, whose own time is 97 / 15 = 6.467 s. The small addition keeps a product just under a
        // whole number from falling to the frame before.
        const int due = static_cast<int>(std::floor(at * MovieMaker::framesPerSecond + 1e-6));
        EXPECT_NEAR(layer->pictureTime().seconds(), static_cast<double>(due) / MovieMaker::framesPerSecond, 1e-3) << at;
        EXPECT_EQ(likestFrame(shown, due - 3, due + 3), due) << "the picture drawn is the frame due at " << at;
        // Guards against a layer that is stuck on its first picture.
        EXPECT_GT(meanDifference(shown, start), 2.0) << at;
    }

    // Paused, the picture stands still while the clock runs.
    player->pause();
    // The picture has to settle before it is kept, or one still being decoded at the pause could
    // arrive later and look like movement.
    const auto paused = settledPicture(*layer);
    const CMTime pausedAt = layer->pictureTime();
    Dispatch::MainClock::advance(1.0);
    EXPECT_EQ(settledPicture(*layer), paused);
    EXPECT_EQ(layer->pictureTime(), pausedAt);

    // A seek back shows the first picture again, without playing.
    player->seek(CMTime::zero(), CMTime::zero(), CMTime::zero(), nullptr);
    EXPECT_EQ(settledPicture(*layer), start);
    EXPECT_EQ(player->currentItem()->status(), AVPlayerItemStatus::readyToPlay);
    // A seek while paused moves the picture to the frame there (in either
    // segment), and it stays while the clock runs.
    for (const double to : {3.0, 7.0, 1.0}) {
        player->seek(CMTime::seconds(to, 1'000'000), CMTime::zero(), CMTime::zero(), nullptr);
        const auto sought = settledPicture(*layer);
        const int due = static_cast<int>(std::lround(to * MovieMaker::framesPerSecond));
        EXPECT_EQ(likestFrame(sought, due - 3, due + 3), due) << to;
        // Half a second would be more than seven frames if the paused player were still moving.
        Dispatch::MainClock::advance(0.5);
        EXPECT_EQ(settledPicture(*layer), sought) << to;
    }
    // Played again, the picture moves on from there.
    player->play();
    Dispatch::MainClock::advance(1.0);
    // The last seek went to 1.0 s, and one second of play brings it to 2.0 s, which is frame 30.
    EXPECT_EQ(likestFrame(settledPicture(*layer), 27, 33), 30);
}

// The looper is made on an empty queue and the item is put in afterwards. The test then plays past
// the end of the 8 seconds and expects the pictures to begin again with the time.
TEST_F(PlayerPicture, ALoopingClipStartsItsPicturesOver) {
    auto item = std::make_shared<AVPlayerItem>(url("/clip/master.m3u8"));
    auto player = AVQueuePlayer::make(std::vector<std::shared_ptr<AVPlayerItem>>{});
    auto looper = AVPlayerLooper::make(player, item);
    player->insert(item, nullptr);
    auto layer = std::make_shared<AVPlayerLayer>();
    layer->setFrame({0, 0, 480, 270});
    layer->setPlayer(player);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return item->status() == AVPlayerItemStatus::readyToPlay; }, 20));
    settledPicture(*layer);
    player->play();
    Dispatch::MainClock::advance(7.0);
    const auto late = settledPicture(*layer);
    // 7.0 s times 15 is frame 105, in the second segment, so the jump back at the loop also
    // returns to the first segment.
    EXPECT_EQ(likestFrame(late, 100, 110), 105);
    Dispatch::MainClock::advance(2.0); // one second into the second time round
    const auto again = settledPicture(*layer);
    EXPECT_EQ(looper->loopCount(), 1);
    // Nine seconds have been played, 9 - 8 = 1, so the picture is frame 15 of the second round.
    EXPECT_NEAR(layer->pictureTime().seconds(), 1.0, 1e-3);
    EXPECT_EQ(likestFrame(again, 12, 18), 15);
}

TEST_F(PlayerPicture, TheNextSegmentIsFetchedOnceWhileTheOneBeforePlays) {
    // Earlier tests of the suite fetched the same segments from the shared server.
    server->clearRequests();
    auto fetchesOf = [](const std::string& path) {
        const auto requests = server->requests();
        return std::count_if(requests.begin(), requests.end(), [&](const auto& r) { return r.path == path; });
    };
    auto layer = showing("/clip/master.m3u8");
    settledPicture(*layer);
    // The clock still stands at 0 here, so this request can only come from reading ahead.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return fetchesOf("/clip/clip-001.ts") == 1; }, 20))
        << "the second segment is asked for while the first shows";
    layer->player()->play();
    Dispatch::MainClock::advance(6.5);
    // 6.5 s lies half a second into the second segment. Reaching it must not raise either count
    // above 1, which would mean that a segment was thrown away and fetched again.
    EXPECT_EQ(likestFrame(settledPicture(*layer), 94, 100), 97);
    EXPECT_EQ(fetchesOf("/clip/clip-000.ts"), 1);
    EXPECT_EQ(fetchesOf("/clip/clip-001.ts"), 1) << "playing into it takes what was read ahead";
}

TEST_F(PlayerPicture, AQueueMovesOnWithoutAGapAndLetsThePicturesOfItemsThatLeftGo) {
    // Atomic because the callback may run on a worker's thread.
    std::atomic<int> stops{0};
    // The callback is shared by the whole process and refers to a local counter, so it is replaced
    // at the end of the test, before the counter goes away.
    PictureFeed::Feed::setAllStopped([&] { ++stops; });
    const auto first = std::make_shared<AVPlayerItem>(url("/clip/master.m3u8"));
    const auto second = std::make_shared<AVPlayerItem>(url("/clip/master.m3u8"));
    auto player = AVQueuePlayer::make(std::vector<std::shared_ptr<AVPlayerItem>>{first, second});
    auto layer = std::make_shared<AVPlayerLayer>();
    layer->setFrame({0, 0, 480, 270});
    layer->setPlayer(player);
    // Both items must be ready before playing, or the second could still be loading when its turn
    // comes.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] {
            return first->status() == AVPlayerItemStatus::readyToPlay &&
                   second->status() == AVPlayerItemStatus::readyToPlay;
        },
        20));
    player->play();
    Dispatch::MainClock::advance(7.9);
    // 7.9 s gives 118.5, so frame 118 is due, the last but one of the clip.
    EXPECT_EQ(likestFrame(settledPicture(*layer), 115, 118), 118);
    // While the first clip plays out, the second decodes its first picture.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([] { return PictureFeed::Feed::allSettled(); }, 20));
    // 7.9 + 0.13 = 8.03 s puts the second item at 0.03 s, which is less than one frame of 0.067 s,
    // so its frame 0 is the one due.
    Dispatch::MainClock::advance(0.13);
    ASSERT_EQ(player->currentItem(), second);
    // Nothing is pumped between the change of item and this line. Waiting here would hide a gap,
    // because the picture would have time to arrive.
    const auto shown = layer->picture();
    ASSERT_TRUE(shown && shown->pixels) << "the next clip's first picture is there the moment it starts";
    EXPECT_EQ(layer->pictureTime(), CMTime::zero());
    EXPECT_EQ(likestFrame(*shown->pixels, 0, 3), 0);

    // Items held elsewhere keep no pictures once they have left the queue:
    // with the queue empty, every feed stops.
    player->removeAllItems();
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return stops.load() >= 1; }, 20));
    // Queued again, an item starts a new feed from its own time.
    player->insert(first, nullptr);
    // The item played to its end before, so it is sent back to the start to make frame 0 the one
    // due.
    first->seek(CMTime::zero());
    EXPECT_EQ(likestFrame(settledPicture(*layer), 0, 3), 0);
    PictureFeed::Feed::setAllStopped(&PictureFeed::Feed::releaseFreeHeapSoon);
}

TEST_F(PlayerPicture, TheVideoGravityPlacesThePictureInTheLayer) {
    // A square layer of 200 points on a red view: the 480 x 270 picture is
    // letterboxed when fitted, cropped at its sides when filled, squashed
    // when resized. Where the drawn pixels come from is checked against each
    // placement: the drawing matches its own closely and the others worse.
    struct Placement {
        AVLayerVideoGravity gravity;
        const char* name;
        UIKit::CGRect rect; // where the whole picture lies, in the layer
    };
    // Fitted, the height is 200 * 270 / 480 = 112.5, with (200 - 112.5) / 2 = 43.75 left free
    // above and below. Filling, the width is 480 * 200 / 270, about 355.6, so about 77.8 is cut
    // off at each side.
    const std::vector<Placement> placements = {
        {AVLayerVideoGravity::resizeAspect, "fit", {0, 43.75, 200, 112.5}},
        {AVLayerVideoGravity::resizeAspectFill, "fill", {-(480 * 200.0 / 270 - 200) / 2, 0, 480 * 200.0 / 270, 200}},
        {AVLayerVideoGravity::resize, "resize", {0, 0, 200, 200}},
    };
    // The mean difference per channel between the drawing and the picture
    // placed at `rect` (red outside it), over a grid of points.
    const auto mismatch = [](const UIKit::CGImage& drawn, const std::vector<std::uint32_t>& frame, UIKit::CGRect rect) {
        double sum = 0;
        int points = 0;
        // Every seventh point from 3 to 199 gives 29 x 29 = 841 samples, enough to tell the
        // placements apart without reading the whole drawing.
        for (int y = 3; y < 200; y += 7)
            for (int x = 3; x < 200; x += 7) {
                // Pixels are measured at their centres, so a point on the edge of a rectangle
                // falls clearly to one side.
                const double cx = x + 0.5, cy = y + 0.5;
                int r = 255, g = 0, b = 0;
                if (cx >= rect.minX() && cx < rect.maxX() && cy >= rect.minY() && cy < rect.maxY()) {
                    // Maps the point back through the placement to a pixel of the 480 x 270
                    // picture. The clamp keeps a rounded result at the far edge inside the row.
                    const int sx = std::clamp(static_cast<int>((cx - rect.minX()) * 480 / rect.width()), 0, 479);
                    const int sy = std::clamp(static_cast<int>((cy - rect.minY()) * 270 / rect.height()), 0, 269);
                    const std::uint32_t word = frame[static_cast<std::size_t>(sy) * 480 + static_cast<std::size_t>(sx)];
                    r = (word >> 16) & 0xFF, g = (word >> 8) & 0xFF, b = word & 0xFF;
                }
                const auto p = drawn.pixel(x, y);
                sum += std::abs(p.red - r) + std::abs(p.green - g) + std::abs(p.blue - b);
                ++points;
            }
        return sum / (3.0 * points);
    };
    for (const auto& placement : placements) {
        auto layer = showing("/clip/master.m3u8");
        // The frame is taken at the clip's own size before the layer becomes square. The clock
        // stands still from here on, so the drawing shows this same frame.
        const auto frame = settledPicture(*layer);
        ASSERT_EQ(frame.size(), 480u * 270u);
        auto host = std::make_shared<UIKit::UIView>(UIKit::CGRect{0, 0, 200, 200});
        host->setBackgroundColor(UIKit::UIColor(1, 0, 0, 1));
        layer->setFrame({0, 0, 200, 200});
        layer->setVideoGravity(placement.gravity);
        host->layer().addSublayer(layer);
        auto image = UIKit::UIViewRenderer::render(*host, 1);
        ASSERT_TRUE(image);
        // The drawing is scaled and smoothed differently from the nearest-pixel lookup above, so a
        // small mismatch is allowed even for the right placement.
        const double own = mismatch(*image, frame, placement.rect);
        EXPECT_LT(own, 12) << placement.name << ": the picture lies where its gravity puts it";
        for (const auto& other : placements) {
            // This compares pointers and not text, which is enough because both names are read
            // from the same vector.
            if (other.name == placement.name) continue;
            // A margin over its own mismatch, and not just a fixed limit, shows that the wrong
            // placements really fit worse.
            EXPECT_GT(mismatch(*image, frame, other.rect), own + 10) << placement.name << " is not drawn as " << other.name;
        }
    }
}

// Each case first loads a sound playlist and then runs into a bad segment, so the failure has to
// travel from fetching or decoding back to the item. Bytes that do not decode give decodeFailed; a
// segment the server answers with 404 gives unknown.
TEST_F(PlayerPicture, ADamagedOrMissingSegmentFailsItsItemWithAnError) {
    struct Case {
        std::string path;
        long code;
        double playTo; // where the damage shows
    };
    // The truncated clip is played to 5.5 s, far beyond the part that was kept. The other two have
    // nothing usable at all, so they fail at 0.
    for (const auto& c : {Case{"/truncated/clip.m3u8", static_cast<long>(AVErrorCode::decodeFailed), 5.5},
                          Case{"/garbage/clip.m3u8", static_cast<long>(AVErrorCode::decodeFailed), 0},
                          Case{"/missing/clip.m3u8", static_cast<long>(AVErrorCode::unknown), 0}}) {
        auto layer = showing(c.path);
        auto item = layer->player()->currentItem();
        ASSERT_EQ(item->status(), AVPlayerItemStatus::readyToPlay) << c.path << ": the playlist itself is sound";
        layer->player()->play();
        Dispatch::MainClock::advance(c.playTo);
        // Asks for the picture due at the new time; what comes back does not matter here.
        layer->picture();
        ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return item->status() == AVPlayerItemStatus::failed; }, 20))
            << c.path;
        ASSERT_TRUE(item->error()) << c.path;
        EXPECT_EQ(item->error()->domain(), AVFoundationErrorDomain) << c.path;
        EXPECT_EQ(item->error()->code(), c.code) << c.path;
        EXPECT_FALSE(layer->picture()) << c.path << ": a failed item shows no picture";
        // A failed item counts as current, since no picture will follow. Otherwise code that waits
        // for the current picture, as settledPicture does, would wait in vain.
        EXPECT_TRUE(layer->isPictureCurrent());
    }
}

TEST_F(PlayerPicture, ABundledMovieFileShowsItsPictures) {
    // The process id keeps runs going on at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() / ("zave-movie-" + std::to_string(::getpid()) + ".mp4");
    ASSERT_TRUE(MovieMaker::writeMovie(clip, path.string()));
    auto player = AVQueuePlayer::make(std::make_shared<AVPlayerItem>(Foundation::URL::fileURLWithPath(path.string())));
    auto layer = std::make_shared<AVPlayerLayer>();
    layer->setFrame({0, 0, 240, 135});
    layer->setPlayer(player);
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil(
        [&] { return player->currentItem()->status() == AVPlayerItemStatus::readyToPlay; }, 20));
    // The tolerance of 0.2 s leaves room for a length that is not an exact 8 in the file.
    EXPECT_NEAR(player->currentItem()->duration().seconds(), 8, 0.2) << "the movie header gives the length";
    const auto first = settledPicture(*layer);
    player->play();
    Dispatch::MainClock::advance(3.0);
    const auto later = settledPicture(*layer);
    EXPECT_EQ(likestFrame(later, 42, 48), 45);
    EXPECT_GT(meanDifference(first, later), 2.0);
    // 240 x 135 has the same shape as the 480 x 270 picture, so the picture fills the whole width
    // only if its size was read from the movie.
    EXPECT_EQ(layer->picture()->rect.width(), 240) << "the picture's size comes from the movie";
    std::filesystem::remove(path);
}

// Works on feeds without a player. The callback must come once each time the number of living
// feeds and workers falls to zero, and not earlier, so the test counts the calls while feeds
// overlap in different ways.
TEST(PictureFeedStop, TheFreeHeapGoesBackOnceTheLastFeedHasStoppedAndNotWhileOneDecodes) {
    const auto path = std::filesystem::temp_directory_path() / ("zave-feeds-" + std::to_string(::getpid()) + ".mp4");
    ASSERT_TRUE(MovieMaker::writeMovie(clip, path.string()));
    // Workers end on their own threads, after their feeds are gone.
    std::atomic<int> stops{0};
    PictureFeed::Feed::setAllStopped([&] { ++stops; });
    const std::vector<PictureFeed::Part> parts{{Foundation::URL::fileURLWithPath(path.string()), 0, 0}};
    auto started = [&] {
        auto feed = std::make_unique<PictureFeed::Feed>(parts, nullptr, nullptr);
        // Asking for a time gives the worker something to decode; the two null arguments leave the
        // feed without its callbacks.
        feed->want(1.0);
        return feed;
    };
    auto stoppedTimes = [&](int count) {
        // Waits for at least `count` calls and then demands exactly that number, so an extra call
        // fails too.
        return TestSupport::pumpMainQueueUntil([&] { return stops.load() >= count; }, 20) && stops.load() == count;
    };
    auto first = started(), second = started();
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return first->settled() && second->settled(); }, 20));
    ASSERT_TRUE(first->picture() && second->picture()) << "both decoded";
    first.reset();
    // The first worker has time to end; the second feed still decodes.
    TestSupport::pumpMainQueueFor(0.3);
    EXPECT_EQ(stops.load(), 0) << "a feed still decodes";
    second.reset();
    EXPECT_TRUE(stoppedTimes(1)) << "the last feed stopped";
    // Each time the feeds come and go again.
    started().reset();
    EXPECT_TRUE(stoppedTimes(2));
    // A feed alive keeps the release back even when every worker of an
    // earlier feed has ended.
    auto third = started();
    // A second feed comes and goes while the third lives, so its worker's end alone must leave the
    // count at 2.
    started().reset();
    TestSupport::pumpMainQueueFor(0.3);
    EXPECT_EQ(stops.load(), 2);
    third.reset();
    EXPECT_TRUE(stoppedTimes(3));
    // The callback refers to the local counter and must be replaced before the counter goes out of
    // scope.
    PictureFeed::Feed::setAllStopped(&PictureFeed::Feed::releaseFreeHeapSoon);
    std::filesystem::remove(path);
}

// Whether a file of this name is mapped into this process.
bool mapped(const std::string& name) {
    // This list exists on Linux; where it cannot be opened, no line is read and the answer is
    // false. The slash in the comparison below makes the whole file name match and not just its
    // ending.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with("/" + name)) return true;
    return false;
}

TEST(PictureDecoding, TheDecoderModuleIsLoadedByTheFirstDecoderAndNotBefore) {
    // In a process started afresh for this test alone, where nothing has decoded yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs the test from its start, so the segment is made there too before the first
    // check. Making it must therefore not load the decoder module, or the child ends with code 2.
    const auto segment = std::make_shared<const std::string>(*MovieMaker::transportSegment(clip, 0, 1));
    const std::string module = VideoDecoding::Module::fileName;
    // Each step leaves with its own exit code, so the parent can tell which one went wrong. _Exit
    // ends the child at once, without running destructors of static objects.
    EXPECT_EXIT(
        {
            if (mapped(module)) std::_Exit(2);
            auto decoder = VideoDecoding::Decoder::open(segment);
            if (!decoder || !*decoder) std::_Exit(3);
            auto picture = (*decoder)->next();
            if (!picture || !*picture || (*picture)->width != 480) std::_Exit(4);
            std::_Exit(mapped(module) ? 0 : 5);
        },
        testing::ExitedWithCode(0), "")
        << "2: loaded before any decoding; 3: no decoder; 4: no picture; 5: decoded without the module";
}

TEST(PictureDecoding, APictureStillHeldKeepsItsPixelsWhileLaterOnesAreDecoded) {
    // Pictures given up are filled again; those held, every second one here, must not be.
    auto decoder = VideoDecoding::Decoder::open(std::make_shared<const std::string>(*MovieMaker::transportSegment(clip, 0, 2)));
    ASSERT_TRUE(decoder && *decoder);
    std::vector<VideoDecoding::Picture> held;
    int decoded = 0;
    for (;;) {
        // The outer result tells an error from success, and the inner one is empty at the end of
        // the clip.
        auto next = (*decoder)->next();
        ASSERT_TRUE(next) << next.error();
        if (!*next) break;
        // Keeps frames 0, 2, 4 and so on. The others are dropped at the end of each turn, which
        // frees their pixels for reuse while their neighbours are still held.
        if (decoded++ % 2 == 0) held.push_back(std::move(**next));
    }
    // Two seconds at 15 frames make 30 pictures, 15 of them held. Without this check a decoder
    // that stopped early would pass the loop below.
    ASSERT_EQ(decoded, 2 * MovieMaker::framesPerSecond);
    for (const auto& picture : held) {
        // The picture's own time tells which frame it should be. If its pixels had been filled
        // again, it would look like a later frame, and the neighbours in the range give that a
        // chance to show.
        const int frame = static_cast<int>(std::lround(picture.time * MovieMaker::framesPerSecond));
        EXPECT_EQ(likestFrame(*picture.pixels, std::max(0, frame - 1), frame + 1), frame) << "the picture at " << picture.time << " s";
    }
}

} // namespace
