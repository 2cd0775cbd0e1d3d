#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include "Platform/UIKit/Drawing/CAGradientLayer.hpp"
#include "Platform/PhoneEmulator/Internals/BoxBlur.hpp"
#include "Platform/UIKit/Drawing/CairoPath.hpp"
#include "Platform/UIKit/Drawing/LargePages.hpp"
#include "Platform/UIKit/Drawing/ImageCodec.hpp"
#include "Platform/UIKit/Text/TextLayout.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

namespace UIKit::UIViewRenderer {

namespace {

void setColor(cairo_t* cr, const UIColor& color, double alpha = 1) {
    auto c = color.extendedSRGB();
    auto clamp = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); };
    cairo_set_source_rgba(cr, clamp(c.red), clamp(c.green), clamp(c.blue), clamp(c.alpha) * alpha);
}

void roundedRect(cairo_t* cr, CGRect r, CGFloat radius) {
    radius = std::max<CGFloat>(0, std::min({radius, r.width() / 2, r.height() / 2}));
    if (radius <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A layer's border, drawn over its content inside `bounds`.
void strokeBorder(cairo_t* cr, const CALayer& layer, CGRect bounds) {
    if (layer.borderWidth <= 0) return;
    roundedRect(cr, bounds.insetBy(layer.borderWidth / 2, layer.borderWidth / 2), layer.cornerRadius);
    setColor(cr, layer.borderColor);
    cairo_set_line_width(cr, layer.borderWidth);
    cairo_stroke(cr);
}

cairo_surface_t* surfaceOf(const CGImage& image) {
    // The bitmap's words are cairo's ARGB32 layout; cairo only reads them here.
    auto* data = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(image.premultipliedARGB().data()));
    return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, image.width(), image.height(),
                                               image.width() * 4);
}

// Drawings kept as pixels: scaling a large bitmap with a good filter, or
// laying a soft shadow from a dozen faint fills, costs many times more than
// placing pixels already drawn, and a screen drawn again mostly shows these
// at the sizes and pixel offsets it showed them at before (a header, the
// cards of a list moved by whole pixels, the same shadow under every card).
// An entry is one drawing on the device's pixel grid, with room around it
// for what spills past its edges, at one scale and one offset within a
// pixel; it is painted at a whole-pixel offset through the same clips, so
// the screen gets the pixels of drawing it there itself (to cairo's own
// rounding, a step of a channel or so). Entries go when what they were
// drawn from is gone, or when newer ones need the room, but not for a
// drawing of the last two pictures (see keep()).
class KeptDrawings {
public:
    // What a drawing is apart from where: `address` and `owner` the bitmap
    // it shows (the address is that bitmap's only while it lives), `numbers`
    // everything else it depends on.
    struct Key {
        const void* address = nullptr;
        std::weak_ptr<const void> owner;
        std::vector<double> numbers;
    };

    // Paints the drawing `key` names, `extent` units of `cr`'s user space
    // from its origin, spilling at most `spill` units around, from an entry
    // (which `draw` makes first into a context of the same user space when
    // there is none); false when this drawing is not one kept (turned,
    // flipped or too large): the caller draws it itself.
    bool paint(cairo_t* cr, Key key, CGSize extent, double spill, const std::function<void(cairo_t*)>& draw) {
        cairo_surface_t* target = cairo_get_group_target(cr);
        if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return false;
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
        if (!std::isfinite(m.x0) || !std::isfinite(m.y0) || std::abs(m.x0) > 1e6 || std::abs(m.y0) > 1e6) return false;
        const double fx = m.x0 - std::floor(m.x0), fy = m.y0 - std::floor(m.y0);
        const int pad = 2 + static_cast<int>(std::ceil(spill * std::max(m.xx, m.yy)));
        const double width = std::ceil(fx + m.xx * extent.width) + 2 * pad;
        const double height = std::ceil(fy + m.yy * extent.height) + 2 * pad;
        if (!(width * height <= kLargestEntry)) return false;
        // Where the entry would land, on the surface's pixels: a drawing that
        // falls wholly outside the clip shows nothing, and is neither made nor
        // kept (a long screen draws all its views, most of them out of sight,
        // and their entries would push out those of the views in sight).
        const double left = std::floor(m.x0) - pad, top = std::floor(m.y0) - pad;
        double clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_clip_extents(cr, &clipLeft, &clipTop, &clipRight, &clipBottom);
        cairo_restore(cr);
        if (left >= clipRight || top >= clipBottom || left + width <= clipLeft || top + height <= clipTop) return true;
        key.numbers.insert(key.numbers.end(), {m.xx, m.yy, fx, fy});
        std::lock_guard lock(mutex_);
        Entry* entry = find(key);
        // A drawing that finds no room is drawn into an entry all the same
        // (its pixels are those of a kept one) and dropped once painted.
        std::optional<Entry> passing;
        if (!entry) {
            cairo_matrix_t placed = m;
            placed.x0 = fx + pad, placed.y0 = fy + pad;
            passing = make(std::move(key), placed, static_cast<int>(width), static_cast<int>(height), draw);
            if (!passing) return false;
            entry = keep(*passing);
            if (entry) passing.reset();
            else entry = &*passing;
        }
        entry->used = ++clock_;
        entry->picture = picture_;
        cairo_save(cr);
        cairo_identity_matrix(cr);
        cairo_set_source_surface(cr, entry->surface.get(), std::floor(m.x0) - pad, std::floor(m.y0) - pad);
        cairo_paint(cr);
        cairo_restore(cr);
        return true;
    }

    // Marks the start of drawing a new picture (`screen`: a whole screen).
    void beginPicture(bool screen = false) {
        std::lock_guard lock(mutex_);
        ++picture_;
        if (screen) screenPicture_ = picture_;
    }

    // Drops the entries the last screen drawn did not show (nor any
    // picture drawn since).
    void dropUnshown() {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [this](const Entry& e) { return e.picture < screenPicture_; });
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(
            std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !gone(e.key); }));
    }

    std::size_t bytes() {
        std::lock_guard lock(mutex_);
        std::size_t held = 0;
        for (const auto& e : entries_)
            if (!gone(e.key)) held += e.bytes;
        return held;
    }

