// Decoding the pictures of a stream, against FFmpeg's own decoding of the
// same segments in the same run.
//   EngineAgainstFFmpeg   the two segments of a drawn 12-second clip (H.264 in
//                         MPEG-TS, 480 × 270 at 15 frames per second), decoded
//                         by the media engine's decoder (demuxing from memory,
//                         decoding, converting every picture to the player
//                         layer's 32-bit pixels in a buffer of its own, as the
//                         player keeps the pictures it has decoded ahead),
//                         alternating in every iteration with a plain
//                         libavformat/libavcodec/libswscale loop that reads the
//                         same files and converts every picture to the same
//                         pixels with the same scaler flags, into one buffer
//                         it reuses (both on one thread).
// Counters: xFFmpeg, the engine's CPU time over the plain loop's (thread CPU
// time, so that other load on the machine does not distort the ratio);
// engineCpuMsPerVideoSecond and ffmpegCpuMsPerVideoSecond, each per second of
// video; ffmpegDecodeOnlyCpuMsPerVideoSecond, a third loop that decodes and
// converts nothing (what the conversion itself costs).
//   PlayerLayerPlayback   the whole engine path: a player layer on the clip
//                         served over loopback HTTPS, its manual clock moved a
//                         frame at a time through the 12 seconds, the worker
//                         thread fetching and decoding. Counter:
//                         workerCpuMsPerVideoSecond (the worker's CPU time).

#include "Platform/AVFoundation/AVFoundation.hpp"
#include "Platform/AVFoundation/Internals/VideoDecoding.hpp"
#include "Platform/Dispatch/MainClock.hpp"

#include "Tools/LoopbackServer/LoopbackServer.hpp"
#include "Tools/MovieMaker/MovieMaker.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr double clipSeconds = 12;
const MovieMaker::Clip clip{"decode-benchmark", "Decode Benchmark", clipSeconds};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Segments {
    std::vector<std::shared_ptr<const std::string>> bytes;
    std::vector<std::string> files;
    Segments() {
        const auto folder = std::filesystem::temp_directory_path() / ("zave-decode-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        for (int i = 0; i < 2; ++i) {
            auto segment = MovieMaker::transportSegment(clip, i * 6.0, i * 6.0 + 6);
            if (!segment) throw std::runtime_error("the clip cannot be encoded");
            bytes.push_back(std::make_shared<const std::string>(*segment));
            files.push_back((folder / ("segment-" + std::to_string(i) + ".ts")).string());
            std::ofstream(files.back(), std::ios::binary) << *segment;
        }
    }
    ~Segments() {
        if (!files.empty()) std::filesystem::remove_all(std::filesystem::path(files.front()).parent_path());
    }
};

const Segments& segments() {
    static const Segments made;
    return made;
}

// The media engine's decoder over every segment; the number of pictures.
int engineDecode() {
    int pictures = 0;
    for (const auto& bytes : segments().bytes) {
        auto decoder = AVFoundation::VideoDecoding::Decoder::open(bytes);
        if (!decoder || !*decoder) throw std::runtime_error("the engine cannot open a segment");
        for (;;) {
            auto next = (*decoder)->next();
            if (!next) throw std::runtime_error(next.error());
            if (!*next) break;
            benchmark::DoNotOptimize((*next)->pixels->data());
            ++pictures;
        }
    }
    return pictures;
}

// FFmpeg's libraries alone: open each file, decode every packet and, when
// `convert`, turn each picture into 32-bit pixels in one reused buffer.
int plainDecode(bool convert) {
    int pictures = 0;
    std::vector<std::uint32_t> pixels;
    SwsContext* scaler = nullptr;
    for (const auto& file : segments().files) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0 || avformat_find_stream_info(format, nullptr) < 0)
            throw std::runtime_error("FFmpeg cannot open a segment");
        const AVCodec* codec = nullptr;
        const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* context = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(context, format->streams[stream]->codecpar);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        auto drain = [&] {
            while (avcodec_receive_frame(context, frame) == 0) {
                if (convert) {
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height,
                                                  static_cast<AVPixelFormat>(frame->format), frame->width,
                                                  frame->height, AV_PIX_FMT_RGB32,
                                                  AVFoundation::VideoDecoding::scalerFlags, nullptr, nullptr, nullptr);
                    pixels.resize(static_cast<std::size_t>(frame->width) * static_cast<std::size_t>(frame->height));
                    std::uint8_t* planes[1] = {reinterpret_cast<std::uint8_t*>(pixels.data())};
                    const int strides[1] = {frame->width * 4};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
                    benchmark::DoNotOptimize(pixels.data());
                } else {
                    benchmark::DoNotOptimize(frame->data[0]);
                }
                ++pictures;
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(format, packet) >= 0) {
            if (packet->stream_index == stream) avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            drain();
        }
        avcodec_send_packet(context, nullptr);
        drain();
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
        avformat_close_input(&format);
    }
    sws_freeContext(scaler);
    return pictures;
}

