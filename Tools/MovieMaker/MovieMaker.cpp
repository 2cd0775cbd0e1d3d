/*
 * Draws an animated figure with a name and a clock in cairo and encodes the frames with FFmpeg, to
 * a file or to MPEG-TS bytes in memory. A picture depends only on the clip and the frame number,
 * so segments encoded separately show one continuous movement. encode() drives a Writer in a fixed
 * order: open, add for each frame, finish. When a step fails it returns nothing, and the Writer's
 * destructor releases whatever had been set up.
 */
#include "Tools/MovieMaker/MovieMaker.hpp"

#include <cairo.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdio>
#include <memory>

namespace MovieMaker {

namespace {

// FNV-1a in 32 bits, where overflow wraps by design. Unlike std::hash it gives the same value in
// any build, so a clip keeps its look; reading bytes as unsigned keeps non-ASCII text independent
// of the platform's char.
std::uint32_t hashOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// The record's hue at `lightness`, softly saturated.
void colourOf(std::uint32_t hash, double lightness, double& r, double& g, double& b) {
    // Hash 210 at lightness 0.55 gives hue 3.5, chroma 0.405, x 0.2025 and m 0.3475. Sector 3 puts
    // chroma on blue and x on green, so the colour is (0.3475, 0.55, 0.7525).
    const double hue = (hash % 360) / 60.0, chroma = (1 - std::fabs(2 * lightness - 1)) * 0.45;
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2) - 1)), m = lightness - chroma / 2;
    // Each row is one sixth of the colour circle and names the channels that get the chroma, the x
    // value and nothing.
    const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    double rgb[3] = {0, 0, 0};
    const int sector = static_cast<int>(hue) % 6;
    rgb[order[sector][0]] = chroma;
    rgb[order[sector][1]] = x;
    r = rgb[0] + m;
    g = rgb[1] + m;
    b = rgb[2] + m;
}

// Where the name and the clock stay: clear of the top and bottom bands that
// a landscape phone (up to about 2.2:1) crops when the picture fills its
// screen, and of the sides that a card of about 1.2:1 crops.
constexpr double safeTop = height * 0.11, safeSide = width * 0.17;

// Centred text has its middle at `x`; other text ends at `x`, so a changing clock keeps its right
// edge. `y` is the baseline in both cases.
void drawText(cairo_t* cr, const std::string& text, double size, double x, double y, bool centred) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_text_extents_t extents;
    for (;; size -= 1) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, text.c_str(), &extents);
        // Only centred text shrinks, one unit at a time, until it fits between the side margins or
        // reaches size 6, where it is drawn even if it is still too wide.
        if (!centred || extents.width <= width - 2 * safeSide || size <= 6) break;
    }
    cairo_move_to(cr, centred ? x - extents.width / 2 - extents.x_bearing : x - extents.width - extents.x_bearing, y);
    cairo_show_text(cr, text.c_str());
}

