#pragma once

#include "Platform/AVFoundation/AVFoundation.hpp"

#include <optional>
#include <string_view>

// What a movie file (ISO base media or QuickTime) says of itself in its
// header: the length its movie header box ("moov" / "mvhd") gives.
namespace AVFoundation::MovieHeader {

// The duration in the movie header of the file's bytes; none when the bytes
// hold no movie header, or one that is cut short or has no timescale.
std::optional<CMTime> duration(std::string_view bytes);

// The same for a file on disk; none when it cannot be read.
std::optional<CMTime> fileDuration(const std::string& path);

} // namespace AVFoundation::MovieHeader
