#include "Ostrel/Sources/Core/Cachable.hpp"
#include "Platform/UIKit/UIImage.hpp"

#include <cairo.h>

#include <cstring>

namespace Ostrel {

namespace {

struct ReadCursor {
    const Foundation::Data* data;
    std::size_t offset = 0;
};

cairo_status_t readChunk(void* closure, unsigned char* buffer, unsigned int length) {
    auto* cursor = static_cast<ReadCursor*>(closure);
    if (cursor->offset + length > cursor->data->count()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(buffer, cursor->data->data() + cursor->offset, length);
    cursor->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t writeChunk(void* closure, const unsigned char* buffer, unsigned int length) {
    static_cast<Foundation::Data*>(closure)->append(buffer, length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

std::optional<std::shared_ptr<UIKit::UIImage>> Cachable<std::shared_ptr<UIKit::UIImage>>::fromData(
    const Foundation::Data& data) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (data.count() < sizeof signature || std::memcmp(data.data(), signature, sizeof signature) != 0)
        return std::nullopt;
    ReadCursor cursor{&data};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readChunk, &cursor);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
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
        for (int x = 0; x < width; ++x) {
            std::uint32_t word = row[x];
            if (format == CAIRO_FORMAT_RGB24) word |= 0xFF000000u;
            words[static_cast<std::size_t>(y) * width + x] = word;
        }
    }
    cairo_surface_destroy(surface);
    if (width <= 0 || height <= 0) return std::nullopt;
    return std::make_shared<UIKit::UIImage>(UIKit::CGImage::make(width, height, std::move(words)), 1,
                                            UIKit::UIImage::Orientation::up);
}

std::optional<Foundation::Data> Cachable<std::shared_ptr<UIKit::UIImage>>::toData(
    const std::shared_ptr<UIKit::UIImage>& value) {
    if (!value || !value->cgImage()) return std::nullopt;
    const auto& image = *value->cgImage();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width(), image.height());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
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
    if (status != CAIRO_STATUS_SUCCESS) return std::nullopt;
    return data;
}

std::int64_t Cachable<std::shared_ptr<UIKit::UIImage>>::bytesCount(const std::shared_ptr<UIKit::UIImage>& value) {
    if (!value || !value->cgImage()) return 1;
    const auto& image = *value->cgImage();
    return static_cast<std::int64_t>(image.height()) * image.width() * 4;
}

} // namespace Ostrel
