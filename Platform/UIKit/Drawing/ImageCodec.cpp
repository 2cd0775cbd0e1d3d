#include "Platform/UIKit/Drawing/ImageCodec.hpp"

#include "Platform/Dispatch/DispatchQoS.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Drawing/LargePages.hpp"

#include <cairo.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace UIKit {

namespace {

constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char jpegSignature[3] = {0xFF, 0xD8, 0xFF};

bool startsWith(const Foundation::Data& bytes, const unsigned char* signature, std::size_t count) {
    return bytes.count() >= count && std::memcmp(bytes.data(), signature, count) == 0;
}

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

bool withinPixelLimit(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= ImageCodec::maxPixelCount / height;
}

// ---- PNG through cairo ----

struct ReadCursor {
    const Foundation::Data* data;
    std::size_t offset = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* buffer, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (length > cursor->data->count() - cursor->offset) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(buffer, cursor->data->data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* buffer, unsigned int length) {
    static_cast<Foundation::Data*>(closure)->append(buffer, length);
    return CAIRO_STATUS_SUCCESS;
}

// The size the header chunk declares: it follows the signature as length,
// "IHDR", width, height. None when the bytes do not start so.
std::optional<ImageCodec::PixelSize> headerSize(const Foundation::Data& bytes) {
    if (!startsWith(bytes, pngSignature, sizeof pngSignature) || bytes.count() < ImageCodec::pngHeaderLength ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    return ImageCodec::PixelSize{readBigEndian32(bytes.data() + 16), readBigEndian32(bytes.data() + 20)};
}

tl::expected<std::shared_ptr<const CGImage>, std::string> decodePNG(const Foundation::Data& bytes) {
    const auto declared = headerSize(bytes);
    if (!declared) return tl::unexpected(std::string("The PNG file has no header"));
    if (!withinPixelLimit(declared->width, declared->height))
        return tl::unexpected("The PNG image is " + std::to_string(declared->width) + " × " +
                              std::to_string(declared->height) + " pixels, outside what is decoded");

    ReadCursor cursor{&bytes};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readChunk, &cursor);
    if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return tl::unexpected(std::string("The PNG file could not be decoded: ") + cairo_status_to_string(status));
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint32_t* out = words.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) out[x] = format == CAIRO_FORMAT_RGB24 ? row[x] | 0xFF000000u : row[x];
    }
    cairo_surface_destroy(surface);
    return CGImage::make(width, height, std::move(words));
}

// ---- JPEG through libjpeg-turbo ----

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to decodeJPEGPixels. Only C frames of the library lie between.
struct JPEGErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool cutOff = false;
};

void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JPEGErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void jpegMessage(j_common_ptr info, int level) {
    // A file that ends early decodes with the rest filled in grey: such a file
    // is damaged, not an image.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JPEGErrors*>(info->err)->cutOff = true;
}

struct JPEGPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> words;
};

// Fills `pixels`; the reason of a failure otherwise. Holds no object with a
// destructor in its own frame, since a library error jumps back into it.
bool decodeJPEGPixels(const Foundation::Data& bytes, JPEGPixels& pixels, std::string& reason) {
    jpeg_decompress_struct info;
    JPEGErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegErrorExit;
    errors.manager.emit_message = jpegMessage;
    errors.message[0] = '\0';
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        reason = std::string("The JPEG file could not be decoded: ") + errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.count()));
    jpeg_read_header(&info, TRUE);
    if (!withinPixelLimit(info.image_width, info.image_height)) {
        reason = "The JPEG image is " + std::to_string(info.image_width) + " × " + std::to_string(info.image_height) +
                 " pixels, outside what is decoded";
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Grey and colour files alike come out as RGB; CMYK files are refused by
    // the library (an error above).
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    pixels.width = static_cast<int>(info.output_width);
    pixels.height = static_cast<int>(info.output_height);
    pixels.words.assign(static_cast<std::size_t>(info.output_width) * info.output_height, 0);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
    while (info.output_scanline < info.output_height) {
        const JDIMENSION y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        std::uint32_t* out = pixels.words.data() + static_cast<std::size_t>(y) * info.output_width;
        const JSAMPLE* in = row[0];
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += 3)
            out[x] = 0xFF000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | std::uint32_t{in[2]};
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (errors.cutOff) {
        reason = "The JPEG file ends before its image does";
        return false;
    }
    return true;
}

