// The content service's media: for a deployment that names this service as
// its media host, the playlists of its sequences and poses, its pictures
// (pose previews: a figure; focus covers: a landscape; sound icons: the
// name's initials) and its ambient sounds, made up from the records.
#include "Tools/LocalServices/ServicesImpl.hpp"
#include "Tools/MovieMaker/MovieMaker.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

#include <cairo.h>
#include <jpeglib.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <thread>
#include <cstdio>
#include <cmath>
#include <vector>

namespace LocalServices {
namespace {

// The length of a pose's looping video, which the records do not give.
constexpr double poseVideoSeconds = 8;
// Segments are this long, the last one shorter.
constexpr double segmentSeconds = 6;
// The picture size of the drawn segments, which the playlists announce.
constexpr int videoWidth = MovieMaker::width, videoHeight = MovieMaker::height;

std::uint32_t hashOf(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// A colour of its own for each record: the hue from the id, soft saturation.
void colourOf(const std::string& id, double& r, double& g, double& b, double lightness) {
    const double hue = (hashOf(id) % 360) / 60.0, saturation = 0.45;
    const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2) - 1));
    const int sector = static_cast<int>(hue);
    double rgb[3] = {0, 0, 0};
    const int order[6][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {1, 2, 0}, {0, 2, 1}};
    rgb[order[sector][0]] = chroma;
    rgb[order[sector][1]] = x;
    const double m = lightness - chroma / 2;
    r = rgb[0] + m;
    g = rgb[1] + m;
    b = rgb[2] + m;
}

// The record's name across the middle, made smaller until it fits `share` of the width.
void drawLabel(cairo_t* cr, const std::string& label, int width, int height, double size, double share, double r = 1,
               double g = 1, double b = 1) {
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_text_extents_t extents;
    for (;; size -= 1) {
        cairo_set_font_size(cr, size);
        cairo_text_extents(cr, label.c_str(), &extents);
        if (extents.width <= width * share || size <= 6) break;
    }
    cairo_set_source_rgb(cr, r, g, b);
    cairo_move_to(cr, (width - extents.width) / 2 - extents.x_bearing, (height - extents.height) / 2 - extents.y_bearing);
    cairo_show_text(cr, label.c_str());
}

// Fills the picture with the record's colour, from `light` at the top left
// corner to `dark` at (x, y).
void paintGradient(cairo_t* cr, const std::string& record, double x, double y, double light, double dark) {
    double r, g, b;
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, x, y);
    colourOf(record, r, g, b, light);
    cairo_pattern_add_color_stop_rgb(gradient, 0, r, g, b);
    colourOf(record, r, g, b, dark);
    cairo_pattern_add_color_stop_rgb(gradient, 1, r, g, b);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
}

// A landscape in the course's colour for a course's cover: a sky, a sun and
// hills, laid out differently for each of its covers. Wide pictures are cut to
// a narrower frame on cards, so the sun keeps to the middle.
void drawCover(cairo_t* cr, const std::string& record, std::uint32_t variant, int width, int height) {
    double r, g, b;
    paintGradient(cr, record, 0, height, 0.68, 0.45);
    const double w = width, h = height;
    const double sunX = w * (0.38 + 0.24 * ((variant >> 4) % 100) / 100.0), sunY = h * (0.22 + 0.12 * ((variant >> 12) % 100) / 100.0);
    cairo_arc(cr, sunX, sunY, h * 0.1, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 0.97, 0.88, 0.85);
    cairo_fill(cr);
    // Two rows of hills, the nearer darker.
    for (int row = 0; row < 2; ++row) {
        const double base = h * (row == 0 ? 0.62 : 0.78);
        const double swing = h * (row == 0 ? 0.12 : 0.08);
        const double phase = ((variant >> (row * 8)) % 360) * M_PI / 180;
        cairo_move_to(cr, 0, h);
        cairo_line_to(cr, 0, base + swing * std::sin(phase));
        for (int i = 1; i <= 4; ++i) {
            const double x0 = w * (i - 1) / 4, x1 = w * i / 4;
            cairo_curve_to(cr, x0 + (x1 - x0) / 2, base + swing * std::sin(phase + i * 1.7 - 1.2), x0 + (x1 - x0) / 2,
                           base + swing * std::sin(phase + i * 1.7 - 0.4), x1, base + swing * std::sin(phase + i * 1.7));
        }
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        colourOf(record, r, g, b, row == 0 ? 0.36 : 0.24);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_fill(cr);
    }
}

