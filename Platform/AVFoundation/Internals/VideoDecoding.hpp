#pragma once

#include <tl/expected.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Decoding the pictures of media held in memory (an MPEG-TS segment, a movie
// file), one after the other, into 32-bit 0xAARRGGBB pixels.
namespace AVFoundation::VideoDecoding {

// The libswscale flags the pictures are converted with.
extern const int scalerFlags;

struct Picture {
    // Seconds after the media's first picture.
    double time = 0;
    int width = 0, height = 0;
    std::shared_ptr<const std::vector<std::uint32_t>> pixels; // row by row
};

class Decoder {
public:
    // Opens the media's first video stream (none for media without pictures);
    // the error says why it cannot.
    static tl::expected<std::unique_ptr<Decoder>, std::string> open(std::shared_ptr<const std::string> bytes);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // The next picture in presentation order; none after the last one; the
    // error when the data is damaged.
    tl::expected<std::optional<Picture>, std::string> next();

private:
    struct State;
    explicit Decoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace AVFoundation::VideoDecoding
