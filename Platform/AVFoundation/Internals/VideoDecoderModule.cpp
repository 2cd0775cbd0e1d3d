// The video decoder module: what decodes pictures with the codec libraries
// (see VideoDecoderModule.hpp), built apart from the layer and loaded by it.
#include "Platform/AVFoundation/Internals/VideoDecoderModule.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <cstring>

namespace AVFoundation::VideoDecoding {

// The layer takes this number from the shared header without including libswscale; the build stops
// here if the two ever differ.
static_assert(Module::bilinearScaling == SWS_BILINEAR);

namespace {

constexpr int scalerFlags = SWS_BILINEAR;

std::string describe(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// Where the demuxer reads: the bytes and a position in them.
struct Reader {
    std::shared_ptr<const std::string> bytes;
    std::int64_t at = 0;

    // libavformat's read callback, with `opaque` being the Reader. It may give less than asked and
    // must report the end as AVERROR_EOF, not 0. With 100000 bytes and requests of 32768, three
    // full reads are followed by one of 1696, then the end.
    static int read(void* opaque, std::uint8_t* into, int size) {
        auto* self = static_cast<Reader*>(opaque);
        const auto left = static_cast<std::int64_t>(self->bytes->size()) - self->at;
        if (left <= 0) return AVERROR_EOF;
        const auto count = static_cast<int>(std::min<std::int64_t>(left, size));
        std::memcpy(into, self->bytes->data() + self->at, static_cast<std::size_t>(count));
        self->at += count;
        return count;
    }
    // Lets the demuxer jump about, which movie files with their index at the end need. AVSEEK_SIZE
    // asks for the length and leaves the position alone; AVSEEK_FORCE is just a flag and is masked
    // off. With 1000 bytes, SEEK_END and -100 lead to 900.
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<Reader*>(opaque);
        const auto size = static_cast<std::int64_t>(self->bytes->size());
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: break;
        case SEEK_CUR: offset += self->at; break;
        case SEEK_END: offset += size; break;
        default: return -1;
        }
        // The position just past the last byte is allowed; the next read there reports the end.
        if (offset < 0 || offset > size) return -1;
        self->at = offset;
        return offset;
    }
};

// Owns what one decoding needs. The pointers start null and the freeing calls accept null, so open
// can give up at any step and leave the clean-up to the destructor.
struct State {
    Reader reader;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    std::optional<std::int64_t> firstStamp;
    std::int64_t lastStamp = 0;
    bool draining = false, ended = false;
    // The pixel buffers this decoder filled: one nobody else holds any more
    // is filled again, which spares a fresh allocation, its zeroing and the
    // page faults of a half-megabyte buffer per picture.
    std::vector<std::shared_ptr<std::vector<std::uint32_t>>> buffers;
    static constexpr std::size_t keptBuffers = 4;
    std::size_t replaced = 0;

    // A use count of 1 means that only this list holds the buffer and no Picture still shows it. A
    // reused buffer keeps its old pixels, which convert overwrites.
    std::shared_ptr<std::vector<std::uint32_t>> buffer(std::size_t words) {
        for (auto& held : buffers) {
            if (held.use_count() != 1) continue;
            // Orders the last holder's reads (released with its count) before the writes to come.
            std::atomic_thread_fence(std::memory_order_acquire);
            held->resize(words);
            return held;
        }
        // All held: the new one takes the place of one of them, in turn.
        auto made = std::make_shared<std::vector<std::uint32_t>>(words);
        if (buffers.size() < keptBuffers) buffers.push_back(made);
        else buffers[replaced++ % keptBuffers] = made;
        return made;
    }

    // The format is closed before the I/O context it reads through. AVFMT_FLAG_CUSTOM_IO makes
    // that call leave the context alone, so it is freed here. Its buffer is freed through
    // io->buffer because libavformat may have replaced the one open allocated.
    ~State() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    tl::expected<Picture, std::string> convert() {
        // Returns the same scaler while size and format stay the same and builds another when they
        // change in mid-stream. Source and target sizes are equal, so only the pixel format is
        // converted.
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_RGB32, scalerFlags, nullptr, nullptr,
                                      nullptr);
        if (!scaler) return tl::unexpected(std::string("the pictures cannot be converted"));
        auto pixels = buffer(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height));
        std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(pixels->data())};
        // Rows follow each other without padding: a picture 640 wide takes 2560 bytes a row.
        const int strides[1] = {frame->width * 4};
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
        // A stamp the stream does not give follows the one before.
        std::int64_t stamp = frame->best_effort_timestamp;
        if (stamp == AV_NOPTS_VALUE) stamp = lastStamp + 1;
        lastStamp = stamp;
        if (!firstStamp) firstStamp = stamp;
        Picture picture;
        // Times count from the first picture delivered, as streams seldom start at stamp 0. With a
        // time base of 1/90000, a first stamp of 126000 and a next one of 129003 give 3003/90000,
        // about 0.033 seconds.
        picture.time = static_cast<double>(stamp - *firstStamp) * av_q2d(timeBase);
        picture.width = frame->width;
        picture.height = frame->height;
        picture.pixels = std::move(pixels);
        return picture;
    }
};

