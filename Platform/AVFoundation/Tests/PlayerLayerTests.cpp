/*
 * Checks where a player layer places its picture and that the layer can back a view. No clip is
 * read: lengths and picture sizes are registered for made-up URLs before the items are created,
 * and the manual clock decides when a slow one has loaded. The expected rectangles are worked out
 * by hand for each gravity, and the last test also renders the view to look at a pixel beside the
 * picture.
 */
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Dispatch/MainLoop.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace AVFoundation;
using UIKit::CGRect;

namespace {

// Puts manual time in place before each test and clears the engine's settings afterwards, so that
// sizes and delays given to a URL do not carry over.
struct PlayerLayer : ::testing::Test {
    void SetUp() override { Dispatch::MainClock::useManualTime(); }
    void TearDown() override {
        AVEngineDriver::reset();
        Dispatch::MainClock::useRealTime();
    }
    // A ready player of a picture of `size` points (none: sound only).
    static std::shared_ptr<AVQueuePlayer> readyPlayer(const std::string& name, UIKit::CGSize size) {
        auto url = Foundation::URL::fileURLWithPath("/clips/" + name + ".mp4");
        AVURLAsset::setDuration(url, CMTime::seconds(5));
        AVURLAsset::setNaturalSize(url, size);
        auto player = AVQueuePlayer::make(std::make_shared<AVPlayerItem>(url));
        Dispatch::MainLoop::drain();
        return player;
    }
};

// The expected places come from divisions, so they are compared within a small tolerance and not
// for equality.
bool near(CGRect a, CGRect b) {
    return std::abs(a.minX() - b.minX()) < 1e-6 && std::abs(a.minY() - b.minY()) < 1e-6 &&
           std::abs(a.width() - b.width()) < 1e-6 && std::abs(a.height() - b.height()) < 1e-6;
}

} // namespace

TEST_F(PlayerLayer, VideoRectFollowsTheGravityOnceThePictureIsKnown) {
    AVPlayerLayer layer;
    layer.setFrame(CGRect(0, 0, 390, 844));
    EXPECT_EQ(layer.videoRect(), CGRect::zero()) << "no player";

    // A 16:9 picture in a tall layer.
    auto player = readyPlayer("wide", {1920, 1080});
    ASSERT_EQ(player->currentItem()->status(), AVPlayerItemStatus::readyToPlay);
    layer.setPlayer(player);
    // Fitted, the picture is 390 wide and 219.375 high, with its top at (844 - 219.375) / 2 =
    // 312.3125. Filling, it is 844 high and about 1500.44 wide, with its left edge at about
    // -555.22.
    const double shownHigh = 390.0 * 1080 / 1920, shownWide = 844.0 * 1920 / 1080;
    struct Case {
        AVLayerVideoGravity gravity;
        CGRect expected;
    };
    for (const auto& [gravity, expected] : std::initializer_list<Case>{
             {AVLayerVideoGravity::resize, {0, 0, 390, 844}},
             {AVLayerVideoGravity::resizeAspect, {0, (844 - shownHigh) / 2, 390, shownHigh}},
             {AVLayerVideoGravity::resizeAspectFill, {(390 - shownWide) / 2, 0, shownWide, 844}},
         }) {
        layer.setVideoGravity(gravity);
        EXPECT_TRUE(near(layer.videoRect(), expected)) << static_cast<int>(gravity);
    }

    // Nothing shown: sound only, an item still loading, an empty layer.
    layer.setPlayer(readyPlayer("sound", {}));
    EXPECT_EQ(layer.videoRect(), CGRect::zero()) << "sound only";
    auto slow = Foundation::URL::fileURLWithPath("/clips/slow.mp4");
    AVURLAsset::setNaturalSize(slow, {640, 480});
    // The item stays unloaded until the manual clock has moved 3 seconds.
    AVEngineDriver::setLoadDelay(slow, 3);
    auto loading = AVQueuePlayer::make(std::make_shared<AVPlayerItem>(slow));
    layer.setPlayer(loading);
    EXPECT_EQ(layer.videoRect(), CGRect::zero()) << "loading";
    Dispatch::MainClock::advance(3);
    // The gravity is still resizeAspectFill from the last case above, so the 640 x 480 picture
    // takes the full height; fitted, it would be 292.5 high.
    EXPECT_EQ(layer.videoRect().height(), 844) << "loaded";
    layer.setFrame(CGRect());
    EXPECT_EQ(layer.videoRect(), CGRect::zero()) << "empty layer";
}

TEST_F(PlayerLayer, BacksAViewAndDrawsItsBackgroundWhereThePictureIsNot) {
    struct PlayerView : UIKit::UIView {
        PlayerView() : UIView(CGRect(0, 0, 40, 20), std::make_shared<AVPlayerLayer>()) {}
        // The cast holds because the constructor hands the view an AVPlayerLayer as its own layer.
        AVPlayerLayer& playerLayer() { return static_cast<AVPlayerLayer&>(layer()); }
    };
    auto view = std::make_shared<PlayerView>();
    auto& layer = view->playerLayer();
    ASSERT_NE(dynamic_cast<AVPlayerLayer*>(&view->layer()), nullptr);
    layer.backgroundColor = UIKit::UIColor::black();
    layer.setPlayer(readyPlayer("square", {100, 100}));
    layer.setVideoGravity(AVLayerVideoGravity::resizeAspect);

    // The layer's frame follows the view's, and so does the picture's place.
    EXPECT_EQ(layer.frame(), CGRect(0, 0, 40, 20));
    // A square picture in 40 x 20 is 20 wide with 10 left free on each side. The rectangle is in
    // the layer's own coordinates, so moving the view to (5, 5) below adds nothing to it.
    EXPECT_EQ(layer.videoRect(), CGRect(10, 0, 20, 20));
    view->setFrame(CGRect(5, 5, 20, 40));
    EXPECT_EQ(layer.frame(), CGRect(5, 5, 20, 40));
    EXPECT_EQ(layer.videoRect(), CGRect(0, 10, 20, 20));

    auto picture = UIKit::UIViewRenderer::render(*view, 1);
    ASSERT_NE(picture, nullptr);
    // At scale 1 a pixel is a point. Row 5 lies in the band above the picture, which starts at y =
    // 10, so only the background can show here.
    auto pixel = picture->pixel(10, 5);
    EXPECT_EQ(pixel.alpha, 255);
    EXPECT_EQ(pixel.red + pixel.green + pixel.blue, 0);
}