private:
    // Bytes of all entries together: those of the last two pictures may
    // take up to kCeiling (a screen over another, each with large images and
    // shadows, shows more than kRoom), all others together no more than
    // kRoom. Pixels of one entry at most (a screen's worth).
    static constexpr std::size_t kRoom = 16u << 20;
    static constexpr std::size_t kCeiling = 48u << 20;
    static constexpr double kLargestEntry = 1.5e6;

    struct SurfaceDestroy {
        void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    };
    struct Entry {
        Key key;
        std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface;
        std::size_t bytes = 0;
        std::uint64_t used = 0;
        // The picture it was last drawn in.
        std::uint64_t picture = 0;
    };

    static bool gone(const Key& key) { return key.address && key.owner.expired(); }

    Entry* find(const Key& key) {
        for (auto& entry : entries_)
            if (entry.key.address == key.address && entry.key.numbers == key.numbers && !gone(entry.key)) return &entry;
        return nullptr;
    }

    std::optional<Entry> make(Key key, const cairo_matrix_t& placed, int width, int height,
                              const std::function<void(cairo_t*)>& draw) {
        std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
        cairo_t* c = cairo_create(surface.get());
        cairo_set_matrix(c, &placed);
        draw(c);
        cairo_destroy(c);
        cairo_surface_flush(surface.get());
        const std::size_t bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
        return Entry{std::move(key), std::move(surface), bytes, 0, 0};
    }

    // Keeps `made` (and gives the kept entry) when there is room for it once
    // what was drawn from what is gone and the least recently used entries
    // go, but never those drawn in this picture or the one before: when a
    // screen shows more than the room holds, dropping those would drop every
    // entry before its next use (each picture draws them in the same order),
    // so that none would ever be drawn again from pixels. Those go over
    // kRoom up to kCeiling; past that, all but the overflow are kept.
    Entry* keep(Entry& made) {
        std::erase_if(entries_, [](const Entry& e) { return gone(e.key); });
        std::size_t held = 0;
        for (const auto& e : entries_) held += e.bytes;
        while (held + made.bytes > kRoom) {
            auto oldest = entries_.end();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->picture + 1 < picture_ && (oldest == entries_.end() || it->used < oldest->used)) oldest = it;
            if (oldest == entries_.end()) {
                if (held + made.bytes > kCeiling) return nullptr;
                break;
            }
            held -= oldest->bytes;
            entries_.erase(oldest);
        }
        entries_.push_back(std::move(made));
        return &entries_.back();
    }

    std::mutex mutex_;
    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    // Pictures begun (each screen or view drawn), and the last screen's.
    std::uint64_t picture_ = 0;
    std::uint64_t screenPicture_ = 0;
};

KeptDrawings& keptDrawings() {
    static auto* kept = new KeptDrawings;
    return *kept;
}

// A view that shows text without drawing it itself: one centred line block.
void drawPlainText(cairo_t* cr, const UIView& view, CGRect bounds) {
    NSAttributedString text(view.displayedText());
    TextLayoutOptions options;
    options.alignment = NSTextAlignment::center;
    options.numberOfLines = 0;
    auto m = TextLayout::measure(text, options, bounds.width());
    TextLayout::draw(cr, text, options,
                     CGRect(bounds.minX(), bounds.midY() - m.size.height / 2, bounds.width(), m.size.height));
}

void drawImage(cairo_t* cr, const UIImageView& view) {
    auto image = view.image();
    if (!image || !image->cgImage()) return;
    const CGImage& bitmap = *image->cgImage();
    CGSize natural = image->size();
    if (natural.width <= 0 || natural.height <= 0) return;
    CGRect b = view.bounds();
    CGRect dest = b;
    switch (view.contentMode()) {
    case UIViewContentMode::scaleToFill: break;
    case UIViewContentMode::scaleAspectFit:
    case UIViewContentMode::scaleAspectFill: {
        double sx = b.width() / natural.width, sy = b.height() / natural.height;
        double s = view.contentMode() == UIViewContentMode::scaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        dest = CGRect(b.midX() - natural.width * s / 2, b.midY() - natural.height * s / 2, natural.width * s,
                      natural.height * s);
        break;
    }
    case UIViewContentMode::center:
        dest = CGRect(b.midX() - natural.width / 2, b.midY() - natural.height / 2, natural.width, natural.height);
        break;
    }
    // An empty destination draws nothing; scaling to it would leave the
    // context in an error state that drops everything drawn after.
    if (dest.width() <= 0 || dest.height() <= 0) return;
    cairo_surface_t* source = surfaceOf(bitmap);
    cairo_save(cr);
    cairo_translate(cr, dest.minX(), dest.minY());
    cairo_scale(cr, dest.width() / bitmap.width(), dest.height() / bitmap.height());
    if (image->renderingMode() == UIImage::RenderingMode::alwaysTemplate) {
        // A template image is a shape: its coverage filled with the tint colour.
        setColor(cr, view.tintColor());
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(source);
        cairo_pattern_set_filter(mask, CAIRO_FILTER_GOOD);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
    } else {
        auto paintScaled = [source](cairo_t* c) {
            cairo_set_source_surface(c, source, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_GOOD);
            cairo_paint(c);
        };
        // An image drawn at its own pixels needs no filtering worth keeping.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const bool scaled = m.xx != 1 || m.yy != 1;
        // The filter reaches past the bitmap's edges by about one of its pixels.
        if (!scaled || !keptDrawings().paint(cr, {image->cgImage().get(), image->cgImage(), {}},
                                             CGSize(bitmap.width(), bitmap.height()), 2, paintScaled))
            paintScaled(cr);
    }
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

void drawShadow(cairo_t* cr, const CALayer& layer, CGRect bounds) {
    if (layer.shadowOpacity <= 0 || !layer.shadowColor) return;
    CGRect shape = layer.shadowPath.value_or(bounds);
    shape = shape.offsetBy(layer.shadowOffset.width, layer.shadowOffset.height);
    // A soft edge from a few widening, fainter copies of the shape, drawn
    // from the shape's corner.
    const int steps = std::max(1, static_cast<int>(std::ceil(layer.shadowRadius)));
    const double share = layer.shadowOpacity / steps;
    const CGRect own(0, 0, shape.width(), shape.height());
    const UIColor colour = *layer.shadowColor;
    const CGFloat cornerRadius = layer.cornerRadius;
    auto fills = [&](cairo_t* c) {
        for (int i = steps; i >= 1; --i) {
            CGRect grown = own.insetBy(-i + steps / 2.0, -i + steps / 2.0);
            if (grown.isNull()) continue;
            roundedRect(c, grown, cornerRadius + i);
            setColor(c, colour, share);
            cairo_fill(c);
        }
    };
    if (!std::isfinite(shape.minX()) || !std::isfinite(shape.minY()) || shape.isNull()) return;
    cairo_save(cr);
    cairo_translate(cr, shape.minX(), shape.minY());
    const auto c = colour.extendedSRGB();
    KeptDrawings::Key key{nullptr, {}, {shape.width(), shape.height(), double(steps), share, cornerRadius, c.red,
                                         c.green, c.blue, c.alpha}};
    if (!keptDrawings().paint(cr, std::move(key), shape.size, steps / 2.0 + 1, fills)) fills(cr);
    cairo_restore(cr);
}

void drawLayer(cairo_t* cr, const CALayer& layer);

void drawSublayers(cairo_t* cr, const CALayer& layer) {
    for (auto& sub : layer.sublayers()) drawLayer(cr, *sub);
}

void clipToMask(cairo_t* cr, const CALayer& mask) {
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&mask); shape && shape->path) {
        cairo_save(cr);
        cairo_translate(cr, mask.frame.minX(), mask.frame.minY());
        Internals::appendPath(cr, *shape->path);
        cairo_restore(cr);
        cairo_set_fill_rule(cr, shape->path->usesEvenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_clip(cr);
    } else {
        roundedRect(cr, mask.frame, mask.cornerRadius);
        cairo_clip(cr);
    }
}