// A figure holding a pose for a pose's preview: head, body, arms and legs
// at angles of its own, light on the pose's colour.
void drawFigure(cairo_t* cr, const std::string& record, int width, int height) {
    paintGradient(cr, record, width, height, 0.6, 0.38);
    const std::uint32_t hash = hashOf(record);
    auto angle = [&](int shift, double from, double to) { return (from + (to - from) * ((hash >> shift) % 64) / 63.0) * M_PI / 180; };
    const double size = std::min(width, height);
    const double cx = width / 2.0, hip = height * 0.6, neck = hip - size * 0.26;
    const double limb = size * 0.22;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
    cairo_set_line_width(cr, size * 0.05);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const double lean = angle(0, -25, 25);
    const double topX = cx + std::sin(lean) * (hip - neck), topY = hip - std::cos(lean) * (hip - neck);
    cairo_move_to(cr, cx, hip);
    cairo_line_to(cr, topX, topY);
    // Arms from the shoulders, legs from the hips; angles from straight down.
    for (int side : {-1, 1}) {
        const double arm = angle(side < 0 ? 6 : 12, 30, 170) * side;
        cairo_move_to(cr, topX, topY);
        cairo_line_to(cr, topX + std::sin(arm) * limb, topY + std::cos(arm) * limb);
        const double leg = angle(side < 0 ? 18 : 24, 5, 60) * side;
        cairo_move_to(cr, cx, hip);
        cairo_line_to(cr, cx + std::sin(leg) * limb * 1.2, hip + std::cos(leg) * limb * 1.2);
    }
    cairo_stroke(cr);
    cairo_arc(cr, topX + std::sin(lean) * size * 0.09, topY - std::cos(lean) * size * 0.09, size * 0.065, 0, 2 * M_PI);
    cairo_fill(cr);
}

cairo_surface_t* drawPicture(const MediaFile& file) {
    cairo_surface_t* surface = cairo_image_surface_create(
        file.kind == MediaFile::Kind::png ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, file.width, file.height);
    cairo_t* cr = cairo_create(surface);
    double r, g, b;
    if (file.kind == MediaFile::Kind::png) {
        // An icon: a disc on a clear ground, filled when selected.
        colourOf(file.id, r, g, b, file.selected ? 0.45 : 0.6);
        const double middle = file.width / 2.0;
        cairo_arc(cr, middle, file.height / 2.0, middle * 0.9, 0, 2 * M_PI);
        cairo_set_source_rgb(cr, r, g, b);
        if (file.selected) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, file.width / 16.0);
            cairo_stroke(cr);
        }
        std::string initials;
        for (std::size_t i = 0; i < file.label.size(); ++i)
            if (i == 0 || file.label[i - 1] == ' ') initials += file.label[i];
        // White on the filled disc, the disc's colour (darker) on the clear ground.
        if (file.selected) r = g = b = 1;
        else colourOf(file.id, r, g, b, 0.35);
        drawLabel(cr, initials.substr(0, 2), file.width, file.height, file.height * 0.4, 0.9, r, g, b);
    } else if (file.picture == MediaFile::Picture::cover) {
        // The screens print the record's name themselves: a photograph's
        // stand-in carries none, and a record's pictures share its colour.
        drawCover(cr, file.id, hashOf(file.id + "/" + std::to_string(file.number)), file.width, file.height);
    } else {
        drawFigure(cr, file.id, file.width, file.height);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

cairo_status_t appendChunk(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

struct JPEGFailure {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

// The surface's pixels (RGB24: 0x00RRGGBB words) as a JPEG file, or "" when
// the library fails.
std::string jpegOf(cairo_surface_t* surface) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    jpeg_compress_struct info;
    JPEGFailure failure;
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = [](j_common_ptr common) {
        std::longjmp(reinterpret_cast<JPEGFailure*>(common->err)->back, 1);
    };
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(failure.back)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return {};
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        const auto* words = reinterpret_cast<const std::uint32_t*>(pixels + static_cast<std::size_t>(info.next_scanline) * stride);
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<unsigned char>(words[x] >> 16);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<unsigned char>(words[x] >> 8);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<unsigned char>(words[x]);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string pictureOf(const MediaFile& file) {
    cairo_surface_t* surface = drawPicture(file);
    std::string bytes;
    if (file.kind == MediaFile::Kind::png) {
        if (cairo_surface_write_to_png_stream(surface, appendChunk, &bytes) != CAIRO_STATUS_SUCCESS) bytes.clear();
    } else {
        bytes = jpegOf(surface);
    }
    cairo_surface_destroy(surface);
    return bytes;
}

// A quiet tone of two seconds (16-bit mono PCM), its pitch from the record.
std::string soundOf(const MediaFile& file) {
    constexpr std::uint32_t rate = 11025, samples = rate * 2;
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "RIFF";
    put(36 + samples * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2); // PCM
    put(1, 2); // mono
    put(rate, 4);
    put(rate * 2, 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(samples * 2, 4);
    const double pitch = 220 + hashOf(file.id) % 220;
    for (std::uint32_t i = 0; i < samples; ++i) {
        const double value = 0.1 * std::sin(2 * M_PI * pitch * i / rate);
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767))), 2);
    }
    return bytes;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The name of segment `index` of the stream named after `stem`.
std::string segmentName(const std::string& stem, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "-%03d.ts", index);
    return stem + name;
}