void paint(cairo_t* cr, const Clip& clip, int frame) {
    const std::uint32_t hash = hashOf(clip.id);
    const double t = static_cast<double>(frame) / framesPerSecond;
    double r, g, b;
    cairo_pattern_t* ground = cairo_pattern_create_linear(0, 0, width, height);
    colourOf(hash, 0.55, r, g, b);
    cairo_pattern_add_color_stop_rgb(ground, 0, r, g, b);
    colourOf(hash, 0.3, r, g, b);
    cairo_pattern_add_color_stop_rgb(ground, 1, r, g, b);
    cairo_set_source(cr, ground);
    cairo_paint(cr);
    cairo_pattern_destroy(ground);

    // The figure sways across the floor and swings its limbs, each record at
    // a pace and reach of its own.
    const double period = 2.5 + (hash >> 9) % 30 / 10.0;
    const double phase = 2 * M_PI * t / period;
    // Returns an angle in radians that moves between `from` and `to` degrees: 20 and 170 give 95
    // plus or minus 75. `shift` picks different bits of the hash for each limb, which start it up
    // to 6.3 radians, about one full turn, apart.
    auto swing = [&](int shift, double from, double to, double offset) {
        const double middle = (from + to) / 2, reach = (to - from) / 2;
        return (middle + reach * std::sin(phase + offset + ((hash >> shift) % 64) / 10.0)) * M_PI / 180;
    };
    // A backdrop's figure stays near the middle, all that a portrait screen shows.
    const double sway = clip.name.empty() ? 0.03 : 0.25;
    // Dividing the phase by three makes one sway across the floor last three swings of the limbs.
    const double cx = width / 2.0 + width * sway * std::sin(phase / 3), floorY = height * 0.8;
    const double limb = height * 0.2, hip = floorY - limb * 1.1, neck = hip - height * 0.24;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
    cairo_set_line_width(cr, height * 0.04);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    const double lean = swing(0, -20, 20, 0);
    // Cairo's y axis points down, so going up from the hip means subtracting the cosine.
    const double topX = cx + std::sin(lean) * (hip - neck), topY = hip - std::cos(lean) * (hip - neck);
    cairo_move_to(cr, cx, hip);
    cairo_line_to(cr, topX, topY);
    for (int side : {-1, 1}) {
        // Multiplying by `side` mirrors the angle. Zero points straight down and 170 degrees
        // almost straight up, so the arms range from hanging to raised.
        const double arm = swing(side < 0 ? 6 : 12, 20, 170, side) * side;
        cairo_move_to(cr, topX, topY);
        cairo_line_to(cr, topX + std::sin(arm) * limb, topY + std::cos(arm) * limb);
        const double leg = swing(side < 0 ? 18 : 24, 5, 45, side * 2) * side;
        cairo_move_to(cr, cx, hip);
        cairo_line_to(cr, cx + std::sin(leg) * limb * 1.2, hip + std::cos(leg) * limb * 1.2);
    }
    // Trunk and limbs are stroked as one path: the colour is slightly transparent, and separate
    // strokes would show brighter spots where they overlap.
    cairo_stroke(cr);
    cairo_arc(cr, topX + std::sin(lean) * height * 0.075, topY - std::cos(lean) * height * 0.075, height * 0.055, 0, 2 * M_PI);
    cairo_fill(cr);

    if (clip.name.empty()) return; // a backdrop: the figure alone
    cairo_set_source_rgba(cr, 1, 1, 1, 0.95);
    drawText(cr, clip.name, 22, width / 2.0, height - safeTop - 6, true);
    // The clock: minutes, seconds and tenths of the movie's time, with a bar
    // along its foot that fills over the clip.
    char clock[32];
    // The small addition makes up for rounding: 6.9999999 tenths count as 7, where the floor alone
    // would show the tenth before.
    const int tenths = static_cast<int>(std::floor(t * 10 + 1e-6));
    // 754 tenths read "1:15.4": 754 / 600 is 1, 75 % 60 is 15, and 4 is left.
    std::snprintf(clock, sizeof clock, "%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    const double clockLeft = (width - 90) / 2.0; // the phone's buttons lie in the corners
    cairo_rectangle(cr, clockLeft, safeTop, 90, 30);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    drawText(cr, clock, 18, clockLeft + 84, safeTop + 20, false);
    if (clip.seconds > 0) {
        // Capped at the full width for frames at or past the clip's end; the check above keeps a
        // length of zero out of the division.
        cairo_rectangle(cr, clockLeft, safeTop + 26, 90 * std::min(1.0, t / clip.seconds), 4);
        cairo_fill(cr);
    }
}

// One open encoder and muxer writing to memory or a file.
class Writer {
public:
    // Copes with a Writer at any stage, since open() may give up halfway: the FFmpeg free calls
    // used here accept null pointers, and `pb` is null once finish() has closed the output.
    ~Writer() {
        if (scaler_) sws_freeContext(scaler_);
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (format_) {
            if (format_->pb) {
                if (toMemory_) {
                    std::uint8_t* buffer = nullptr;
                    avio_close_dyn_buf(format_->pb, &buffer);
                    av_free(buffer);
                } else {
                    avio_closep(&format_->pb);
                }
            }
            avformat_free_context(format_);
        }
    }

    // `path` empty: an MPEG-TS stream in memory.
    bool open(const std::string& path) {
        av_log_set_level(AV_LOG_ERROR);
        toMemory_ = path.empty();
        if (avformat_alloc_output_context2(&format_, nullptr, toMemory_ ? "mpegts" : nullptr,
                                           toMemory_ ? nullptr : path.c_str()) < 0 || !format_)
            return false;
        const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
        // Without libx264 the built-in MPEG-4 encoder takes over; encoderName() repeats this
        // choice, so change both together.
        if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!encoder) return false;
        codec_ = avcodec_alloc_context3(encoder);
        codec_->width = width;
        codec_->height = height;
        codec_->time_base = {1, framesPerSecond};
        codec_->framerate = {framesPerSecond, 1};
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->gop_size = framesPerSecond;
        // Without B-frames, packets leave the encoder in the order in which the frames are shown.
        codec_->max_b_frames = 0;
        codec_->bit_rate = 600'000;
        // Some containers, MP4 among them, keep the codec's headers in the file header instead of
        // in the stream, and the encoder must know this before it is opened.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        if (std::string(encoder->name) == "libx264") {
            av_dict_set(&options, "preset", "ultrafast", 0);
            av_dict_set(&options, "tune", "zerolatency", 0);
            av_dict_set(&options, "x264-params", "keyint=15:min-keyint=15:scenecut=0:threads=1", 0);
        }
        const int opened = avcodec_open2(codec_, encoder, &options);
        // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed before
        // the result is checked, on failure too.
        av_dict_free(&options);
        if (opened < 0) return false;
        stream_ = avformat_new_stream(format_, nullptr);
        if (!stream_ || avcodec_parameters_from_context(stream_->codecpar, codec_) < 0) return false;
        // Only a wish: writing the header may replace it with the container's own time base, which
        // is why send() converts each packet's times.
        stream_->time_base = codec_->time_base;
        if (toMemory_ ? avio_open_dyn_buf(&format_->pb) < 0 : avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
            return false;
        if (avformat_write_header(format_, nullptr) < 0) return false;
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        frame_->format = AV_PIX_FMT_YUV420P;
        frame_->width = width;
        frame_->height = height;
        if (av_frame_get_buffer(frame_, 0) < 0) return false;
        // RGB32 means 32-bit words in the machine's byte order, the same layout that drawFrame()
        // gets from cairo.
        scaler_ = sws_getContext(width, height, AV_PIX_FMT_RGB32, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                 nullptr, nullptr, nullptr);
        return scaler_ != nullptr;
    }

    bool add(const std::vector<std::uint32_t>& pixels, int number) {
        // The encoder may still hold the previous picture's buffer; this gives the frame a buffer
        // of its own before it is overwritten.
        if (av_frame_make_writable(frame_) < 0) return false;
        const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels.data())};
        const int stride[1] = {width * 4};
        sws_scale(scaler_, source, stride, 0, height, frame_->data, frame_->linesize);
        // Timestamps count from the clip's start and not from the first frame added, so a later
        // segment carries later times. Numbers must rise from call to call.
        frame_->pts = number;
        // A key frame every second, counted from the clip's start.
        frame_->pict_type = number % framesPerSecond == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        return send(frame_);
    }

    // Flushes the encoder and closes the container; the bytes when in memory.
    std::optional<std::string> finish() {
        // A null frame tells the encoder to hand over what it still holds. Those packets must be
        // written before the trailer.
        if (!send(nullptr) || av_write_trailer(format_) < 0) return std::nullopt;
        if (!toMemory_) {
            avio_closep(&format_->pb);
            // An empty string stands for success with a file, as distinct from the nullopt of a
            // failure.
            return std::string();
        }
        std::uint8_t* buffer = nullptr;
        const int size = avio_close_dyn_buf(format_->pb, &buffer);
        // Cleared so that the destructor does not close the same buffer again.
        format_->pb = nullptr;
        std::string bytes(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(std::max(size, 0)));
        av_free(buffer);
        return bytes;
    }