// What lies under a layer's content: its shadow, then its background within
// its mask.
void drawBackground(cairo_t* cr, const CALayer& layer, CGRect bounds) {
    drawShadow(cr, layer, bounds);
    if (layer.mask) clipToMask(cr, *layer.mask);
    if (layer.backgroundColor) {
        roundedRect(cr, bounds, layer.cornerRadius);
        setColor(cr, *layer.backgroundColor);
        cairo_fill(cr);
    }
}

// The layer's picture (a player's frame) over its background.
void drawPicture(cairo_t* cr, const CALayer& layer, CGRect bounds) {
    const auto picture = layer.picture();
    if (!picture || !picture->pixels || picture->width <= 0 || picture->height <= 0 || picture->rect.width() <= 0 ||
        picture->rect.height() <= 0 ||
        picture->pixels->size() < static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height))
        return;
    // Cairo only reads the pixels here.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(picture->pixels->data()));
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, picture->width, picture->height, picture->width * 4);
    cairo_save(cr);
    roundedRect(cr, bounds, layer.cornerRadius);
    cairo_clip(cr);
    cairo_translate(cr, picture->rect.minX(), picture->rect.minY());
    cairo_scale(cr, picture->rect.width() / picture->width, picture->rect.height() / picture->height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, picture->width, picture->height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

// A layer that is not a view's own: its frame is in its superlayer's coordinates.
void drawLayer(cairo_t* cr, const CALayer& layer) {
    if (layer.isHidden || layer.opacity <= 0) return;
    CGRect bounds(0, 0, layer.frame.width(), layer.frame.height());
    cairo_save(cr);
    cairo_translate(cr, layer.frame.minX(), layer.frame.minY());
    if (layer.opacity < 1) cairo_push_group(cr);
    drawBackground(cr, layer, bounds);
    drawPicture(cr, layer, bounds);
    if (auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer); gradient && !gradient->colors.empty()) {
        cairo_pattern_t* pattern =
            cairo_pattern_create_linear(gradient->startPoint.x * bounds.width(), gradient->startPoint.y * bounds.height(),
                                        gradient->endPoint.x * bounds.width(), gradient->endPoint.y * bounds.height());
        std::size_t n = gradient->colors.size();
        for (std::size_t i = 0; i < n; ++i) {
            double at = gradient->locations && i < gradient->locations->size() ? (*gradient->locations)[i]
                                                                              : (n == 1 ? 0.0 : double(i) / double(n - 1));
            auto c = gradient->colors[i].extendedSRGB();
            cairo_pattern_add_color_stop_rgba(pattern, at, std::clamp(c.red, 0.0, 1.0), std::clamp(c.green, 0.0, 1.0),
                                              std::clamp(c.blue, 0.0, 1.0), std::clamp(c.alpha, 0.0, 1.0));
        }
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        roundedRect(cr, bounds, layer.cornerRadius);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    }
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&layer); shape && shape->path) {
        Internals::appendPath(cr, *shape->path);
        if (shape->fillColor) {
            setColor(cr, *shape->fillColor);
            cairo_set_fill_rule(cr, shape->path->usesEvenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
            cairo_fill_preserve(cr);
        }
        if (shape->strokeColor && shape->lineWidth > 0) {
            setColor(cr, *shape->strokeColor);
            cairo_set_line_width(cr, shape->lineWidth);
            cairo_set_line_cap(cr, shape->path->lineCapStyle == UIBezierPath::LineCap::round    ? CAIRO_LINE_CAP_ROUND
                                   : shape->path->lineCapStyle == UIBezierPath::LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                                               : CAIRO_LINE_CAP_BUTT);
            cairo_stroke_preserve(cr);
        }
        cairo_new_path(cr);
    }
    // The layer's own clip ends before its border; the clips of the layers
    // and views around it (and its mask) stay.
    cairo_save(cr);
    if (layer.masksToBounds) {
        roundedRect(cr, bounds, layer.cornerRadius);
        cairo_clip(cr);
    }
    drawSublayers(cr, layer);
    cairo_restore(cr);
    strokeBorder(cr, layer, bounds);
    if (layer.opacity < 1) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, layer.opacity);
    }
    cairo_restore(cr);
}

