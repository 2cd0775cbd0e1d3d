/*
 * Checks the animation view with a bundle written to disk and a main clock advanced by hand. The
 * fixture writes one good and one broken animation and makes its views through a cache of its own,
 * so the count of parsed files starts at zero in each test. One test covers sharing and failed
 * loads; the other takes a single view through looping, pausing, stopping and playing once,
 * comparing frame numbers and rendered pictures.
 */
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace AnimationPlayer;
namespace fs = std::filesystem;

namespace {

// A bundle holding the animations the tests draw: "turn", one arc that turns
// once over 10 frames at 10 per second, and a file that is not an animation.
struct Animations : ::testing::Test {
    fs::path root = fs::path(std::getenv("ZAVE_HOME")) / "AnimationBundle";
    std::shared_ptr<Foundation::Bundle> bundle;
    AnimationCache cache;

    void SetUp() override {
        write("turn", R"({"format": "zave-animation", "version": 1, "name": "turn", "width": 40, "height": 40,
            "framesPerSecond": 10, "frameCount": 10,
            "layers": [{"shape": "arc", "center": [20, 20], "radius": 15, "lineWidth": 4, "color": "#7055ff",
                        "opacity": 1, "startAngle": 0, "sweep": 90, "turnsPerLoop": 1}]})");
        write("broken", R"({"format": "zave-animation", "version": 1, "width": 40})");
        bundle = Foundation::Bundle::withInfoDictionary(root, std::nullopt);
        // Queued ticks now run only as a test advances the clock. The setting outlives the
        // fixture, so TearDown() has to put real time back.
        Dispatch::MainClock::useManualTime();
    }
    void TearDown() override { Dispatch::MainClock::useRealTime(); }
    void write(const std::string& name, const std::string& json) {
        fs::create_directories(root / "Animations");
        std::ofstream(root / "Animations" / (name + ".json")) << json;
    }
    std::shared_ptr<AnimationView> view(const std::string& name) {
        auto v = std::make_shared<AnimationView>(name, bundle, &cache);
        // Twice the 40 by 40 canvas, so the arc is drawn at scale 2.
        v->setFrame(UIKit::CGRect(0, 0, 80, 80));
        return v;
    }
};

} // namespace

TEST_F(Animations, NamedThroughTheSharedCacheAndEmptyWhenMissing) {
    auto first = view("turn"), second = view("turn");
    ASSERT_NE(first->animation(), nullptr);
    EXPECT_EQ(first->animation(), second->animation()) << "the second view shares the parsed animation";
    EXPECT_EQ(cache.parsedFiles(), 1);
    EXPECT_EQ(first->animation()->duration(), 1.0);
    EXPECT_EQ(first->layer().sublayers().size(), 1u);

    // No such file, a file lacking required parts, and a path that leaves the Animations folder
    // for one where no turn.json was written.
    for (const char* name : {"missing", "broken", "../turn"}) {
        auto empty = view(name);
        EXPECT_EQ(empty->animation(), nullptr) << name;
        EXPECT_TRUE(empty->layer().sublayers().empty()) << name;
        empty->play();
        EXPECT_FALSE(empty->isAnimationPlaying()) << name;
        auto picture = UIKit::UIViewRenderer::render(*empty, 1);
        EXPECT_EQ(picture->pixel(40, 40).alpha, 0) << name << " draws nothing";
    }
}

TEST_F(Animations, FramesFollowTheClockLoopingOrOnce) {
    auto spinner = view("turn");
    spinner->setLoopMode(LoopMode::loop);
    auto atStart = UIKit::UIViewRenderer::render(*spinner, 1);
    spinner->play();
    EXPECT_TRUE(spinner->isAnimationPlaying());
    struct Step {
        double advance;
        int frame;
    };
    // The advances add up to 0.05, 0.35, 1.0 and 2.25 seconds. At 10 frames per second these are
    // frames 0, 3, 10 and 22, which a loop of 10 shows as 0, 3, 0 and 2.
    for (auto [advance, frame] : std::initializer_list<Step>{{0.05, 0}, {0.3, 3}, {0.65, 0}, {1.25, 2}}) {
        Dispatch::MainClock::advance(advance);
        EXPECT_EQ(spinner->currentFrame(), frame) << "after " << advance;
    }
    // A turned frame looks different; a whole loop later it looks the same again.
    auto turned = UIKit::UIViewRenderer::render(*spinner, 1);
    EXPECT_GT(UIKit::UIViewRenderer::difference(*atStart, *turned, 8), 0.01);
    // Now at 3.05 seconds: frame 30, the first of the fourth loop.
    Dispatch::MainClock::advance(0.8);
    ASSERT_EQ(spinner->currentFrame(), 0);
    EXPECT_EQ(UIKit::UIViewRenderer::difference(*atStart, *UIKit::UIViewRenderer::render(*spinner, 1), 8), 0);

    // 3.45 seconds is frame 34, shown as 4. The further second after pause() must not move it.
    Dispatch::MainClock::advance(0.4);
    spinner->pause();
    Dispatch::MainClock::advance(1);
    EXPECT_EQ(spinner->currentFrame(), 4) << "paused where it was";
    spinner->stop();
    EXPECT_EQ(spinner->currentFrame(), 0);
    EXPECT_FALSE(spinner->isAnimationPlaying());

    // Once: it ends on the last frame and stops; playing again starts over.
    spinner->setLoopMode(LoopMode::playOnce);
    // Starts from the 0 that stop() left. Two seconds outlast the 10 frames, so it rests on frame
    // 9; the next play rewinds, and 0.25 seconds later it is on frame 2.
    spinner->play();
    Dispatch::MainClock::advance(2);
    EXPECT_EQ(spinner->currentFrame(), 9);
    EXPECT_FALSE(spinner->isAnimationPlaying());
    spinner->play();
    Dispatch::MainClock::advance(0.25);
    EXPECT_EQ(spinner->currentFrame(), 2);
}