tl::expected<std::shared_ptr<const CGImage>, std::string> decodeJPEG(const Foundation::Data& bytes) {
    JPEGPixels pixels;
    std::string reason;
    if (!decodeJPEGPixels(bytes, pixels, reason)) return tl::unexpected(std::move(reason));
    return CGImage::make(pixels.width, pixels.height, std::move(pixels.words));
}

} // namespace

std::optional<ImageCodec::Format> ImageCodec::formatOf(const Foundation::Data& bytes) {
    if (startsWith(bytes, pngSignature, sizeof pngSignature)) return Format::png;
    if (startsWith(bytes, jpegSignature, sizeof jpegSignature)) return Format::jpeg;
    return std::nullopt;
}

std::optional<ImageCodec::PixelSize> ImageCodec::declaredPNGSize(const Foundation::Data& head) {
    auto declared = headerSize(head);
    if (!declared || !withinPixelLimit(declared->width, declared->height)) return std::nullopt;
    return declared;
}

tl::expected<std::shared_ptr<const CGImage>, std::string> ImageCodec::decode(const Foundation::Data& bytes) {
    const auto format = formatOf(bytes);
    if (!format) return tl::unexpected(std::string("The bytes are neither a PNG nor a JPEG file"));
    return *format == Format::png ? decodePNG(bytes) : decodeJPEG(bytes);
}

tl::expected<Foundation::Data, std::string> ImageCodec::encodePNG(const CGImage& image) {
    if (image.width() <= 0 || image.height() <= 0) return tl::unexpected(std::string("The bitmap is empty"));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width(), image.height());
    if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return tl::unexpected(std::string("No surface for the bitmap: ") + cairo_status_to_string(status));
    }
    cairo_surface_flush(surface);
    unsigned char* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const auto& words = image.premultipliedARGB();
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * stride,
                    words.data() + static_cast<std::size_t>(y) * image.width(),
                    static_cast<std::size_t>(image.width()) * 4);
    cairo_surface_mark_dirty(surface);
    Foundation::Data data;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeChunk, &data);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return tl::unexpected(std::string("The PNG file could not be written: ") + cairo_status_to_string(status));
    return data;
}

namespace {

// ---- PNG written in stripes ----

// Stored, not compressed: the page is served on the loopback only, where a
// few megabytes cost less than compressing them (tens of milliseconds a
// frame even at zlib's fastest level). The rows, each behind a filter byte
// of 0 (none), go in stored deflate blocks of at most this many bytes, each
// behind a 5-byte header.
constexpr std::size_t kStoredBlock = 65535;
constexpr std::size_t kStoredBlockHeader = 5;
// A stripe's chunk stays well inside a chunk's 2^31 - 1 bytes.
constexpr std::size_t kMostStripeBytes = std::size_t{1} << 30;
// Below this many bytes of rows one thread writes them all: handing stripes
// out would cost more than it saves.
constexpr std::size_t kStripedFrom = std::size_t{256} << 10;
// Stripes wanted for a large picture, and threads of the pool asked to help.
constexpr int kStripes = 8;
constexpr int kHelpers = 3;

void putBigEndian32(std::uint8_t* out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 24), out[1] = static_cast<std::uint8_t>(value >> 16);
    out[2] = static_cast<std::uint8_t>(value >> 8), out[3] = static_cast<std::uint8_t>(value);
}

std::size_t storedBlocks(std::size_t raw) { return (raw + kStoredBlock - 1) / kStoredBlock; }

// One row of premultiplied ARGB words as RGB or straight RGBA bytes.
void unpackRow(const std::uint32_t* words, int width, bool opaque, std::uint8_t* out) {
    if (opaque) {
        for (int x = 0; x < width; ++x, out += 3) {
            const std::uint32_t w = words[x];
            out[0] = static_cast<std::uint8_t>(w >> 16), out[1] = static_cast<std::uint8_t>(w >> 8);
            out[2] = static_cast<std::uint8_t>(w);
        }
        return;
    }
    for (int x = 0; x < width; ++x, out += 4) {
        const std::uint32_t w = words[x];
        std::uint32_t a = w >> 24, r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
        if (a != 0 && a != 255) r = (r * 255 + a / 2) / a, g = (g * 255 + a / 2) / a, b = (b * 255 + a / 2) / a;
        out[0] = static_cast<std::uint8_t>(r), out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(b), out[3] = static_cast<std::uint8_t>(a);
    }
}