void EngineAgainstFFmpeg(benchmark::State& state) {
    segments();
    double engine = 0, plain = 0, decodeOnly = 0;
    for (auto _ : state) {
        double began = threadSeconds();
        const int decoded = engineDecode();
        engine += threadSeconds() - began;
        began = threadSeconds();
        const int plainDecoded = plainDecode(true);
        plain += threadSeconds() - began;
        began = threadSeconds();
        const int decodedOnly = plainDecode(false);
        decodeOnly += threadSeconds() - began;
        if (decoded != plainDecoded || decoded != decodedOnly || decoded < clipSeconds * MovieMaker::framesPerSecond - 1) {
            state.SkipWithError("the decoders disagree on the pictures");
            return;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["xFFmpeg"] = engine / plain;
    state.counters["engineCpuMsPerVideoSecond"] = engine * 1000 / iterations / clipSeconds;
    state.counters["ffmpegCpuMsPerVideoSecond"] = plain * 1000 / iterations / clipSeconds;
    state.counters["ffmpegDecodeOnlyCpuMsPerVideoSecond"] = decodeOnly * 1000 / iterations / clipSeconds;
}
BENCHMARK(EngineAgainstFFmpeg)->Unit(benchmark::kMillisecond);

void PlayerLayerPlayback(benchmark::State& state) {
    auto server = LoopbackServer::Server::start();
    server->trustInThisProcess();
    server->route("GET", "/clip.m3u8", [](const LoopbackServer::Request&) {
        return LoopbackServer::Response(
            200, "#EXTM3U\n#EXTINF:6.000,\ns0.ts\n#EXTINF:6.000,\ns1.ts\n#EXT-X-ENDLIST\n", "application/vnd.apple.mpegurl");
    });
    for (int i = 0; i < 2; ++i)
        server->route("GET", "/s" + std::to_string(i) + ".ts", [i](const LoopbackServer::Request&) {
            return LoopbackServer::Response(200, *segments().bytes[static_cast<std::size_t>(i)], "video/mp2t");
        });
    Dispatch::MainClock::useManualTime();
    AVFoundation::AVEngineDriver::followMainClock(true);
    double worker = 0;
    for (auto _ : state) {
        auto player = AVFoundation::AVQueuePlayer::make(
            std::make_shared<AVFoundation::AVPlayerItem>(*Foundation::URL::string(server->baseURL() + "/clip.m3u8")));
        auto layer = std::make_shared<AVFoundation::AVPlayerLayer>();
        layer->setFrame({0, 0, 480, 270});
        layer->setPlayer(player);
        TestSupport::pumpMainQueueUntil(
            [&] { return player->currentItem()->status() == AVFoundation::AVPlayerItemStatus::readyToPlay; }, 20);
        player->play();
        for (int frame = 0; frame < clipSeconds * MovieMaker::framesPerSecond - 1; ++frame) {
            TestSupport::pumpMainQueueUntil([&] { return layer->isPictureCurrent(); }, 20);
            benchmark::DoNotOptimize(layer->picture());
            Dispatch::MainClock::advance(1.0 / MovieMaker::framesPerSecond);
        }
        TestSupport::pumpMainQueueUntil([&] { return layer->isPictureCurrent(); }, 20);
        worker += layer->decodingSeconds();
    }
    AVFoundation::AVEngineDriver::followMainClock(false);
    Dispatch::MainClock::useRealTime();
    state.counters["workerCpuMsPerVideoSecond"] = worker * 1000 / static_cast<double>(state.iterations()) / clipSeconds;
}
BENCHMARK(PlayerLayerPlayback)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
