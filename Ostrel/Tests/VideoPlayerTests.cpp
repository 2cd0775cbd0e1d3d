/*
 * Tests the video view's playback states, looping, seeking, loading picture and use of the shared
 * cache. A fixture builds a view with a recording delegate, so a test can compare the exact
 * sequence of state changes as well as the final state. Playback time moves when a test advances
 * the player clock, and work posted to the main queue runs when a test pumps it, so such steps
 * need the matching call before their result is checked.
 */
#include "Ostrel/Sources/Components/VideoPlayer.hpp"
#include "Ostrel/Sources/Core/NetworkCache/NetworkCache.hpp"
#include "Ostrel/Sources/Core/Ostrel.hpp"
#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

using namespace Ostrel;
using State = VideoPlayer::State;

namespace {

struct Recorder : VideoPlayerDelegate {
    std::mutex mutex;
    std::vector<std::pair<State, State>> changes;
    void videoPlayerDidChangeState(VideoPlayer&, State oldState, State newState) override {
        std::lock_guard g(mutex);
        changes.emplace_back(oldState, newState);
    }
    // Returns the changes and empties the list, so the next check sees just what happened since
    // this one.
    std::vector<std::pair<State, State>> taken() {
        std::lock_guard g(mutex);
        return std::exchange(changes, {});
    }
};

Foundation::URL fileURL(const std::string& name) { return Foundation::URL::fileURLWithPath("/videos/" + name, false); }

class VideoPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        recorder = std::make_shared<Recorder>();
        // The layout test computes its frames from this size of 320 by 180.
        view = VideoPlayer::make({0, 0, 320, 180});
        view->setDelegate(recorder);
    }
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<VideoPlayer> view;
};

} // namespace

// Walks one view through a start, repeated and changed assignments, and removal of the video.
TEST_F(VideoPlayerTest, LocalFilesStartReuseAndTearDown) {
    // Without a player there is no time to report, so the view answers with the invalid time.
    EXPECT_EQ(view->currentTime(), AVFoundation::CMTime::invalid());
    EXPECT_EQ(view->currentTime().timescale, 0);
    view->setVideoURL(VideoPlayer::VideoURL::local(fileURL("a.mp4")));
    EXPECT_EQ(view->state(), State::playing);
    EXPECT_EQ(recorder->taken(), (std::vector<std::pair<State, State>>{{State::idle, State::playing}}));
    auto player = view->player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->rate(), 1);
    EXPECT_EQ(view->playerLayer().player(), player);
    EXPECT_TRUE(view->playerLooper());
    // The picture is hidden by work on the main queue, after the start, so the queue has to be
    // pumped.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->videoLoadingImageAlpha() == 0; }));

    view->setVideoURL(VideoPlayer::VideoURL::local(fileURL("a.mp4")));  // the same value: nothing
    view->setVideoURL(VideoPlayer::VideoURL::remote(fileURL("a.mp4")));  // unequal kinds: full assignment
    view->setVideoURL(VideoPlayer::VideoURL::local(fileURL("a.mp4")));
    EXPECT_EQ(view->player(), player);  // the file already playing keeps its player
    EXPECT_EQ(view->state(), State::loading);  // left by the remote assignment; restarting changes nothing

    view->setVideoURL(VideoPlayer::VideoURL::local(fileURL("b.mp4")));
    EXPECT_NE(view->player(), player);
    // The replaced player is emptied, so it cannot go on playing while someone still holds it.
    EXPECT_TRUE(player->items().empty());
    view->setVideoURL(std::nullopt);
    EXPECT_EQ(view->player(), nullptr);
    EXPECT_EQ(view->playerLayer().player(), nullptr);
    const auto changes = recorder->taken();
    ASSERT_FALSE(changes.empty());
    // The remote assignment gives the first change, b.mp4 the second and removal the third.
    // Assigning a.mp4 again adds none.
    EXPECT_EQ(changes, (std::vector<std::pair<State, State>>{
                           {State::playing, State::loading}, {State::loading, State::playing},
                           {State::playing, State::idle}}));
    EXPECT_EQ(view->state(), State::idle);
}

TEST_F(VideoPlayerTest, LoadingPictureFadesOutInsideAnAnimation) {
    view->setVideoLoadingImageAlpha(1);
    EXPECT_EQ(view->videoLoadingImageView()->alpha(), 1);
    // Drops the animations recorded so far, so that the ones checked below come from after this
    // point.
    UIKit::UIView::clearRecordedAnimations();
    view->setVideoURL(VideoPlayer::VideoURL::local(fileURL("fade.mp4")));
    EXPECT_EQ(view->videoLoadingImageAlpha(), 1) << "the fade comes after the start";
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->videoLoadingImageAlpha() == 0; }));
    // Fades of players of earlier tests may run meanwhile; each is the same animation.
    const auto records = UIKit::UIView::recordedAnimations();
    ASSERT_FALSE(records.empty()) << "the alpha changed outside an animation";
    for (const auto& record : records) {
        EXPECT_EQ(record.kind, UIKit::UIViewAnimationRecord::Kind::animate);
        EXPECT_DOUBLE_EQ(record.duration, 0.3);
        EXPECT_DOUBLE_EQ(record.delay, 0);
    }
    EXPECT_EQ(view->videoLoadingImageView()->alpha(), 0);
}