// Room for `count` words in `words`: fresh memory advised for large pages
// where it has less (its old words are dropped, not copied).
void makeRoom(std::vector<std::uint32_t>& words, std::size_t count) {
    if (words.capacity() >= count) return;
    words = std::vector<std::uint32_t>();
    words.reserve(count);
    Internals::adviseLargePages(words.data(), count * sizeof(std::uint32_t));
}

// Blurs kept from one picture to the next: the blur of a backdrop depends
// on nothing but its pixels and the radius, and a screen drawn again mostly
// has the same pixels under its blurred views (cards over a list that has not
// moved, a sheet over a screen that stands still). Each blur keeps a copy of
// the pixels it was made from; a blur of the same size and radius at the
// same place whose pixels compare equal, byte for byte, is the kept one.
// The memory is kept from one blur to the next as well: a screen's worth of
// fresh pages costs more to fault in than blurring them. Blurs are kept
// while a screen that shows them is up or moving: once a screen is drawn
// without blurring at a new place (it stands still, or scrolls under blurs
// that stay put), those it did not show go.
class KeptBlurs {
public:
    // The blur of the `w` x `h` pixels at (`x0`, `y0`) of `data` (rows
    // `stride` bytes apart), as rows of `w` words padded to cairo's stride;
    // valid until the next call.
    std::uint32_t* blurred(const unsigned char* data, int stride, int x0, int y0, int w, int h, int radius) {
        const int copyStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
        const auto rowBytes = static_cast<std::size_t>(w) * 4;
        auto row = [&](int y) {
            return data + static_cast<std::size_t>(y0 + y) * stride + static_cast<std::size_t>(x0) * 4;
        };
        auto samePlace = [&](const Entry& e) {
            return e.x0 == x0 && e.y0 == y0 && e.w == w && e.h == h && e.radius == radius;
        };
        auto samePixels = [&](const Entry& e) {
            for (int y = 0; y < h; ++y)
                if (std::memcmp(e.source.data() + static_cast<std::size_t>(y) * w, row(y), rowBytes) != 0) return false;
            return true;
        };
        ++clock_;
        // At most one entry per place: a blur whose pixels changed takes the
        // place of the one before, in memory already in use.
        auto placed = std::find_if(entries_.begin(), entries_.end(), samePlace);
        if (placed != entries_.end() && samePixels(*placed)) {
            placed->used = clock_;
            placed->screen = screen_;
            return placed->blurred.data();
        }
        const auto sourceWords = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        const auto blurredWords = static_cast<std::size_t>(copyStride / 4) * static_cast<std::size_t>(h);
        if (placed == entries_.end()) newPlace_ = true;
        Entry& e = placed != entries_.end() ? *placed : slotFor(sourceWords + blurredWords);
        e.x0 = x0, e.y0 = y0, e.w = w, e.h = h, e.radius = radius, e.used = clock_, e.screen = screen_;
        grow(e.source, sourceWords);
        grow(e.blurred, blurredWords);
        auto* blurredBytes = reinterpret_cast<unsigned char*>(e.blurred.data());
        for (int y = 0; y < h; ++y) {
            std::memcpy(e.source.data() + static_cast<std::size_t>(y) * w, row(y), rowBytes);
            std::memcpy(blurredBytes + static_cast<std::size_t>(y) * copyStride, row(y), rowBytes);
        }
        Internals::boxBlur(e.blurred.data(), w, h, copyStride / 4, radius);
        return e.blurred.data();
    }

    // A screen has been drawn: when it blurred nowhere new, the blurs it
    // did not show go (those of screens gone, or of an animation's steps).
    void screenDrawn() {
        if (!newPlace_) dropShownBefore(screen_);
        newPlace_ = false;
        ++screen_;
    }

    // Drops the blurs the last screen drawn did not show.
    void dropUnshown() { dropShownBefore(screen_ - 1); }

    std::size_t bytes() const { return heldWords() * sizeof(std::uint32_t); }

private:
    // Words of all entries together: a screen's worth of blur is about
    // 2.7 M words (a copy and the blur), a card's blur over a screen about
    // 1.2 M more.
    static constexpr std::size_t kRoomWords = std::size_t{6} << 20;

    struct Entry {
        int x0 = 0, y0 = 0, w = 0, h = 0, radius = 0;
        std::uint64_t used = 0;
        // The screen it was last shown in.
        std::uint64_t screen = 0;
        std::vector<std::uint32_t> source, blurred;
        std::size_t words() const { return source.capacity() + blurred.capacity(); }
    };

    std::size_t heldWords() const {
        std::size_t held = 0;
        for (const auto& e : entries_) held += e.words();
        return held;
    }

    void dropShownBefore(std::uint64_t screen) {
        std::erase_if(entries_, [screen](const Entry& e) { return e.screen < screen; });
    }

    static void grow(std::vector<std::uint32_t>& words, std::size_t count) {
        makeRoom(words, count);
        words.resize(count);
    }

    // An entry to overwrite with a blur of `words` words in all: a new one
    // while the room holds it, else the least recently used, its memory
    // reused, once as many others go, least recently used first, as the room
    // needs.
    Entry& slotFor(std::size_t words) {
        std::size_t held = heldWords();
        if (held + words <= kRoomWords) return entries_.emplace_back();
        for (;;) {
            auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                           [](const Entry& a, const Entry& b) { return a.used < b.used; });
            const std::size_t others = held - oldest->words();
            if (entries_.size() == 1 || others + std::max(words, oldest->words()) <= kRoomWords) return *oldest;
            held = others;
            entries_.erase(oldest);
        }
    }

    std::vector<Entry> entries_;
    std::uint64_t clock_ = 0;
    // Screens drawn, and whether the one being drawn blurred at a new place.
    std::uint64_t screen_ = 1;
    bool newPlace_ = false;
};

KeptBlurs& keptBlurs() {
    static thread_local KeptBlurs kept;
    return kept;
}