// The bounds of the segments of a clip of `seconds`, in milliseconds, so
// that the playlist's entries add up exactly.
std::vector<std::pair<long long, long long>> segmentBounds(double seconds) {
    std::vector<std::pair<long long, long long>> bounds;
    const long long total = std::llround(seconds * 1000), step = std::llround(segmentSeconds * 1000);
    for (long long at = 0; at < total; at += step) bounds.emplace_back(at, std::min(at + step, total));
    return bounds;
}

// The folder where made media outlive the process: the build folder's movie
// cache unless ZAVE_MOVIE_CACHE names another.
std::filesystem::path keptFolder() {
    const char* configured = std::getenv("ZAVE_MOVIE_CACHE");
    return configured && *configured ? configured : ZAVE_MOVIE_CACHE_DIR;
}

// The bytes kept at `path` by an earlier `keptOnDisk`, or `make()`'s, which
// are then kept there ("" is never kept). They are written aside and renamed,
// so that a reader never sees half a file.
std::string keptOnDisk(const std::filesystem::path& path, const std::function<std::string()>& make) {
    if (std::ifstream in{path, std::ios::binary}) {
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!bytes.str().empty()) return std::move(bytes).str();
    }
    std::string bytes = make();
    if (bytes.empty()) return bytes;
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    const std::filesystem::path aside =
        path.string() + "." + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())) + ".part";
    bool written = false;
    {
        std::ofstream out(aside, std::ios::binary);
        written = static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())));
    }
    if (written) std::filesystem::rename(aside, path, error);
    std::filesystem::remove(aside, error);
    return bytes;
}

// A segment's bytes, drawn and encoded once and then kept in the kept
// folder; "" when the encoder fails.
std::string segmentOf(const MediaFile& file) {
    char key[160];
    std::snprintf(key, sizeof key, "%08x-%.3f-%.3f-%.3f-d%d.ts", hashOf(file.id + "\n" + file.label), file.from, file.to,
                  file.seconds, MovieMaker::drawingVersion);
    return keptOnDisk(keptFolder() / (file.id + "-" + key), [&] {
        auto bytes = MovieMaker::transportSegment({file.id, file.label, file.seconds}, file.from, file.to);
        return bytes ? std::move(*bytes) : std::string();
    });
}

// A complete media playlist of `seconds` in segments named after `stem`.
std::string mediaPlaylist(const std::string& stem, double seconds) {
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(static_cast<int>(segmentSeconds)) +
                       "\n#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-PLAYLIST-TYPE:VOD\n";
    int index = 0;
    for (const auto& [from, to] : segmentBounds(seconds))
        text += "#EXTINF:" + number(static_cast<double>(to - from) / 1000) + ",\n" + segmentName(stem, index++) + "\n";
    return text + "#EXT-X-ENDLIST\n";
}