// Runs work(0) ... work(count - 1), each once, on the calling thread and on up
// to `helpers` threads of the pool, and returns when all have returned. A
// stripe goes to whichever thread asks first: a busy pool leaves more of them
// to the caller, never a wait for a thread that has not started.
void runStripes(int count, int helpers, const std::function<void(int)>& work) {
    struct Shared {
        std::atomic<int> next{0};
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;
        const std::function<void(int)>* work = nullptr;
    };
    auto shared = std::make_shared<Shared>();
    shared->work = &work;
    // `work` is only read by a thread that took a stripe, and the caller
    // waits for every stripe taken: a helper that starts late finds none.
    auto take = [](Shared& s, int stripes) {
        int ran = 0;
        for (int i; (i = s.next.fetch_add(1)) < stripes; ++ran) (*s.work)(i);
        if (ran == 0) return;
        std::lock_guard lock(s.mutex);
        s.done += ran;
        if (s.done == stripes) s.finished.notify_all();
    };
    for (int h = 0; h < std::min(helpers, count - 1); ++h)
        Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::userInteractive).async([shared, count, take] {
            take(*shared, count);
        });
    take(*shared, count);
    std::unique_lock lock(shared->mutex);
    shared->finished.wait(lock, [&] { return shared->done == count; });
}

} // namespace

tl::expected<Foundation::Data, std::string> ImageCodec::encodePNGQuickly(const CGImage& image) {
    const std::size_t raw = static_cast<std::size_t>(std::max(image.height(), 0)) *
                            (1 + static_cast<std::size_t>(std::max(image.width(), 0)) * 4);
    return encodePNGQuickly(image, raw < kStripedFrom ? 1 : kStripes);
}

