#pragma once

#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AVFoundation/Internals/PictureFeed.hpp"

#include <tl/expected.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading HTTP live streaming playlists, and fetching a stream's facts over
// the platform's URL session.
namespace AVFoundation::StreamLoading {

struct Variant {
    std::string uri;
    UIKit::CGSize resolution; // zero when the playlist does not say
};

struct Playlist {
    // A master playlist names variants; a media playlist names segments.
    bool isMaster = false;
    std::vector<Variant> variants;
    std::vector<std::string> segments;
    std::vector<std::int64_t> segmentMicroseconds; // each segment's duration
    // The sum of the segments' durations, in microseconds.
    std::int64_t microseconds = 0;
    // Whether the playlist is complete (#EXT-X-ENDLIST); a live one is not.
    bool ended = false;
};

// Reads a playlist text; the error says what is wrong and on which line.
tl::expected<Playlist, std::string> parsePlaylist(std::string_view text);

// `reference` (a variant's or segment's address) read against the playlist's
// URL; none when either cannot be read.
std::optional<std::string> resolve(const std::string& base, const std::string& reference);

// What loading a stream found out.
struct Facts {
    CMTime duration; // invalid: unknown or live
    UIKit::CGSize naturalSize;
    // Where the pictures come from: the segments of the media playlist, or
    // the media file itself.
    std::vector<PictureFeed::Part> parts;
};

// Fetches `url` (and, for a master playlist, its first variant) and calls
// `done` once on the main queue. Gives a function that cancels the fetch;
// `done` is then not called.
std::function<void()> fetch(const Foundation::URL& url,
                            std::function<void(tl::expected<Facts, Foundation::Error>)> done);

} // namespace AVFoundation::StreamLoading
