/*
 * Checks that a movie's length is read from its header box, and that playback ends there. The
 * helpers build movie files byte by byte, nesting boxes as strings, so each case can bend one
 * field. The first test gives such bytes straight to the parser; the second writes them to disk,
 * loads them through player items and moves the manual clock past the end.
 */
#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AVFoundation/Internals/MovieHeader.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"

#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

using namespace AVFoundation;

namespace {

// Writes the highest byte first, as movie files do: number(600, 4) gives 00 00 02 58.
std::string number(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

// The size counts its own four bytes and the four of the type, so an empty box has size 8.
std::string box(const std::string& type, const std::string& body) { return number(8 + body.size(), 4) + type + body; }

// A movie header of `version` with its timescale and duration, padded as the format pads it.
std::string movieHeader(int version, std::uint64_t timescale, std::uint64_t duration) {
    // Version 1 stores its two dates and its duration in 8 bytes each, other versions here in 4.
    // The timescale takes 4 bytes in both.
    const int times = version == 1 ? 8 : 4;
    // The version is the top byte of the first word; the flags in the three bytes below it stay
    // zero.
    std::string body = number(static_cast<std::uint64_t>(version) << 24, 4) + number(0, times) + number(0, times) +
                       number(timescale, 4) + number(duration, times);
    return box("mvhd", body + std::string(80, '\0'));
}

const std::string fileType = box("ftyp", "qt  " + number(0x200, 4) + "qt  ");

} // namespace

TEST(MovieHeader, TheLengthComesFromTheMovieHeaderBoxWhereverItLies) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> seconds;
    };
    const std::string threeSeconds = movieHeader(0, 600, 1800);
    // A size of 0 means the box runs to the end of the file. A size of 1 means the real size
    // follows the type in 8 bytes, so an empty box then has size 4 + 4 + 8 = 16. The header cut
    // short stops after its two dates, before the timescale. A length is the duration over the
    // timescale, as in 1800 / 600 = 3.
    for (const auto& c : std::initializer_list<Case>{
             {"version 0", fileType + box("moov", threeSeconds) + box("free", ""), 3},
             {"version 1, after the media data", fileType + box("mdat", std::string(64, 'x')) +
                                                     box("moov", box("trak", "") + movieHeader(1, 90000, 90000ull * 7200)), 7200},
             {"a movie box running to the end", fileType + number(0, 4) + "moov" + threeSeconds, 3},
             {"a large-size box first", fileType + number(1, 4) + "free" + number(16, 8) + box("moov", threeSeconds), 3},
             {"no movie box", fileType + box("free", ""), std::nullopt},
             {"a movie box without its header", fileType + box("moov", box("trak", "")), std::nullopt},
             {"a header cut short", fileType + box("moov", box("mvhd", number(0, 4) + number(0, 8))), std::nullopt},
             {"no timescale", fileType + box("moov", movieHeader(0, 0, 1800)), std::nullopt},
             {"an unknown version", fileType + box("moov", movieHeader(2, 600, 1800)), std::nullopt},
             {"a box longer than the file", fileType + number(4096, 4) + "moov" + threeSeconds, std::nullopt},
             {"a box shorter than its header", fileType + number(4, 4) + "moov" + threeSeconds, std::nullopt},
             {"nothing", "", std::nullopt},
         }) {
        const auto found = MovieHeader::duration(c.bytes);
        ASSERT_EQ(found.has_value(), c.seconds.has_value()) << c.name;
        if (found) {
            EXPECT_DOUBLE_EQ(found->seconds(), *c.seconds) << c.name;
        }
    }
}

// A movie file on disk plays for the length its header gives and then ends;
// a file without one plays on without an end.
TEST(MovieHeader, AMovieFileOnDiskEndsAtTheLengthOfItsHeader) {
    Dispatch::MainClock::useManualTime();
    AVEngineDriver::followMainClock();
    // The process id keeps test runs going on at the same time out of each other's folders.
    const auto folder = std::filesystem::temp_directory_path() / ("zave-movie-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // 1500 units at 600 a second make 2.5 seconds.
    std::ofstream(folder / "intro.mov", std::ios::binary) << fileType + box("moov", movieHeader(0, 600, 1500));
    std::ofstream(folder / "plain.mov", std::ios::binary) << fileType;
    auto timed = std::make_shared<AVPlayerItem>(Foundation::URL::fileURLWithPath((folder / "intro.mov").string()));
    auto plain = std::make_shared<AVPlayerItem>(Foundation::URL::fileURLWithPath((folder / "plain.mov").string()));
    auto player = AVQueuePlayer::make(timed);
    auto other = AVQueuePlayer::make(plain);
    // With pause, the ended item stays current, so its end time and the rate of 0 can still be
    // read below.
    player->actionAtItemEnd = AVPlayer::ActionAtItemEnd::pause;
    int ends = 0;
    auto token = Foundation::NotificationCenter::defaultCenter().addObserver(
        AVPlayerItemDidPlayToEndTimeNotification, timed.get(), nullptr, [&](const Foundation::Notification&) { ++ends; });
    // The items become ready through work on the main queue, so it must run before the status is
    // read.
    TestSupport::drainMainQueue();
    ASSERT_EQ(timed->status(), AVPlayerItemStatus::readyToPlay);
    EXPECT_DOUBLE_EQ(timed->duration().seconds(), 2.5);
    EXPECT_FALSE(plain->duration().isValid());
    player->play();
    other->play();
    // 2.4 s stops just short of the end at 2.5. The further 0.2 s crosses it once: the timed movie
    // is held at 2.5 while the plain one goes on to 2.6.
    Dispatch::MainClock::advance(2.4);
    TestSupport::drainMainQueue();
    EXPECT_EQ(ends, 0);
    Dispatch::MainClock::advance(0.2);
    TestSupport::drainMainQueue();
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(player->currentTime(), CMTime::seconds(2.5));
    EXPECT_EQ(player->rate(), 0);
    EXPECT_NEAR(other->currentTime().seconds(), 2.6, 1e-6) << "no end without a length";
    // The handler counts into a local variable, so it must be gone before the test returns.
    Foundation::NotificationCenter::defaultCenter().removeObserver(token.get());
    std::filesystem::remove_all(folder);
    AVEngineDriver::followMainClock(false);
    Dispatch::MainClock::useRealTime();
}