TEST_F(VideoPlayerTest, AutoPlayOffPausesUntilPlay) {
    // Without a video, play changes no state and tells the delegate nothing.
    view->play();
    EXPECT_TRUE(recorder->taken().empty());
    // Must come before the video is assigned, because the assignment decides whether playback
    // starts.
    view->setAutoPlay(false);
    view->setVideoURL(VideoPlayer::VideoURL::local(fileURL("c.mp4")));
    EXPECT_EQ(view->state(), State::paused);
    EXPECT_EQ(view->rate(), 0);
    view->play();
    EXPECT_EQ(view->state(), State::playing);
    EXPECT_EQ(view->rate(), 1);
    view->pause();
    // The video goes from idle straight to paused and is never reported as playing before play is
    // called.
    EXPECT_EQ(recorder->taken(), (std::vector<std::pair<State, State>>{
                                     {State::idle, State::paused}, {State::paused, State::playing},
                                     {State::playing, State::paused}}));
    EXPECT_EQ(VideoPlayer::stateFromRawValue(3), State::playing);
    // A raw value past the last state yields nothing instead of an invalid state.
    EXPECT_EQ(VideoPlayer::stateFromRawValue(4), std::nullopt);
    ZAVE_EXPECT_FATAL(VideoPlayer::initFromCoder(), "init(aDecoder:) not implemented");
}

TEST_F(VideoPlayerTest, LoopingFollowsTheClock) {
    const auto file = fileURL("loop.mp4");
    AVFoundation::AVURLAsset::setDuration(file, AVFoundation::CMTime::seconds(2));
    view->setVideoURL(VideoPlayer::VideoURL::local(file));
    AVFoundation::AVPlayer::advanceClock(1.5);
    EXPECT_DOUBLE_EQ(view->currentTime().seconds(), 1.5);
    AVFoundation::AVPlayer::advanceClock(1.0);
    // 1.5 + 1.0 = 2.5 seconds in a file of 2 seconds: one full pass and 0.5 into the next.
    EXPECT_DOUBLE_EQ(view->currentTime().seconds(), 0.5);
    EXPECT_EQ(view->playerLooper()->loopCount(), 1);

    // Turning looping off in mid-play drops the looper but keeps the position, so the next advance
    // goes from 0.5 to the end and stops at 2.0.
    view->setIsLooping(false);
    EXPECT_EQ(view->playerLooper(), nullptr);
    AVFoundation::AVPlayer::advanceClock(5);
    EXPECT_DOUBLE_EQ(view->currentTime().seconds(), 2.0);  // stands at its end
    // Reaching the end without looping does not change the view's state.
    EXPECT_EQ(view->state(), State::playing);
    // The video stands at its end, so turning looping on has to rewind it before it can repeat.
    view->setIsLooping(true);
    EXPECT_DOUBLE_EQ(view->currentTime().seconds(), 0.0);  // rewound
}

