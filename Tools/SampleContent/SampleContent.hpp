#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A complete content deployment made up for tests, benchmarks and local runs:
// every resource kind, invented names, a realistic shape. The same options
// always give the same bytes.
namespace SampleContent {

struct Options {
    std::uint64_t seed = 0x5A7E2026;
    int poses = 320;
    // Sequences that fill class slots; transitions come on top of these.
    int sequences = 3200;
    int tags = 24;
    int focuses = 7;
    int dailyClasses = 40;
    // Skeletons per focus and class length.
    int skeletonVariants = 2;
    bool pretty = false;
    // Where the media files (playlists, pictures, sounds) live: every media
    // address is "<mediaBaseURL>/<kind>/<id>/<file>".
    std::string mediaBaseURL = "https://media.zave-content.example";

    friend bool operator==(const Options&, const Options&) = default;
};

// The deployment used by the tests: hundreds of poses, a few thousand sequences.
Options standard();
// Options whose document is about `bytes` long (poses and sequences grow together).
Options ofSize(std::size_t bytes);

// The deployment document: one JSON object, one array per resource kind.
std::string deploymentJSON(const Options& options);

// The day the deployment is dated ("yyyy-MM-dd"). Some records are released
// or expire exactly on it, some before and some after it:
// - focus "focus-summer-flow" is released on it, "focus-autumn-roots" later;
// - ambient sound "sound-night-crickets" expires on it, "sound-old-radio" earlier;
// - notification "5" was released before it and expires after it.
inline constexpr const char* deploymentDay = "2026-06-01";

} // namespace SampleContent