// What a picture or sound is made from: files with the same key have the same bytes.
std::string keyOf(const MediaFile& file) {
    return std::to_string(static_cast<int>(file.kind)) + "\n" + file.id + "\n" + file.label + "\n" +
           (file.selected ? "1" : "0") + "\n" + std::to_string(file.width) + "x" + std::to_string(file.height) + "\n" +
           std::to_string(static_cast<int>(file.picture)) + "\n" + std::to_string(file.number);
}

bool isMadeOnce(MediaFile::Kind kind) {
    return kind == MediaFile::Kind::jpeg || kind == MediaFile::Kind::png || kind == MediaFile::Kind::wav;
}

// Raised whenever pictureOf or soundOf makes different bytes for a record,
// so that what an earlier drawing kept on disk is no longer served.
constexpr int pictureDrawingVersion = 1;

// A picture's or sound's bytes, made once and then kept in the kept folder,
// under the digest of what they are made from: a later run of the services
// serves them as a media host serves its stored files.
std::string madeFile(const MediaFile& file) {
    const std::string key = keyOf(file) + "\nv" + std::to_string(pictureDrawingVersion);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr) != 1) length = 0;
    static constexpr char hex[] = "0123456789abcdef";
    std::string name;
    for (unsigned int i = 0; i < length; ++i) name += {hex[digest[i] >> 4], hex[digest[i] & 15]};
    const auto make = [&] { return file.kind == MediaFile::Kind::wav ? soundOf(file) : pictureOf(file); };
    if (name.empty()) return make();
    return keptOnDisk(keptFolder() / "pictures" / name, make);
}

} // namespace

struct MediaCache::Entry {
    std::shared_future<std::shared_ptr<const std::string>> bytes;
    std::list<std::string>::iterator place; // in recent_ once made
    bool ready = false;
    std::size_t size = 0;
};

std::shared_ptr<const std::string> MediaCache::get(const std::string& key, const std::function<std::string()>& make) {
    std::promise<std::shared_ptr<const std::string>> promise;
    std::shared_ptr<Entry> entry;
    std::shared_future<std::shared_ptr<const std::string>> kept;
    {
        std::lock_guard lock(mutex_);
        if (auto found = entries_.find(key); found != entries_.end()) {
            if (found->second->ready) recent_.splice(recent_.begin(), recent_, found->second->place);
            kept = found->second->bytes;
        } else {
            entry = std::make_shared<Entry>();
            entry->bytes = promise.get_future().share();
            entries_[key] = entry;
            ++made_;
        }
    }
    // Kept, or being made by another request: its bytes once made.
    if (!entry) return kept.get();
    std::shared_ptr<const std::string> bytes;
    try {
        bytes = std::make_shared<const std::string>(make());
    } catch (...) {
        std::lock_guard lock(mutex_);
        entries_.erase(key);
        promise.set_exception(std::current_exception());
        throw;
    }
    std::lock_guard lock(mutex_);
    promise.set_value(bytes);
    if (bytes->empty()) {
        entries_.erase(key);
    } else {
        entry->ready = true;
        entry->size = bytes->size();
        entry->place = recent_.insert(recent_.begin(), key);
        kept_ += entry->size;
        evictBeyondLimit();
    }
    return bytes;
}

void MediaCache::evictBeyondLimit() {
    while (kept_ > limit_ && !recent_.empty()) {
        auto found = entries_.find(recent_.back());
        kept_ -= found->second->size;
        entries_.erase(found);
        recent_.pop_back();
    }
}

bool MediaCache::holds(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return entries_.contains(key);
}

std::size_t MediaCache::made() const {
    std::lock_guard lock(mutex_);
    return made_;
}

std::size_t MediaCache::keptBytes() const {
    std::lock_guard lock(mutex_);
    return kept_;
}

std::string Services::Impl::mediaBase(std::int64_t id) const {
    return servers[static_cast<int>(Service::content)]->baseURL() + "/media/" + std::to_string(id);
}