// Blurs what has been drawn under `rect` (in the present user space) on the
// surface being drawn: three box passes each way, an approximate Gaussian.
// The blurred pixels go back only inside the clips in force and inside
// `rect` with corners of `cornerRadius`: a rounded blur in a rounded card
// leaves what lies outside the rounding as it was.
void blurBackdrop(cairo_t* cr, CGRect rect, CGFloat radiusPoints, CGFloat cornerRadius) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE) return;
    double xs[4] = {rect.minX(), rect.maxX(), rect.minX(), rect.maxX()};
    double ys[4] = {rect.minY(), rect.minY(), rect.maxY(), rect.maxY()};
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        left = std::min(left, xs[i]), right = std::max(right, xs[i]);
        top = std::min(top, ys[i]), bottom = std::max(bottom, ys[i]);
    }
    double dx = 0, dy = 0, unit = radiusPoints, zero = 0;
    cairo_surface_get_device_offset(target, &dx, &dy);
    cairo_user_to_device_distance(cr, &unit, &zero);
    int width = cairo_image_surface_get_width(target), height = cairo_image_surface_get_height(target);
    int x0 = std::clamp(static_cast<int>(std::floor(left + dx)), 0, width);
    int x1 = std::clamp(static_cast<int>(std::ceil(right + dx)), 0, width);
    int y0 = std::clamp(static_cast<int>(std::floor(top + dy)), 0, height);
    int y1 = std::clamp(static_cast<int>(std::ceil(bottom + dy)), 0, height);
    int radius = std::max(1, static_cast<int>(std::lround(std::abs(unit) / 3)));
    if (x1 - x0 < 2 || y1 - y0 < 2) return;
    cairo_surface_flush(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    const int stride = cairo_image_surface_get_stride(target);
    const int w = x1 - x0, h = y1 - y0;
    const int copyStride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    auto* copyData = reinterpret_cast<unsigned char*>(keptBlurs().blurred(data, stride, x0, y0, w, h, radius));
    cairo_surface_t* copy = cairo_image_surface_create_for_data(copyData, CAIRO_FORMAT_ARGB32, w, h, copyStride);
    if (cairo_surface_status(copy) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(copy);
        return;
    }
    // Back through the clips, in the shape of the view.
    cairo_save(cr);
    roundedRect(cr, rect, cornerRadius);
    cairo_clip(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, copy, x0 - dx, y0 - dy);
    cairo_rectangle(cr, x0 - dx, y0 - dy, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(copy);
}

// The views from a window down to the last view, in drawing order, that
// fills the whole screen with opaque pixels of its own background:
// everything drawn before it is drawn over (a screen presented over others,
// a player over the pages it came from), and is neither drawn nor digested.
using CoverPath = std::vector<const UIView*>;

// Where drawView puts the origin of `view`'s bounds coordinates, given
// where it put its superview's (transforms left out: a turned, scaled or
// moved view is never on a cover's path).
CGPoint boundsOriginOf(const UIView& view, CGPoint superOrigin) {
    const CGRect b = view.bounds();
    const CGPoint anchor = view.layer().anchorPoint;
    return {superOrigin.x + view.center().x - (b.minX() + anchor.x * b.width()),
            superOrigin.y + view.center().y - (b.minY() + anchor.y * b.height())};
}

// Whether `view`'s bounds, at `origin`, hold the screen's pixels of
// `screen` points (each pixel whole, so that a fill leaves nothing of
// what lay under it).
bool holdsScreen(const UIView& view, CGPoint origin, CGSize screen, CGFloat scale) {
    const CGRect b = view.bounds();
    const double slack = 1e-6;
    return (origin.x + b.minX()) * scale <= slack && (origin.y + b.minY()) * scale <= slack &&
           (origin.x + b.maxX()) * scale >= screen.width * scale - slack &&
           (origin.y + b.maxY()) * scale >= screen.height * scale - slack;
}

// Searches `view` and what lies on it from the top down; true (with `path`
// ending at the cover) when a cover is found. Only views drawn as they are
// (whole alpha, no transform, no mask, no clip short of the screen) lead
// to one.
bool findCover(const UIView& view, CGPoint superOrigin, CGSize screen, CGFloat scale, CoverPath& path) {
    const CALayer& layer = view.layer();
    if (view.isHidden() || view.alpha() < 1 || !view.transform().isIdentity() || layer.mask) return false;
    const CGPoint origin = boundsOriginOf(view, superOrigin);
    const bool holds = holdsScreen(view, origin, screen, scale);
    if (layer.masksToBounds && !(holds && layer.cornerRadius <= 0)) return false;
    path.push_back(&view);
    const auto& subviews = view.subviews();
    for (auto sub = subviews.rbegin(); sub != subviews.rend(); ++sub)
        if (findCover(**sub, origin, screen, scale, path)) return true;
    const bool opaque = layer.backgroundColor && layer.backgroundColor->extendedSRGB().alpha >= 1;
    const auto* effect = dynamic_cast<const UIVisualEffectView*>(&view);
    if (holds && opaque && layer.cornerRadius <= 0 && !(effect && effect->effect())) return true;
    path.pop_back();
    return false;
}

// A screen of `size` points in whole pixels at `scale`.
std::pair<int, int> pixelSize(CGSize size, CGFloat scale) {
    return {std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-9))),
            std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-9)))};
}

// The cover of a screen of `size` points drawn at `scale` showing `windows`
// (empty: none), and the index of the window it lies in.
std::pair<CoverPath, std::size_t> coverOf(const std::vector<UIView*>& windows, CGSize size, CGFloat scale) {
    const auto [width, height] = pixelSize(size, scale);
    const CGSize screen(width / scale, height / scale);
    CoverPath path;
    for (std::size_t i = windows.size(); i-- > 0;)
        if (windows[i] && findCover(*windows[i], {0, 0}, screen, scale, path)) return {std::move(path), i};
    return {};
}

void drawView(cairo_t* cr, const UIView& view);

// Draws `view`, which is path[depth], leaving out what path's cover hides:
// the views before the path's next, and the view's own content (all drawn
// before its subviews). Its clip and border stay for the views after.
void drawOverCover(cairo_t* cr, const UIView& view, const CoverPath& path, std::size_t depth) {
    if (depth + 1 == path.size()) return drawView(cr, view);
    const CALayer& layer = view.layer();
    const CGRect bounds = view.bounds();
    const CGPoint origin = boundsOriginOf(view, {0, 0});
    cairo_save(cr);
    cairo_translate(cr, origin.x, origin.y);
    cairo_save(cr);
    if (layer.masksToBounds) {
        roundedRect(cr, bounds, layer.cornerRadius);
        cairo_clip(cr);
    }
    bool passed = false;
    for (auto& sub : view.subviews()) {
        if (passed) drawView(cr, *sub);
        else if (sub.get() == path[depth + 1]) drawOverCover(cr, *sub, path, depth + 1), passed = true;
    }
    cairo_restore(cr);
    strokeBorder(cr, layer, bounds);
    cairo_restore(cr);
}