TEST_F(VideoPlayerTest, SeeksByTimeWithTolerancesAndByDate) {
    std::vector<bool> finished;
    auto record = [&](bool done) { finished.push_back(done); };
    const auto start = Foundation::Date::timeIntervalSince1970(1'800'000'000);
    // With no player the callbacks are dropped, not called with false.
    view->seek(AVFoundation::CMTime::seconds(1), AVFoundation::CMTime::zero(), AVFoundation::CMTime::zero(), record);
    view->seek(start, record);
    EXPECT_TRUE(finished.empty()) << "no player: no seek and no callback";

    const auto dated = fileURL("dated.mp4"), plain = fileURL("plain.mp4");
    for (const auto& file : {dated, plain}) AVFoundation::AVURLAsset::setDuration(file, AVFoundation::CMTime::seconds(10));
    AVFoundation::AVURLAsset::setStartDate(dated, start);
    view->setAutoPlay(false);
    view->setVideoURL(VideoPlayer::VideoURL::local(dated));
    view->seek(AVFoundation::CMTime::seconds(4), AVFoundation::CMTime::seconds(0.5), AVFoundation::CMTime::seconds(0.5),
               record);
    EXPECT_DOUBLE_EQ(view->currentTime().seconds(), 4);

    struct Case {
        double offset;  // seconds after the start date
        bool done;
        double time;    // the current time afterwards
    };
    // The file covers offsets 0 to 10. 2.5 lies inside; -1 and 11 lie outside, so they report
    // false and leave the time at 2.5; 10 is the exact end and still counts.
    for (const auto& c : std::initializer_list<Case>{{2.5, true, 2.5}, {-1, false, 2.5}, {11, false, 2.5}, {10, true, 10}}) {
        finished.clear();
        view->seek(start + c.offset, record);
        // Comparing the whole vector also shows that the callback ran once, and before seek
        // returned.
        EXPECT_EQ(finished, std::vector<bool>{c.done}) << c.offset;
        EXPECT_DOUBLE_EQ(view->currentTime().seconds(), c.time) << c.offset;
    }
    view->setVideoURL(VideoPlayer::VideoURL::local(plain));
    finished.clear();
    view->seek(start, record);
    EXPECT_EQ(finished, std::vector<bool>{false}) << "a file without dates";
}

TEST_F(VideoPlayerTest, LoadingPictureFrames) {
    struct Case {
        VideoPlayer::VideoLoadingImagePosition position;
        UIKit::CGRect frame;
    };
    view->layoutIfNeeded();
    const auto before = view->videoLoadingImageView()->frame();
    view->setVideoLoadingImageMargin({1, 2, 3, 4});
    EXPECT_EQ(view->videoLoadingImageView()->frame(), before);  // laid out in the next pass, not at once
    view->layoutIfNeeded();
    // The margins are top 1, left 2, bottom 3, right 4. At the bottom right, x = 320 - 4 - 40 =
    // 276 and y = 180 - 3 - 40 = 137.
    EXPECT_EQ(view->videoLoadingImageView()->frame(), (UIKit::CGRect{276, 137, 40, 40}));
    view->setVideoLoadingImageSize({20, 10});
    view->layoutIfNeeded();
    // The picture stays anchored to its corner when its size changes: x = 320 - 4 - 20 = 296 and y
    // = 180 - 3 - 10 = 167.
    EXPECT_EQ(view->videoLoadingImageView()->frame(), (UIKit::CGRect{296, 167, 20, 10}));
    view->setVideoLoadingImageSize({40, 40});
    // The center ignores the margins: (320 - 40) / 2 = 140 and (180 - 40) / 2 = 70. The corners
    // use just the two margins they touch, so the top left is {2, 1}.
    for (auto [position, frame] : std::initializer_list<Case>{
             {VideoPlayer::VideoLoadingImagePosition::bottomRight, {276, 137, 40, 40}},
             {VideoPlayer::VideoLoadingImagePosition::center, {140, 70, 40, 40}},
             {VideoPlayer::VideoLoadingImagePosition::topLeft, {2, 1, 40, 40}},
             {VideoPlayer::VideoLoadingImagePosition::topRight, {276, 1, 40, 40}},
             {VideoPlayer::VideoLoadingImagePosition::bottomLeft, {2, 137, 40, 40}}}) {
        view->setVideoLoadingImagePosition(position);
        view->layoutIfNeeded();
        EXPECT_EQ(view->videoLoadingImageView()->frame(), frame);
    }
    EXPECT_EQ(view->playerLayer().frame(), (UIKit::CGRect{0, 0, 320, 180}));
    // Layers animate frame changes by default; the player layer has to follow the view without
    // that.
    EXPECT_EQ(view->playerLayer().animationCount(), 0);
    EXPECT_EQ(view->subviews().size(), 3u);
}

// A remote video is downloaded through the shared cache and then played from the stored file, not
// from its remote address.
TEST_F(VideoPlayerTest, RemoteVideosPlayFromTheFileTheCacheReports) {
    auto server = LoopbackServer::Server::start();
    server->trustInThisProcess();
    configureSharedCache({}, NetworkCache::maxConcurrentNetworkOperations);
    server->route("GET", "/intro.mp4", [](const LoopbackServer::Request&) {
        // The delay leaves time to see the loading state and the token before the download ends.
        return LoopbackServer::Response(200, "movie bytes", "video/mp4").delayed(std::chrono::milliseconds(100));
    });
    const auto remote = *Foundation::URL::string(server->baseURL() + "/intro.mp4");
    view->setVideoURL(VideoPlayer::VideoURL::remote(remote));
    EXPECT_EQ(view->state(), State::loading);
    ASSERT_TRUE(view->cacheToken());
    EXPECT_FALSE(view->cacheToken()->empty());
    // The answer reaches the view through the main queue, so the test pumps it until playback
    // starts.
    ASSERT_TRUE(TestSupport::pumpMainQueueUntil([&] { return view->state() == State::playing; }));
    const std::string playing = view->player()->currentItem()->asset()->url().absoluteString();
    // rfind with position 0 can match at the very start alone, so this tests for the prefix.
    EXPECT_EQ(playing.rfind("file://", 0), 0u);

    // A second view finds the file through the memory level's metadata at once.
    auto second = VideoPlayer::make({0, 0, 10, 10});
    auto recorder2 = std::make_shared<Recorder>();
    second->setDelegate(recorder2);
    second->setVideoURL(VideoPlayer::VideoURL::remote(remote));
    EXPECT_EQ(second->cacheToken(), "");
    // The view goes from idle to playing with no loading state between, since the path was known
    // during the assignment itself.
    EXPECT_EQ(recorder2->taken(), (std::vector<std::pair<State, State>>{{State::idle, State::playing}}));
    EXPECT_EQ(second->player()->currentItem()->asset()->url().absoluteString(), playing);
    // Two views played the video, but it was downloaded once.
    EXPECT_EQ(server->requestCount(), 1u);
    // Replaces the shared chain, so later tests do not find this video in its memory level.
    configureSharedCache({}, NetworkCache::maxConcurrentNetworkOperations);
}