std::map<std::string, MediaFile> Services::Impl::mediaOf(const Deployment& deployment) const {
    std::map<std::string, MediaFile> files;
    const std::string origin = servers[static_cast<int>(Service::content)]->baseURL();
    const std::string base = mediaBase(deployment.id) + "/";
    const Json content = Json::parse(SampleContent::deploymentJSON(deployment.content), nullptr, false);
    if (content.is_discarded()) return files;
    // The path of one of this service's addresses, else "".
    auto pathOf = [&](const Json& value) -> std::string {
        if (!value.is_string()) return "";
        const std::string& url = value.get_ref<const std::string&>();
        return url.rfind(base, 0) == 0 ? url.substr(origin.size()) : "";
    };
    auto stream = [&](const Json& url, double seconds, const std::string& id, const std::string& label) {
        const std::string path = pathOf(url);
        if (path.empty() || path.size() < 5 || path.substr(path.size() - 5) != ".m3u8") return;
        // A master playlist with one variant beside it.
        const std::string stem = path.substr(path.rfind('/') + 1, path.size() - path.rfind('/') - 6) + "-" +
                                 std::to_string(videoHeight) + "p";
        const std::string variant = path.substr(0, path.rfind('/') + 1) + stem + ".m3u8";
        files[path] = MediaFile{MediaFile::Kind::playlist, "", "", false, 0, 0,
                                "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-STREAM-INF:BANDWIDTH=2000000,RESOLUTION=" +
                                    std::to_string(videoWidth) + "x" + std::to_string(videoHeight) + "\n" + stem + ".m3u8\n",
                                MediaFile::Picture::figure, 0};
        files[variant] = MediaFile{MediaFile::Kind::playlist, "", "", false, 0, 0, mediaPlaylist(stem, seconds),
                                   MediaFile::Picture::figure, 0};
        const std::string segmentFolder = path.substr(0, path.rfind('/') + 1);
        int index = 0;
        for (const auto& [from, to] : segmentBounds(seconds)) {
            MediaFile segment;
            segment.kind = MediaFile::Kind::segment;
            segment.id = id;
            segment.label = label;
            segment.from = static_cast<double>(from) / 1000;
            segment.to = static_cast<double>(to) / 1000;
            segment.seconds = seconds;
            files[segmentFolder + segmentName(stem, index++)] = segment;
        }
    };
    auto file = [&](const Json& url, MediaFile::Kind kind, const std::string& id, const std::string& label,
                       int width, int height, bool selected, MediaFile::Picture picture = MediaFile::Picture::figure,
                       int number = 0) {
        const std::string path = pathOf(url);
        if (!path.empty()) files[path] = MediaFile{kind, id, label, selected, width, height, "", picture, number};
    };
    auto name = [](const Json& record) { return record.value("name", std::string()); };
    // A sequence's movie is named after the poses it holds, as the class
    // details list them: the first, and how many follow.
    std::map<std::string, std::string> poseNames;
    for (const auto& pose : content.value("pose", Json::array())) poseNames[pose.value("_identifier", "")] = name(pose);
    auto sequenceLabel = [&](const Json& sequence) {
        std::vector<std::string> names;
        for (const auto& id : sequence.value("poses", Json::array()))
            if (auto found = poseNames.find(id.is_string() ? id.get<std::string>() : ""); found != poseNames.end())
                names.push_back(found->second);
        if (names.empty()) return sequence.value("_identifier", std::string());
        return names.size() == 1 ? names.front() : names.front() + " and " + std::to_string(names.size() - 1) + " more";
    };
    for (const auto& sequence : content.value("sequence", Json::array()))
        stream(sequence["playlist"], sequence.value("duration", 0.0), sequence.value("_identifier", ""),
               sequenceLabel(sequence));
    for (const auto& pose : content.value("pose", Json::array())) {
        stream(pose["playlist"], poseVideoSeconds, pose.value("_identifier", ""), name(pose));
        file(pose["small_preview"], MediaFile::Kind::jpeg, pose.value("_identifier", ""), name(pose), 240, 240, false);
    }
    for (const auto& focus : content.value("focus", Json::array())) {
        int number = 0;
        for (const auto& image : focus.value("images", Json::array()))
            file(image, MediaFile::Kind::jpeg, focus.value("_identifier", ""), name(focus), 480, 320, false,
                 MediaFile::Picture::cover, ++number);
    }
    for (const auto& sound : content.value("ambient_sound", Json::array())) {
        const std::string id = sound.value("_identifier", "");
        file(sound["image"], MediaFile::Kind::png, id, name(sound), 96, 96, false);
        file(sound["selected_image"], MediaFile::Kind::png, id, name(sound), 96, 96, true);
        file(sound["sound"], MediaFile::Kind::wav, id, name(sound), 0, 0, false);
    }
    return files;
}