void drawView(cairo_t* cr, const UIView& view) {
    const CALayer& layer = view.layer();
    if (view.isHidden() || view.alpha() <= 0) return;
    CGRect bounds = view.bounds();
    cairo_save(cr);
    // Into the view's bounds coordinates: centre, transform, anchor.
    cairo_translate(cr, view.center().x, view.center().y);
    const CGAffineTransform& t = view.transform();
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -(bounds.minX() + layer.anchorPoint.x * bounds.width()),
                    -(bounds.minY() + layer.anchorPoint.y * bounds.height()));
    bool faded = view.alpha() < 1;
    if (auto* effect = dynamic_cast<const UIVisualEffectView*>(&view); effect && effect->effect()) {
        // The backdrop is what the surface holds now; a faded view blurs it
        // before its own group starts, and the tint fades with the view.
        blurBackdrop(cr, bounds, UIVisualEffectView::blurRadius, layer.cornerRadius);
    }
    if (faded) cairo_push_group(cr);
    drawBackground(cr, layer, bounds);
    drawPicture(cr, layer, bounds);
    if (auto* effect = dynamic_cast<const UIVisualEffectView*>(&view); effect && effect->effect()) {
        roundedRect(cr, bounds, layer.cornerRadius);
        setColor(cr, UIVisualEffectView::tint(effect->effect()->style));
        cairo_fill(cr);
    }
    // The view's own clip ends before its border; the clips of the views
    // around it (and its mask) stay.
    cairo_save(cr);
    if (layer.masksToBounds) {
        roundedRect(cr, bounds, layer.cornerRadius);
        cairo_clip(cr);
    }
    if (auto* imageView = dynamic_cast<const UIImageView*>(&view)) drawImage(cr, *imageView);
    if (auto* label = dynamic_cast<const UILabel*>(&view)) {
        label->drawText(cr);
    } else if (!view.displayedText().empty()) {
        drawPlainText(cr, view, bounds);
    }
    drawSublayers(cr, layer);
    for (auto& sub : view.subviews()) drawView(cr, *sub);
    cairo_restore(cr);
    strokeBorder(cr, layer, bounds);
    if (faded) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alpha());
    }
    cairo_restore(cr);
}

// What drawView and drawLayer read, folded into one number: two trees with
// the same digest draw the same pixels. Whatever drawing starts to read must
// be folded in here too. Bitmaps are kept alive by the caller's list, so a
// new bitmap never reuses the address of one folded into the last digest.
class Digest {
public:
    explicit Digest(std::vector<std::shared_ptr<const void>>& kept) : kept_(kept) {}

    std::uint64_t value() const { return hash_; }

