/*
 * Finds named images in a bundle, decodes them and describes them in points. namedFile picks the
 * file for both UIImage::named and sizeOfNamedImage, so the two agree on file and scale; the first
 * decodes the whole bitmap through a shared table, while the second reads just the PNG header. The
 * table holds weak references under a mutex, and UIImage objects share ownership of their bitmaps.
 */
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/UIKit/Drawing/NamedImageSize.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace UIKit {

namespace {

// The bitmaps of named images still in use somewhere, by file: a screen that
// asks again for an image it shows (each time a cell is laid out, say) gets
// the same bitmap without reading and decoding the file again. A file
// written anew (another time or size) is read again.
class NamedBitmaps {
public:
    // The lock is not held while reading and decoding, so a slow file does not block other
    // threads. Two threads may then decode the same file at once; the later one replaces the
    // entry, and both bitmaps stay usable.
    std::shared_ptr<const CGImage> load(const std::string& path) {
        std::error_code error;
        const auto written = std::filesystem::last_write_time(path, error);
        const auto size = error ? 0 : std::filesystem::file_size(path, error);
        // When the time or size cannot be read, the table is neither consulted nor filled, as a
        // stale bitmap could not be told from a current one.
        const bool known = !error;
        if (known) {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(path);
            if (it != entries_.end() && it->second.written == written && it->second.size == size)
                if (auto bitmap = it->second.bitmap.lock()) return bitmap;
        }
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto decoded = ImageCodec::decode(Foundation::Data(std::move(bytes)));
        // A failure is not recorded, so the next request tries the file again.
        if (!decoded) return nullptr;
        std::shared_ptr<const CGImage> bitmap = *decoded;
        if (known) {
            std::lock_guard lock(mutex_);
            // Forget the bitmaps nobody holds any more before the table grows.
            if (entries_.size() >= sweepAt_) {
                std::erase_if(entries_, [](const auto& entry) { return entry.second.bitmap.expired(); });
                // The next sweep waits until the table doubles, which keeps sweeps rare: 50
                // survivors set the limit to 100, 10 leave it at 64.
                sweepAt_ = std::max<std::size_t>(64, entries_.size() * 2);
            }
            entries_[path] = Entry{written, size, bitmap};
        }
        return bitmap;
    }

private:
    struct Entry {
        std::filesystem::file_time_type written;
        std::uintmax_t size = 0;
        // Weak, so that the table itself does not keep a bitmap alive.
        std::weak_ptr<const CGImage> bitmap;
    };
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
    std::size_t sweepAt_ = 64;
};

// Created on first use and never destroyed, so it can still be used while static objects are torn
// down at exit.
NamedBitmaps& namedBitmaps() {
    static auto* bitmaps = new NamedBitmaps;
    return *bitmaps;
}

} // namespace

// A scale that is not above 0 becomes 1, so size() never divides by zero.
UIImage::UIImage(std::shared_ptr<const CGImage> cgImage, CGFloat scale, Orientation orientation)
    : cgImage_(std::move(cgImage)), scale_(scale > 0 ? scale : 1), orientation_(orientation) {}

// A bitmap of 300 by 400 pixels at scale 2 is 150 by 200 points, or 200 by 150 when turned.
CGSize UIImage::size() const {
    if (!cgImage_) return {};
    CGFloat width = cgImage_->width() / scale_;
    CGFloat height = cgImage_->height() / scale_;
    switch (orientation_) {
    case Orientation::left:
    case Orientation::right:
    case Orientation::leftMirrored:
    case Orientation::rightMirrored: return {height, width};
    default: return {width, height};
    }
}

namespace {

struct NamedFile {
    std::string path;
    int scale = 1;
};

// The file `named` reads for `name`: the highest scale present.
std::optional<NamedFile> namedFile(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle) {
    auto source = bundle ? bundle : Foundation::Bundle::main();
    if (!source || name.empty()) return std::nullopt;
    std::string base = name;
    // A name that is just ".png" is kept whole, as dropping the ending would leave nothing.
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".png") == 0) base.resize(base.size() - 4);
    // The order decides the result: "icon.png" tries "icon@3x", then "icon@2x", then "icon", and
    // the first one found wins.
    for (int scale : {3, 2, 1}) {
        std::string file = scale == 1 ? base : base + "@" + std::to_string(scale) + "x";
        if (auto path = source->pathForResource(file, "png", "Assets")) return NamedFile{*path, scale};
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<UIImage> UIImage::named(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle) {
    auto file = namedFile(name, bundle);
    if (!file) return nullptr;
    auto bitmap = namedBitmaps().load(file->path);
    if (!bitmap) return nullptr;
    return std::make_shared<UIImage>(std::move(bitmap), file->scale, Orientation::up);
}

std::optional<CGSize> sizeOfNamedImage(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle) {
    auto file = namedFile(name, bundle);
    if (!file) return std::nullopt;
    std::ifstream in(file->path, std::ios::binary);
    std::vector<std::uint8_t> head(ImageCodec::pngHeaderLength);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Cuts the buffer to the bytes really read, so a short or unreadable file does not pass off
    // the zero filling as header data.
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    auto pixels = ImageCodec::declaredPNGSize(Foundation::Data(std::move(head)));
    if (!pixels) return std::nullopt;
    // As UIImage(bitmap, scale, up).size().
    return CGSize(static_cast<CGFloat>(pixels->width) / file->scale,
                  static_cast<CGFloat>(pixels->height) / file->scale);
}

// The copy shares the bitmap, and this image keeps its own mode.
std::shared_ptr<UIImage> UIImage::withRenderingMode(RenderingMode mode) const {
    auto copy = std::make_shared<UIImage>(cgImage_, scale_, orientation_);
    copy->renderingMode_ = mode;
    return copy;
}

} // namespace UIKit
