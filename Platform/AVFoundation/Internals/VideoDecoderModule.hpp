#pragma once

#include "Platform/AVFoundation/Internals/VideoDecoding.hpp"

// The video decoder lives in a module of its own, loaded the first time a
// picture is decoded: the codec libraries it links (and the many libraries
// they link in turn) are then mapped and relocated only by a process that
// shows video, not on every launch. This is what the module and the layer
// agree on.
namespace AVFoundation::VideoDecoding::Module {

// The module's file, beside the layer's own (or in Frameworks/ beside the
// program it is linked into).
inline constexpr const char* fileName = "libAVFoundationVideo.so";
// The name of the module's one exported function, which answers `Entry`.
inline constexpr const char* entryName = "zaveVideoDecodingEntry";
// libswscale's SWS_BILINEAR (checked where the module includes it).
inline constexpr int bilinearScaling = 2;

struct Entry {
    // Opens the media's first video stream: a decoding (null for media
    // without pictures) or why it cannot.
    tl::expected<void*, std::string> (*open)(std::shared_ptr<const std::string> bytes);
    // As Decoder::next.
    tl::expected<std::optional<Picture>, std::string> (*next)(void* decoding);
    void (*close)(void* decoding);
};

} // namespace AVFoundation::VideoDecoding::Module