    void add(std::uint64_t word) {
        // A multiply-rotate mix of each word (as in the common 64-bit string hashes).
        hash_ ^= word + 0x9E3779B97F4A7C15ull + (hash_ << 6) + (hash_ >> 2);
        hash_ *= 0xFF51AFD7ED558CCDull;
        hash_ ^= hash_ >> 32;
    }
    void add(double v) {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        add(bits);
    }
    void add(bool v) { add(std::uint64_t(v ? 1 : 2)); }
    void add(const void* p) { add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    void add(std::string_view text) {
        add(std::uint64_t(text.size()));
        add(static_cast<std::uint64_t>(std::hash<std::string_view>{}(text)));
    }
    void add(CGPoint p) { add(p.x), add(p.y); }
    void add(CGSize s) { add(s.width), add(s.height); }
    void add(CGRect r) { add(r.origin), add(r.size); }
    void add(const UIColor& color) {
        auto c = color.extendedSRGB();
        add(c.red), add(c.green), add(c.blue), add(c.alpha);
    }
    template <class T>
    void add(const std::optional<T>& value) {
        add(value.has_value());
        if (value) add(*value);
    }
    void add(const UIFontPtr& font) {
        add(font != nullptr);
        if (!font) return;
        add(std::string_view(font->fontName())), add(std::string_view(font->familyName()));
        add(font->pointSize()), add(font->weight()), add(font->isSystemFont());
    }
    void add(const UIBezierPath& path) {
        add(std::uint64_t(path.elements().size()));
        for (const auto& e : path.elements()) {
            add(std::uint64_t(e.kind)), add(e.point);
            if (e.kind == UIBezierPath::Element::Kind::curve) add(e.control1), add(e.control2);
        }
        add(path.lineWidth), add(std::uint64_t(path.lineCapStyle)), add(std::uint64_t(path.lineJoinStyle));
        add(path.miterLimit), add(path.usesEvenOddFillRule);
    }
    void add(const NSParagraphStyle& style) {
        add(std::uint64_t(style.alignment)), add(std::uint64_t(style.lineBreakMode)), add(style.lineSpacing);
        add(style.lineHeightMultiple), add(style.paragraphSpacing), add(style.firstLineHeadIndent);
    }
    void add(const NSAttributedString& text) {
        add(std::string_view(text.string()));
        for (const auto& run : text.runs()) {
            const NSAttributes& a = run.attributes;
            add(std::uint64_t(run.location)), add(std::uint64_t(run.length));
            add(a.font), add(a.foregroundColor), add(a.backgroundColor), add(a.kern), add(a.paragraphStyle);
            add(std::uint64_t(a.underlineStyle)), add(a.link.has_value()), add(a.baselineOffset);
        }
    }
    void add(const CGAffineTransform& t) { add(t.a), add(t.b), add(t.c), add(t.d), add(t.tx), add(t.ty); }

    void keep(std::shared_ptr<const void> bitmap) { kept_.push_back(std::move(bitmap)); }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
    std::vector<std::shared_ptr<const void>>& kept_;
};

void digestLayerFields(Digest& d, const CALayer& layer);

void digestLayer(Digest& d, const CALayer& layer) {
    d.add(&layer);
    if (layer.isHidden || layer.opacity <= 0) return d.add(false);
    d.add(layer.frame);
    digestLayerFields(d, layer);
}

// The fields drawBackground, the gradient and shape parts, the clip, the
// border and the sublayers read.
void digestLayerFields(Digest& d, const CALayer& layer) {
    d.add(layer.opacity), d.add(layer.anchorPoint);
    d.add(layer.shadowColor), d.add(double(layer.shadowOpacity)), d.add(layer.shadowOffset), d.add(layer.shadowRadius);
    d.add(layer.shadowPath), d.add(layer.backgroundColor), d.add(layer.cornerRadius), d.add(layer.masksToBounds);
    d.add(layer.borderWidth), d.add(layer.borderColor);
    // A player's frame: each decoded frame is a bitmap of its own, kept
    // alive with the digest, so a new frame always changes it and a paused
    // one never does.
    const auto picture = layer.picture();
    d.add(picture.has_value());
    if (picture) {
        d.add(static_cast<const void*>(picture->pixels.get()));
        d.keep(picture->pixels);
        d.add(std::uint64_t(picture->width)), d.add(std::uint64_t(picture->height)), d.add(picture->rect);
    }
    d.add(layer.mask != nullptr);
    if (layer.mask) {
        d.add(layer.mask->frame), d.add(layer.mask->cornerRadius);
        if (auto* shape = dynamic_cast<const CAShapeLayer*>(layer.mask.get())) d.add(shape->path);
    }
    if (auto* gradient = dynamic_cast<const CAGradientLayer*>(&layer)) {
        d.add(std::uint64_t(gradient->colors.size()));
        for (const auto& c : gradient->colors) d.add(c);
        d.add(gradient->locations.has_value());
        if (gradient->locations)
            for (CGFloat at : *gradient->locations) d.add(at);
        d.add(gradient->startPoint), d.add(gradient->endPoint);
    }
    if (auto* shape = dynamic_cast<const CAShapeLayer*>(&layer)) {
        d.add(shape->path), d.add(shape->fillColor), d.add(shape->strokeColor), d.add(shape->lineWidth);
    }
    d.add(std::uint64_t(layer.sublayers().size()));
    for (auto& sub : layer.sublayers()) digestLayer(d, *sub);
}

void digestView(Digest& d, const UIView& view, const CoverPath* path = nullptr, std::size_t depth = 0) {
    d.add(static_cast<const void*>(&view));
    if (view.isHidden() || view.alpha() <= 0) return d.add(false);
    d.add(view.bounds()), d.add(view.center()), d.add(view.transform());
    digestLayerFields(d, view.layer());
    if (auto* effect = dynamic_cast<const UIVisualEffectView*>(&view)) {
        d.add(effect->effect().has_value());
        if (effect->effect()) d.add(std::uint64_t(effect->effect()->style));
    }
    if (auto* imageView = dynamic_cast<const UIImageView*>(&view)) {
        const auto& image = imageView->image();
        d.add(image != nullptr);
        if (image && image->cgImage()) {
            d.add(static_cast<const void*>(image->cgImage().get()));
            d.keep(image->cgImage());
            d.add(image->size()), d.add(std::uint64_t(imageView->contentMode()));
            d.add(std::uint64_t(image->renderingMode()));
            if (image->renderingMode() == UIImage::RenderingMode::alwaysTemplate) d.add(imageView->tintColor());
        }
    }
    if (auto* label = dynamic_cast<const UILabel*>(&view)) {
        if (label->attributedText()) d.add(*label->attributedText());
        else d.add(std::string_view(label->text()));
        d.add(label->font()), d.add(label->textColor()), d.add(std::uint64_t(label->textAlignment()));
        d.add(std::uint64_t(label->lineBreakMode())), d.add(std::uint64_t(label->numberOfLines()));
        d.add(label->adjustsFontSizeToFitWidth()), d.add(label->minimumScaleFactor());
    } else {
        d.add(std::string_view(view.displayedText()));
    }
    d.add(std::uint64_t(view.subviews().size()));
    // On a cover's path (the cover itself digested whole), the views drawn
    // over: those from the path's next on.
    const bool onPath = path && depth + 1 < path->size();
    bool passed = !onPath;
    for (auto& sub : view.subviews()) {
        if (passed) digestView(d, *sub);
        else if (sub.get() == (*path)[depth + 1]) digestView(d, *sub, path, depth + 1), passed = true;
    }
}

std::shared_ptr<const CGImage> imageOf(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint32_t> words;
    words.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
        words.insert(words.end(), row, row + width);
    }
    return CGImage::make(width, height, std::move(words));
}

} // namespace

namespace {
// The words of screens no longer shown, to draw the next screens into:
// a screen's worth of fresh memory costs a page fault per page (tens of
// milliseconds now and then on a busy machine), memory drawn into before
// none. A picture's words come back when its last owner lets it go; two
// are kept, the larger ones.
class ScreenWords {
public:
    static ScreenWords& shared() {
        static auto* words = new ScreenWords;
        return *words;
    }

    // `count` pixels of `fill`, in the words of a screen gone where one is
    // large enough.
    std::vector<std::uint32_t> take(std::size_t count, std::uint32_t fill) {
        std::vector<std::uint32_t> words;
        {
            std::lock_guard lock(mutex_);
            auto fits = std::find_if(spare_.begin(), spare_.end(),
                                     [count](const std::vector<std::uint32_t>& w) { return w.capacity() >= count; });
            if (fits != spare_.end()) {
                words = std::move(*fits);
                spare_.erase(fits);
            }
        }
        makeRoom(words, count);
        words.assign(count, fill);
        return words;
    }

    // The bitmap of `words`, whose words come back here once its last owner
    // lets it go (on that owner's thread).
    std::shared_ptr<const CGImage> image(int width, int height, std::vector<std::uint32_t> words) {
        // The owners share a holder of the one reference to the bitmap: when
        // the holder goes, nothing else reads the bitmap, and its words move
        // out before it goes too (it was made mutable, by CGImage::make).
        struct Holder {
            std::shared_ptr<const CGImage> image;
            ~Holder() {
                if (image)
                    shared().keep(std::move(const_cast<std::vector<std::uint32_t>&>(image->premultipliedARGB())));
            }
        };
        auto holder = std::make_shared<Holder>();
        holder->image = CGImage::make(width, height, std::move(words));
        const CGImage* bitmap = holder->image.get();
        return std::shared_ptr<const CGImage>(std::move(holder), bitmap);
    }

