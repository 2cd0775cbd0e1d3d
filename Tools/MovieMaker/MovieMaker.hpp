#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Small drawn movies for local runs and tests: a figure that moves on the
// record's colour, the record's name, and a clock at the top that shows
// the movie's own time. Encoded with the system's FFmpeg libraries as H.264
// (MPEG-4 part 2 where the encoder is missing), 480x270 at 15 frames per
// second, a key frame every second.
namespace MovieMaker {

inline constexpr int width = 480, height = 270, framesPerSecond = 15;
// Changes with every change to what the pictures show, so that movies kept
// from an earlier drawing are made again.
inline constexpr int drawingVersion = 2;

struct Clip {
    std::string id;   // the record: its colour and the figure's way of moving
    std::string name; // printed across the picture; empty: a backdrop without name or clock
    double seconds = 0;
};

// One picture of the clip at `frame` (frame / framesPerSecond seconds in), as
// 32-bit words 0xAARRGGBB, row by row.
std::vector<std::uint32_t> drawFrame(const Clip& clip, int frame);

// The MPEG-TS bytes of the part of the clip from `from` to `to` seconds (the
// time stamps carry on from the clip's start); none when the encoder fails.
std::optional<std::string> transportSegment(const Clip& clip, double from, double to);

// Writes the whole clip as a movie file whose container follows the name's
// extension (".mp4", ".mov", ".ts"); false when it fails.
bool writeMovie(const Clip& clip, const std::string& path);

// The name of the video encoder in use.
std::string encoderName();

} // namespace MovieMaker
