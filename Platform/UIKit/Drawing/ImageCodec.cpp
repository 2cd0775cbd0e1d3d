/*
 * Turns PNG and JPEG bytes into CGImage bitmaps, and bitmaps into PNG bytes. decode picks the path
 * from the leading bytes: decodePNG lets cairo pull the file through readChunk and copies the
 * surface row by row, while decodeJPEG drives libjpeg one scanline at a time. Both check the
 * declared size before the decoder allocates pixels, and both end in CGImage::make. Failures come
 * back as text; those of libjpeg arrive by longjmp, which is why the order of steps in
 * decodeJPEGPixels matters.
 */
#include "Platform/UIKit/Drawing/ImageCodec.hpp"


#include <cairo.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <vector>

namespace UIKit {

namespace {

constexpr unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr unsigned char jpegSignature[3] = {0xFF, 0xD8, 0xFF};

bool startsWith(const Foundation::Data& bytes, const unsigned char* signature, std::size_t count) {
    return bytes.count() >= count && std::memcmp(bytes.data(), signature, count) == 0;
}

// Each byte is widened before its shift, so a high first byte does not land in the sign bit of an
// int. Bytes 00 00 01 2C give 300.
std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// Divides instead of multiplying, because two 32-bit sizes can overflow the product. 8192 × 8192
// just fits; at height 8193 the quotient is 8191 and width 8192 is refused. The height > 0 test
// must stay ahead of the division.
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
    // offset moves only after this test and so never passes the end, which keeps the subtraction
    // from going below zero. cairo expects the whole length or an error, so a short read counts as
    // failure.
    if (length > cursor->data->count() - cursor->offset) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(buffer, cursor->data->data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

// The closure is the Data that encodePNG returns; cairo calls this repeatedly as it produces
// output.
cairo_status_t writeChunk(void* closure, const unsigned char* buffer, unsigned int length) {
    static_cast<Foundation::Data*>(closure)->append(buffer, length);
    return CAIRO_STATUS_SUCCESS;
}

// The size the header chunk declares: it follows the signature as length,
// "IHDR", width, height. None when the bytes do not start so.
std::optional<ImageCodec::PixelSize> headerSize(const Foundation::Data& bytes) {
    // The length is tested before byte 12 is touched. Signature (8 bytes), chunk length (4), type
    // (4), width (4) and height (4) make up the 24 bytes needed.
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
    // cairo reports failure through a surface in an error state, not through a null pointer, so
    // the status is what has to be tested.
    if (const cairo_status_t status = cairo_surface_status(surface); status != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return tl::unexpected(std::string("The PNG file could not be decoded: ") + cairo_status_to_string(status));
    }
    // cairo requires a flush before its pixel memory is read directly.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const cairo_format_t format = cairo_image_surface_get_format(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // stride counts bytes and may exceed width × 4, so each row is located through it. The
        // words are in native byte order with alpha on top, as CGImage keeps them.
        const auto* row = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        std::uint32_t* out = words.data() + static_cast<std::size_t>(y) * width;
        // cairo leaves the top byte of an RGB24 word undefined, so it is set to opaque. Other
        // words are copied as they are.
        for (int x = 0; x < width; ++x) out[x] = format == CAIRO_FORMAT_RGB24 ? row[x] | 0xFF000000u : row[x];
    }
    // pixels points into the surface, so this must follow the copy.
    cairo_surface_destroy(surface);
    return CGImage::make(width, height, std::move(words));
}

// ---- JPEG through libjpeg-turbo ----

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to decodeJPEGPixels. Only C frames of the library lie between.
struct JPEGErrors {
    // Must stay the first member: the callbacks get a pointer to this manager and cast it back to
    // the whole JPEGErrors.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool cutOff = false;
};

// Saves the library's text in errors before jumping, so that decodeJPEGPixels can still report it
// once info is destroyed.
void jpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<JPEGErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

// Replaces the library's own handler. Negative levels are warnings; only the early end of data is
// recorded, and other messages are dropped without stopping the decode.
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
    // Set before the decoder is created, since the library calls from there on may fail and need a
    // place to land. After a longjmp, execution resumes here with the value 1 and takes this
    // branch.
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        reason = std::string("The JPEG file could not be decoded: ") + errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    // The library reads straight from this memory, so bytes must outlive info.
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.count()));
    jpeg_read_header(&info, TRUE);
    // The size is known once the header is read, and jpeg_start_decompress has not yet allocated
    // its working buffers.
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
    // The vector belongs to the caller, so a jump out of a later library call does not skip its
    // destructor.
    pixels.words.assign(static_cast<std::size_t>(info.output_width) * info.output_height, 0);
    // One row of three bytes per pixel, taken from the library's image pool and released with info
    // on both the success and the error path.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * 3, 1);
    while (info.output_scanline < info.output_height) {
        // Read before the call below, which advances output_scanline.
        const JDIMENSION y = info.output_scanline;
        jpeg_read_scanlines(&info, row, 1);
        std::uint32_t* out = pixels.words.data() + static_cast<std::size_t>(y) * info.output_width;
        const JSAMPLE* in = row[0];
        for (JDIMENSION x = 0; x < info.output_width; ++x, in += 3)
            out[x] = 0xFF000000u | (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | std::uint32_t{in[2]};
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Asked only after the last scanline, since the data can run out at any point in the loop.
    // pixels is already filled by then, but decodeJPEG discards it on false.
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
    // Copied row by row because the surface's stride may be wider than the bitmap's rows. No
    // conversion is needed: ARGB32 is premultiplied too.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(pixels + static_cast<std::ptrdiff_t>(y) * stride,
                    words.data() + static_cast<std::size_t>(y) * image.width(),
                    static_cast<std::size_t>(image.width()) * 4);
    // Tells cairo that its pixels were changed behind its back, so that it does not use stale
    // contents when writing.
    cairo_surface_mark_dirty(surface);
    Foundation::Data data;
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface, writeChunk, &data);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS)
        return tl::unexpected(std::string("The PNG file could not be written: ") + cairo_status_to_string(status));
    return data;
}

} // namespace UIKit
