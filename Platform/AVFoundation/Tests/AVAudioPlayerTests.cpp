/*
 * Checks that a player is made only from bytes that begin like a known sound format, and that
 * fades and loops run on the main clock. The second test moves that clock by hand, reads volume,
 * position and playing state after each step, and then hands clock and engine back.
 */
#include "Platform/AVFoundation/AVAudioPlayer.hpp"
#include "Platform/Dispatch/MainClock.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace AVFoundation;
using namespace std::literals;

TEST(AVAudioPlayer, OnlyAudioContentsMakeAPlayer) {
    struct Case {
        const char* name;
        Foundation::Data data;
        bool accepted;
    };
    // The sv literals keep the zero bytes inside them, where a plain C string would end. The
    // mpeg-4 bytes are written as two literals because f is a hex digit and would join the \x20
    // before it.
    for (const auto& c : std::initializer_list<Case>{
             {"mp3 with tag", Foundation::Data::fromString("ID3\x03rest"), true},
             {"mp3 frame", Foundation::Data{0xFF, 0xFB, 0x90, 0x00}, true},
             {"wave", Foundation::Data::fromString("RIFF\x24\x00\x00\x00WAVEfmt "sv), true},
             {"mpeg-4", Foundation::Data::fromString("\x00\x00\x00\x20" "ftypM4A "sv), true},
             {"empty", Foundation::Data(), false},
             {"text", Foundation::Data::fromString("hello, not a sound"), false},
             {"riff that is not wave", Foundation::Data::fromString("RIFF\x24\x00\x00\x00AVI LIST"sv), false},
         }) {
        auto player = AVAudioPlayer::make(c.data);
        EXPECT_EQ(player.has_value(), c.accepted) << c.name;
        if (!player) {
            EXPECT_EQ(player.error().domain(), "NSOSStatusErrorDomain") << c.name;
        }
    }
    auto missing = AVAudioPlayer::make(Foundation::URL::fileURLWithPath("/nonexistent/introAudio.mp3"));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code(), 260);
}

TEST(AVAudioPlayer, FadesAndLoopsFollowTheClock) {
    Dispatch::MainClock::useManualTime();
    AVEngineDriver::followMainClock();
    auto path = std::string(std::getenv("ZAVE_HOME")) + "/ambient.mp3";
    // The stream is a temporary, so the file is closed before a player is made from it.
    std::ofstream(path, std::ios::binary) << "ID3\x03" "sound";
    auto url = Foundation::URL::fileURLWithPath(path);
    AVURLAsset::setDuration(url, CMTime::seconds(4));
    auto looping = AVAudioPlayer::make(url).value();
    auto once = AVAudioPlayer::make(url).value();
    looping->numberOfLoops = -1;
    looping->setVolume(0);
    looping->play();
    once->play();
    looping->setVolume(1, 2.0);
    Dispatch::MainClock::advance(1.0);
    EXPECT_FLOAT_EQ(looping->volume(), 0.5f);
    // Five seconds have now passed: the looping four-second sound is at 5 - 4 = 1, and the one
    // played once has ended.
    Dispatch::MainClock::advance(4.0);
    EXPECT_FLOAT_EQ(looping->volume(), 1.0f);
    EXPECT_TRUE(looping->isPlaying());
    EXPECT_DOUBLE_EQ(looping->currentTime(), 1.0);
    EXPECT_FALSE(once->isPlaying());
    AVEngineDriver::followMainClock(false);
    Dispatch::MainClock::useRealTime();
}