private:
    bool send(AVFrame* frame) {
        if (avcodec_send_frame(codec_, frame) < 0) return false;
        for (;;) {
            const int got = avcodec_receive_packet(codec_, packet_);
            // One frame may yield no packet or several. EAGAIN means that the encoder wants more
            // input and EOF that it is drained; both end the loop as success.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
            if (got < 0) return false;
            // Tick 30 in a time base of 1/30, for example, is tick 90000 in one of 1/90000.
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            // The call takes over the packet's data and leaves it blank, so the same packet can be
            // used for the next round.
            if (av_interleaved_write_frame(format_, packet_) < 0) return false;
        }
    }

    bool toMemory_ = true;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
};

std::optional<std::string> encode(const Clip& clip, double from, double to, const std::string& path) {
    Writer writer;
    if (!writer.open(path)) return std::nullopt;
    // A range includes its start and excludes its end, so the frame exactly at `to` opens the next
    // segment and adjoining segments neither repeat nor miss one. Subtracting 1e-6 keeps a product
    // such as 60.0000000001 from being rounded up to 61.
    const int first = static_cast<int>(std::ceil(from * framesPerSecond - 1e-6));
    const int end = static_cast<int>(std::ceil(to * framesPerSecond - 1e-6));
    for (int number = first; number < end; ++number)
        if (!writer.add(drawFrame(clip, number), number)) return std::nullopt;
    return writer.finish();
}

} // namespace

std::vector<std::uint32_t> drawFrame(const Clip& clip, int frame) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // Cairo draws straight into the vector, which must therefore keep its size and outlive the
    // surface.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    paint(cr, clip, frame);
    cairo_destroy(cr);
    // Finishing completes any pending drawing, so the words can be read and changed afterwards.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    // Cairo leaves the top byte of an RGB24 word undefined; setting it makes each pixel opaque
    // when read as ARGB and the result the same on each run.
    for (auto& word : pixels) word |= 0xFF000000u;
    return pixels;
}

std::optional<std::string> transportSegment(const Clip& clip, double from, double to) {
    // The empty path makes the Writer collect an MPEG-TS stream in memory.
    return encode(clip, from, to, "");
}

bool writeMovie(const Clip& clip, const std::string& path) { return encode(clip, 0, clip.seconds, path).has_value(); }

std::string encoderName() {
    // The same order of preference as in Writer::open(); an empty name means that neither encoder
    // is available and encoding would fail.
    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    return encoder ? encoder->name : "";
}

} // namespace MovieMaker