    // Lets the words kept for the next screens go.
    void dropSpare() {
        std::lock_guard lock(mutex_);
        spare_.clear();
    }

    std::size_t spareBytes() {
        std::lock_guard lock(mutex_);
        std::size_t bytes = 0;
        for (const auto& words : spare_) bytes += words.capacity() * sizeof(std::uint32_t);
        return bytes;
    }

private:
    static constexpr std::size_t kSpare = 2;

    void keep(std::vector<std::uint32_t>&& words) {
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(words));
        if (spare_.size() > kSpare)
            spare_.erase(std::min_element(spare_.begin(), spare_.end(),
                                          [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); }));
    }

    std::mutex mutex_;
    std::vector<std::vector<std::uint32_t>> spare_;
};

// The picture of the view as a cairo surface (the caller destroys it).
cairo_surface_t* renderSurface(UIView& view, CGFloat scale) {
    view.layoutIfNeeded();
    keptDrawings().beginPicture();
    CGRect bounds = view.bounds();
    int width = std::max(1, static_cast<int>(std::ceil(bounds.width() * scale - 1e-9)));
    int height = std::max(1, static_cast<int>(std::ceil(bounds.height() * scale - 1e-9)));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    if (dynamic_cast<UIWindow*>(&view) != nullptr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    // The view itself at the origin, without its own position.
    cairo_translate(cr, -view.center().x + bounds.width() * view.layer().anchorPoint.x,
                    -view.center().y + bounds.height() * view.layer().anchorPoint.y);
    // Its transform is its superview's business; draw it untransformed.
    CGAffineTransform kept = view.transform();
    view.setTransform(CGAffineTransform::identity());
    drawView(cr, view);
    view.setTransform(kept);
    cairo_destroy(cr);
    return surface;
}
} // namespace

std::size_t keptDrawingCount() { return keptDrawings().count(); }

std::size_t keptDrawingBytes() { return keptDrawings().bytes(); }

std::size_t keptBlurBytes() { return keptBlurs().bytes(); }

std::size_t spareScreenBytes() { return ScreenWords::shared().spareBytes(); }

void releaseKeptMemory() {
    ScreenWords::shared().dropSpare();
    keptDrawings().dropUnshown();
    keptBlurs().dropUnshown();
}

std::shared_ptr<const CGImage> render(UIView& view, CGFloat scale) {
    cairo_surface_t* surface = renderSurface(view, scale);
    auto image = imageOf(surface);
    cairo_surface_destroy(surface);
    return image;
}

std::shared_ptr<const CGImage> renderScreen(const std::vector<UIView*>& windows, CGSize size, CGFloat scale) {
    keptDrawings().beginPicture(true);
    const auto [width, height] = pixelSize(size, scale);
    // Drawn straight into the bitmap's own words (rows of 4-byte pixels are
    // a stride cairo takes), so the picture is not copied out afterwards;
    // they start as the screen's black, written once, and are those of a
    // screen gone where there is one (see ScreenWords).
    std::vector<std::uint32_t> words;
    cairo_surface_t* surface = nullptr;
    if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) == width * 4) {
        words = ScreenWords::shared().take(static_cast<std::size_t>(width) * height, 0xFF000000u);
        surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(words.data()),
                                                      CAIRO_FORMAT_ARGB32, width, height, width * 4);
    } else {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    if (words.empty()) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_paint(cr);
    }
    for (auto* window : windows)
        if (window) window->layoutIfNeeded();
    const auto [cover, coverWindow] = coverOf(windows, size, scale);
    for (std::size_t i = cover.empty() ? 0 : coverWindow; i < windows.size(); ++i) {
        if (!windows[i]) continue;
        if (i == coverWindow && !cover.empty()) drawOverCover(cr, *windows[i], cover, 0);
        else drawView(cr, *windows[i]);
    }
    cairo_destroy(cr);
    keptBlurs().screenDrawn();
    if (words.empty()) {
        auto image = imageOf(surface);
        cairo_surface_destroy(surface);
        return image;
    }
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return ScreenWords::shared().image(width, height, std::move(words));
}

std::uint64_t digestScreen(const std::vector<UIView*>& windows, CGSize size, CGFloat scale,
                           std::vector<std::shared_ptr<const void>>& kept) {
    kept.clear();
    Digest d(kept);
    d.add(size), d.add(scale);
    for (auto* window : windows)
        if (window) window->layoutIfNeeded();
    const auto [cover, coverWindow] = coverOf(windows, size, scale);
    d.add(std::uint64_t(cover.size()));
    if (!cover.empty()) d.add(static_cast<const void*>(cover.back())), d.add(std::uint64_t(coverWindow));
    for (std::size_t i = cover.empty() ? 0 : coverWindow; i < windows.size(); ++i) {
        d.add(static_cast<const void*>(windows[i]));
        if (!windows[i]) continue;
        digestView(d, *windows[i], i == coverWindow && !cover.empty() ? &cover : nullptr, 0);
    }
    return d.value();
}

std::vector<std::uint8_t> renderPNG(UIView& view, CGFloat scale) {
    auto png = ImageCodec::encodePNG(*render(view, scale));
    return png ? png->bytes() : std::vector<std::uint8_t>();
}

double difference(const CGImage& a, const CGImage& b, int tolerance) {
    if (a.width() != b.width() || a.height() != b.height()) return 1;
    const auto& x = a.premultipliedARGB();
    const auto& y = b.premultipliedARGB();
    std::size_t differing = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        for (int shift = 0; shift < 32; shift += 8) {
            int p = static_cast<int>((x[i] >> shift) & 0xFF), q = static_cast<int>((y[i] >> shift) & 0xFF);
            if (std::abs(p - q) > tolerance) {
                ++differing;
                break;
            }
        }
    }
    return x.empty() ? 0 : static_cast<double>(differing) / static_cast<double>(x.size());
}

} // namespace UIKit::UIViewRenderer