tl::expected<Foundation::Data, std::string> ImageCodec::encodePNGQuickly(const CGImage& image, int stripes) {
    const int width = image.width(), height = image.height();
    if (width <= 0 || height <= 0) return tl::unexpected(std::string("The bitmap is empty"));
    const auto& words = image.premultipliedARGB();
    const bool opaque = std::all_of(words.begin(), words.end(), [](std::uint32_t w) { return (w >> 24) == 0xFF; });
    const std::size_t rowBytes = 1 + static_cast<std::size_t>(width) * (opaque ? 3 : 4);
    if (rowBytes > kMostStripeBytes) return tl::unexpected(std::string("The bitmap's rows are too long for a PNG"));
    // Whole rows per stripe, as even as they go, and never a stripe too
    // large for one chunk.
    const std::size_t mostRows = kMostStripeBytes / rowBytes;
    const int count = static_cast<int>(std::min<std::size_t>(
        height, std::max<std::size_t>({static_cast<std::size_t>(std::max(stripes, 1)),
                                       (static_cast<std::size_t>(height) + mostRows - 1) / mostRows})));
    auto firstRow = [&](int stripe) {
        return static_cast<int>(static_cast<std::int64_t>(height) * stripe / count);
    };

    // The file: signature, header chunk, one data chunk per stripe (the
    // first opens the zlib stream), a data chunk closing the stream with its
    // Adler-32, the end chunk. Each stripe's chunk holds its rows in stored
    // blocks, so every stripe's place in the file is known before any is written.
    constexpr std::size_t signatureAndHeader = 8 + 12 + 13;
    constexpr std::size_t zlibHead = 2;
    std::vector<std::size_t> chunkAt(count + 1);
    chunkAt[0] = signatureAndHeader;
    for (int s = 0; s < count; ++s) {
        const std::size_t rowsRaw = static_cast<std::size_t>(firstRow(s + 1) - firstRow(s)) * rowBytes;
        chunkAt[s + 1] = chunkAt[s] + 12 + (s == 0 ? zlibHead : 0) + rowsRaw + kStoredBlockHeader * storedBlocks(rowsRaw);
    }
    const std::size_t total = chunkAt[count] + (12 + 4) + 12;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(total);
    Internals::adviseLargePages(bytes.data(), bytes.capacity());
    bytes.resize(total);
    std::uint8_t* const file = bytes.data();

    auto writeChunkFrame = [file](std::size_t at, std::size_t length, const char* type) {
        putBigEndian32(file + at, static_cast<std::uint32_t>(length));
        std::memcpy(file + at + 4, type, 4);
    };
    // The chunk's CRC, over its type and data, after them.
    auto closeChunk = [file](std::size_t at, std::size_t length, uLong crc) {
        putBigEndian32(file + at + 8 + length, static_cast<std::uint32_t>(crc));
    };
    auto chunkCRC = [file](std::size_t at, std::size_t length) {
        return crc32_z(0, file + at + 4, 4 + length);
    };

    std::memcpy(file, pngSignature, sizeof pngSignature);
    writeChunkFrame(8, 13, "IHDR");
    putBigEndian32(file + 16, static_cast<std::uint32_t>(width));
    putBigEndian32(file + 20, static_cast<std::uint32_t>(height));
    // 8 bits a channel, RGB or RGBA, deflate, the basic filters, no interlace.
    const std::uint8_t header[5] = {8, static_cast<std::uint8_t>(opaque ? 2 : 6), 0, 0, 0};
    std::memcpy(file + 24, header, sizeof header);
    closeChunk(8, 13, chunkCRC(8, 13));

    std::vector<uLong> adler(count), rawLength(count);
    runStripes(count, kHelpers, [&](int s) {
        const std::size_t at = chunkAt[s], length = chunkAt[s + 1] - at - 12;
        writeChunkFrame(at, length, "IDAT");
        std::uint8_t* out = file + at + 8;
        if (s == 0) *out++ = 0x78, *out++ = 0x01;  // deflate, 32 KB window, fastest
        const int from = firstRow(s), to = firstRow(s + 1);
        std::size_t left = static_cast<std::size_t>(to - from) * rowBytes, inBlock = 0;
        rawLength[s] = left;
        uLong sum = adler32_z(0, nullptr, 0);
        // The chunk's CRC follows the writing a row at a time, while its bytes are in cache.
        uLong crc = crc32_z(0, file + at + 4, 4);
        const std::uint8_t* crcFrom = file + at + 8;
        auto startBlock = [&] {
            const std::size_t block = std::min(left, kStoredBlock);
            const bool last = s == count - 1 && block == left;
            const auto n = static_cast<std::uint16_t>(block), notN = static_cast<std::uint16_t>(~n);
            *out++ = last ? 1 : 0;
            *out++ = static_cast<std::uint8_t>(n), *out++ = static_cast<std::uint8_t>(n >> 8);
            *out++ = static_cast<std::uint8_t>(notN), *out++ = static_cast<std::uint8_t>(notN >> 8);
            inBlock = block;
        };
        auto put = [&](std::size_t n) {
            sum = adler32_z(sum, out, n);
            out += n, inBlock -= n, left -= n;
        };
        // A row that runs over a block's end is unpacked here first.
        std::vector<std::uint8_t> straddling;
        for (int y = from; y < to; ++y) {
            const std::uint32_t* pixels = words.data() + static_cast<std::size_t>(y) * width;
            if (inBlock == 0) startBlock();
            if (inBlock >= rowBytes) {
                *out = 0;  // filter: none
                unpackRow(pixels, width, opaque, out + 1);
                put(rowBytes);
            } else {
                straddling.resize(rowBytes);
                straddling[0] = 0;
                unpackRow(pixels, width, opaque, straddling.data() + 1);
                for (std::size_t done = 0; done < rowBytes;) {
                    if (inBlock == 0) startBlock();
                    const std::size_t piece = std::min(inBlock, rowBytes - done);
                    std::memcpy(out, straddling.data() + done, piece);
                    put(piece);
                    done += piece;
                }
            }
            crc = crc32_z(crc, crcFrom, static_cast<std::size_t>(out - crcFrom));
            crcFrom = out;
        }
        adler[s] = sum;
        closeChunk(at, length, crc);
    });

    uLong sum = adler[0];
    for (int s = 1; s < count; ++s) sum = adler32_combine(sum, adler[s], static_cast<z_off_t>(rawLength[s]));
    const std::size_t trailer = chunkAt[count];
    writeChunkFrame(trailer, 4, "IDAT");
    putBigEndian32(file + trailer + 8, static_cast<std::uint32_t>(sum));
    closeChunk(trailer, 4, chunkCRC(trailer, 4));
    writeChunkFrame(trailer + 16, 0, "IEND");
    closeChunk(trailer + 16, 0, chunkCRC(trailer + 16, 0));
    return Foundation::Data(std::move(bytes));
}

} // namespace UIKit