void Services::Impl::routeMedia(const Deployment& deployment) {
    media[deployment.id] = mediaOf(deployment);
    mediaPrepared.erase(deployment.id);
    auto madeOnce = std::make_shared<std::vector<MediaFile>>();
    for (const auto& [path, file] : media[deployment.id])
        if (isMadeOnce(file.kind)) madeOnce->push_back(file);
    madeOnceMedia[deployment.id] = std::move(madeOnce);
    for (const auto& entry : media[deployment.id]) {
        const std::string& path = entry.first;
        if (!mediaRoutes.insert(path).second) continue;
        serve(Service::content, "GET", path, [this, path, id = deployment.id](const Request&) {
            MediaFile file;
            {
                std::lock_guard lock(mutex);
                auto found = media.find(id);
                if (found == media.end() || !found->second.contains(path)) return Response(404, "", "text/plain");
                file = found->second.at(path);
            }
            switch (file.kind) {
            case MediaFile::Kind::playlist: return Response(200, file.text, "application/vnd.apple.mpegurl");
            case MediaFile::Kind::jpeg:
            case MediaFile::Kind::png:
            case MediaFile::Kind::wav: {
                const char* type = file.kind == MediaFile::Kind::jpeg ? "image/jpeg"
                                   : file.kind == MediaFile::Kind::png ? "image/png"
                                                                       : "audio/wav";
                return Response(200, *keptMedia->get(keyOf(file), [&] { return madeFile(file); }), type);
            }
            case MediaFile::Kind::segment: {
                std::string bytes = segmentOf(file);
                if (bytes.empty()) return Response(500, "The segment could not be encoded", "text/plain");
                return Response(200, std::move(bytes), "video/mp2t");
            }
            }
            return Response(404, "", "text/plain");
        });
    }
}

namespace {

// Runs `work` in the background as part of `group`, at the lowest priority:
// the app starting beside this process comes first.
void inBackground(const Dispatch::DispatchGroup& group, std::function<void()> work) {
    Dispatch::DispatchQueue::global(Dispatch::DispatchQoS::utility).async(group, [work = std::move(work)] {
        struct Lowered {
            id_t thread = static_cast<id_t>(::syscall(SYS_gettid));
            int before = ::getpriority(PRIO_PROCESS, thread);
            Lowered() { (void)::setpriority(PRIO_PROCESS, thread, 19); }
            ~Lowered() { (void)::setpriority(PRIO_PROCESS, thread, before); }
        } lowered;
        work();
    });
}

} // namespace

void Services::Impl::prepareContent() {
    std::int64_t id = 0;
    std::vector<std::string> languages;
    {
        std::lock_guard lock(mutex);
        preparingMedia = options.serveMedia;
        id = published;
        if (auto found = deployments.find(id); found != deployments.end()) languages = found->second.languages;
    }
    for (const auto& language : languages) documentText(id, language);
}

void Services::Impl::prepareMedia(std::int64_t id) {
    // The list is handed over as it is: the document's answer waits for this.
    std::shared_ptr<const std::vector<MediaFile>> files;
    {
        std::lock_guard lock(mutex);
        if (!preparingMedia || stopPreparing || !mediaPrepared.insert(id).second) return;
        if (auto found = madeOnceMedia.find(id); found != madeOnceMedia.end()) files = found->second;
    }
    if (!files) return;
    inBackground(preparing, [this, files = std::move(files)] {
        for (const auto& file : *files) {
            if (stopPreparing || keptMedia->keptBytes() >= keptMedia->limit()) return;
            const std::string key = keyOf(file);
            if (!keptMedia->holds(key)) keptMedia->get(key, [&] { return madeFile(file); });
        }
    });
}

} // namespace LocalServices