// Builds the chain from bytes to I/O context, demuxer and codec, and gives the State as an opaque
// pointer that the caller must hand to close. Each early return frees what exists so far through
// the unique_ptr.
tl::expected<void*, std::string> open(std::shared_ptr<const std::string> bytes) {
    // This level holds for the libraries in the whole process, not just for this decoding.
    av_log_set_level(AV_LOG_QUIET);
    if (!bytes || bytes->empty()) return tl::unexpected(std::string("the media is empty"));
    auto state = std::make_unique<State>();
    state->reader.bytes = std::move(bytes);
    constexpr int bufferSize = 32 * 1024;
    // Must come from av_malloc, since libavformat may free or replace it. Once the I/O context
    // exists the buffer belongs to that; until then it is freed by hand.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(bufferSize));
    // The context keeps the address of `reader`, which stays valid because the State is on the
    // heap and release() does not move it.
    state->io = avio_alloc_context(buffer, bufferSize, 0, &state->reader, &Reader::read, nullptr, &Reader::seek);
    if (!state->io) {
        av_free(buffer);
        return tl::unexpected(std::string("out of memory"));
    }
    state->format = avformat_alloc_context();
    state->format->pb = state->io;
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (int code = avformat_open_input(&state->format, nullptr, nullptr, nullptr); code < 0) {
        state->format = nullptr; // freed by the failed open
        return tl::unexpected("the media's container is not recognised (" + describe(code) + ")");
    }
    // Some containers, such as MPEG-TS, say little in their header, so this reads ahead to learn
    // the codec parameters used below.
    if (int code = avformat_find_stream_info(state->format, nullptr); code < 0)
        return tl::unexpected("the media's streams cannot be read (" + describe(code) + ")");
    const AVCodec* decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // Sound only: nothing to decode.
    if (state->stream == AVERROR_STREAM_NOT_FOUND) return static_cast<void*>(nullptr);
    if (state->stream < 0 || !decoder) return tl::unexpected(std::string("the media's pictures use a codec it cannot decode"));
    AVStream* stream = state->format->streams[state->stream];
    state->timeBase = stream->time_base;
    state->codec = avcodec_alloc_context3(decoder);
    if (!state->codec || avcodec_parameters_to_context(state->codec, stream->codecpar) < 0)
        return tl::unexpected(std::string("the media's codec cannot be set up"));
    // With one thread the codec does not hold back extra pictures for parallel work.
    state->codec->thread_count = 1;
    if (int code = avcodec_open2(state->codec, decoder, nullptr); code < 0)
        return tl::unexpected("the media's codec cannot be opened (" + describe(code) + ")");
    if (state->codec->width <= 0 || state->codec->height <= 0)
        return tl::unexpected(std::string("the media's pictures have no size"));
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    return static_cast<void*>(state.release());
}

// Asks the codec for a picture first and feeds it a packet only when it wants more, since one
// packet may yield no picture or several. An error does not set `ended`, so a later call goes on
// from there; after the end, calls return none at once.
tl::expected<std::optional<Picture>, std::string> next(void* decoding) {
    State& s = *static_cast<State*>(decoding);
    while (!s.ended) {
        const int received = avcodec_receive_frame(s.codec, s.frame);
        if (received == 0) {
            auto picture = s.convert();
            // Done before the error test, so the frame is released on both paths; the Picture has
            // its own copy of the pixels.
            av_frame_unref(s.frame);
            if (!picture) return tl::unexpected(picture.error());
            return std::optional(std::move(*picture));
        }
        if (received == AVERROR_EOF) {
            s.ended = true;
            break;
        }
        if (received != AVERROR(EAGAIN)) return tl::unexpected("a picture cannot be decoded (" + describe(received) + ")");
        if (s.draining) {
            s.ended = true;
            break;
        }
        const int read = av_read_frame(s.format, s.packet);
        if (read == AVERROR_EOF) {
            s.draining = true;
            // The null packet tells the codec that no more input comes, so it gives out the
            // pictures it was holding back for reordering.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (read < 0) return tl::unexpected("the media cannot be read (" + describe(read) + ")");
        // Packets of other streams, such as sound, are dropped, and each must be released before
        // the next read.
        if (s.packet->stream_index != s.stream) {
            av_packet_unref(s.packet);
            continue;
        }
        const int sent = avcodec_send_packet(s.codec, s.packet);
        av_packet_unref(s.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return tl::unexpected("the media's data is damaged (" + describe(sent) + ")");
    }
    return std::optional<Picture>();
}

void close(void* decoding) { delete static_cast<State*>(decoding); }

} // namespace

} // namespace AVFoundation::VideoDecoding

// C linkage keeps the name unmangled, so dlsym finds it by Module::entryName, and default
// visibility exports it even when the build hides symbols. The table is static and stays valid
// while the module is loaded.
extern "C" __attribute__((visibility("default"))) const AVFoundation::VideoDecoding::Module::Entry*
zaveVideoDecodingEntry() {
    namespace Decoding = AVFoundation::VideoDecoding;
    static const Decoding::Module::Entry entry{&Decoding::open, &Decoding::next, &Decoding::close};
    return &entry;
}
