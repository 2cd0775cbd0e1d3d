/*
 * Draws paths, rectangles, images and gradients into a Cairo image surface and copies the result
 * out as a UIImage. The constructor makes the surface and a cairo_t scaled so that coordinates are
 * points; when it cannot, both stay null and drawing calls return at once. Fill colour, blend mode
 * and alpha live in a State beside the cairo_t and are applied by the drawing calls, inside their
 * own cairo_save and cairo_restore, while the clip lives in Cairo itself. saveGState and
 * restoreGState therefore move two stacks in step.
 */
#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"

#include "Platform/UIKit/Drawing/CairoPath.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace UIKit {

namespace {
// NaN is tested first because std::clamp would pass it through, its comparisons all being false.
double clamp01(double value) { return std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0); }

// Converts before clamping, so a colour outside sRGB loses only the excess: Display P3 red, about
// (1.09, -0.23, -0.15), is drawn as (1, 0, 0).
UIColor::Components drawable(const UIColor& color) {
    auto c = color.extendedSRGB();
    return {clamp01(c.red), clamp01(c.green), clamp01(c.blue), clamp01(c.alpha)};
}

cairo_operator_t cairoOperator(CGBlendMode mode) {
    switch (mode) {
    case CGBlendMode::normal: return CAIRO_OPERATOR_OVER;
    case CGBlendMode::copy: return CAIRO_OPERATOR_SOURCE;
    case CGBlendMode::clear: return CAIRO_OPERATOR_CLEAR;
    case CGBlendMode::multiply: return CAIRO_OPERATOR_MULTIPLY;
    case CGBlendMode::sourceIn: return CAIRO_OPERATOR_IN;
    case CGBlendMode::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
    }
    // Reached only by a value outside the enumerators, which then draws as normal.
    return CAIRO_OPERATOR_OVER;
}

// Pixels for a length in points, without growing 300.0000001 to 301.
int pixels(CGFloat points, CGFloat scale) { return static_cast<int>(std::ceil(points * scale - 1e-9)); }

// Maps bitmap coordinates to upright coordinates for an orientation, with the
// bitmap W wide and H high.
cairo_matrix_t orientationMatrix(UIImage::Orientation orientation, double W, double H) {
    using O = UIImage::Orientation;
    // The arguments give x' = xx*x + xy*y + x0 and y' = yx*x + yy*y + y0, passed in the order xx,
    // yx, xy, yy, x0, y0. For `right` with W = 4 and H = 3, x' = 3 - y and y' = x: the bitmap's
    // top left (0, 0) lands at the top right (3, 0), and its bottom left (0, 3) at (0, 0). The
    // offsets bring the turned bitmap back to start at the origin.
    cairo_matrix_t m;
    switch (orientation) {
    case O::up: cairo_matrix_init(&m, 1, 0, 0, 1, 0, 0); break;
    case O::down: cairo_matrix_init(&m, -1, 0, 0, -1, W, H); break;
    case O::left: cairo_matrix_init(&m, 0, -1, 1, 0, 0, W); break;
    case O::right: cairo_matrix_init(&m, 0, 1, -1, 0, H, 0); break;
    case O::upMirrored: cairo_matrix_init(&m, -1, 0, 0, 1, W, 0); break;
    case O::downMirrored: cairo_matrix_init(&m, 1, 0, 0, -1, 0, H); break;
    case O::leftMirrored: cairo_matrix_init(&m, 0, 1, 1, 0, 0, 0); break;
    case O::rightMirrored: cairo_matrix_init(&m, 0, -1, -1, 0, H, W); break;
    }
    return m;
}
} // namespace

// Owns the Cairo handles, along with the settings that are handed to Cairo at each drawing call
// rather than when they are set.
struct UIGraphicsImageContext::Cairo {
    struct State {
        UIColor::Components fill{0, 0, 0, 1};
        CGBlendMode mode = CGBlendMode::normal;
        double alpha = 1;
    };
    // Both handles are null for a context that cannot draw; `cr` is created only once `surface` is
    // good.
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    State state;
    // Kept at the same depth as the cairo_save calls made by saveGState.
    std::vector<State> saved;

    ~Cairo() {
        if (cr) cairo_destroy(cr);
        if (surface) cairo_surface_destroy(surface);
    }
};

// A scale that is zero, negative or NaN fails the comparison and falls back to the main screen's.
UIGraphicsImageContext::UIGraphicsImageContext(CGSize size, bool opaque, CGFloat scale)
    : size_(size), scale_(scale > 0 ? scale : UIScreen::main().scale()), cairo_(std::make_unique<Cairo>()) {
    // Infinity would pass the test against 0, and converting it to int in pixels() is undefined,
    // so finiteness is checked as well.
    if (!(std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0)) return;
    int width = pixels(size.width, scale_), height = pixels(size.height, scale_);
    // A tiny positive size can still come to no pixels: 1e-10 points at scale 2 is less than the
    // 1e-9 that pixels() subtracts, and rounds up to 0.
    if (width <= 0 || height <= 0) return;
    cairo_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure, such as too large a size, through an error surface and not a null
    // pointer. It is released and nulled here so that pixelWidth and pixelHeight give 0.
    if (cairo_surface_status(cairo_->surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(cairo_->surface);
        cairo_->surface = nullptr;
        return;
    }
    cairo_->cr = cairo_create(cairo_->surface);
    // From here on user space is in points, so the drawing code passes coordinates and line widths
    // unscaled.
    cairo_scale(cairo_->cr, scale_, scale_);
    // A new image surface is all transparent; painting black makes the pixels opaque.
    if (opaque) {
        cairo_set_source_rgb(cairo_->cr, 0, 0, 0);
        cairo_paint(cairo_->cr);
    }
}

UIGraphicsImageContext::~UIGraphicsImageContext() = default;

bool UIGraphicsImageContext::isValid() const { return cairo_->cr != nullptr; }

int UIGraphicsImageContext::pixelWidth() const {
    return cairo_->surface ? cairo_image_surface_get_width(cairo_->surface) : 0;
}

int UIGraphicsImageContext::pixelHeight() const {
    return cairo_->surface ? cairo_image_surface_get_height(cairo_->surface) : 0;
}

// These setters touch no Cairo object, so they work on an invalid context too, and they affect
// later drawing only.
void UIGraphicsImageContext::setFillColor(const UIColor& color) { cairo_->state.fill = drawable(color); }
void UIGraphicsImageContext::setBlendMode(CGBlendMode mode) { cairo_->state.mode = mode; }
void UIGraphicsImageContext::setAlpha(CGFloat alpha) { cairo_->state.alpha = clamp01(alpha); }

void UIGraphicsImageContext::saveGState() {
    if (!isValid()) return;
    cairo_->saved.push_back(cairo_->state);
    cairo_save(cairo_->cr);
}

void UIGraphicsImageContext::restoreGState() {
    // A restore without a matching save is ignored. Passed on to Cairo, it would put `cr` in a
    // lasting error state in which later drawing does nothing.
    if (!isValid() || cairo_->saved.empty()) return;
    cairo_->state = cairo_->saved.back();
    cairo_->saved.pop_back();
    cairo_restore(cairo_->cr);
}

// Cairo intersects the new clip with the present one, so a clip can only shrink until
// restoreGState brings back the earlier one. A null rectangle is replaced by the zero rectangle,
// which shuts out all drawing.
void UIGraphicsImageContext::clip(CGRect rect) {
    if (!isValid()) return;
    CGRect r = rect.isNull() ? CGRect::zero() : rect.standardized();
    cairo_rectangle(cairo_->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cairo_->cr);
}

namespace {
// Starts from an empty path, so that nothing left in `cr` is drawn along with this one.
void addPath(cairo_t* cr, const UIBezierPath& path) {
    cairo_new_path(cr);
    Internals::appendPath(cr, path);
}
} // namespace

void UIGraphicsImageContext::fill(const UIBezierPath& path) {
    if (!isValid() || path.isEmpty()) return;
    cairo_t* cr = cairo_->cr;
    // This save is separate from `saved` and must be paired with the restore below; it keeps the
    // operator, source and fill rule from leaking into later calls.
    cairo_save(cr);
    cairo_set_operator(cr, cairoOperator(cairo_->state.mode));
    auto& c = cairo_->state.fill;
    // The context's alpha multiplies the colour's own: 0.5 and 0.5 draw at 0.25.
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * cairo_->state.alpha);
    cairo_set_fill_rule(cr, path.usesEvenOddFillRule ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    addPath(cr, path);
    cairo_fill(cr);
    cairo_restore(cr);
}

void UIGraphicsImageContext::stroke(const UIBezierPath& path, const UIColor& color) {
    if (!isValid() || path.isEmpty()) return;
    cairo_t* cr = cairo_->cr;
    cairo_save(cr);
    cairo_set_operator(cr, cairoOperator(cairo_->state.mode));
    // The stroke colour comes from the argument; the fill colour in the state is neither used nor
    // changed.
    auto c = drawable(color);
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * cairo_->state.alpha);
    // Measured in points through the context's scale: a width of 1 at scale 3 covers 3 pixels.
    cairo_set_line_width(cr, path.lineWidth);
    cairo_set_line_cap(cr, path.lineCapStyle == UIBezierPath::LineCap::round    ? CAIRO_LINE_CAP_ROUND
                           : path.lineCapStyle == UIBezierPath::LineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                                                : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, path.lineJoinStyle == UIBezierPath::LineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                            : path.lineJoinStyle == UIBezierPath::LineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                                                  : CAIRO_LINE_JOIN_MITER);
    cairo_set_miter_limit(cr, path.miterLimit);
    addPath(cr, path);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void UIGraphicsImageContext::fill(CGRect rect) {
    if (!isValid() || rect.isNull()) return;
    cairo_t* cr = cairo_->cr;
    cairo_save(cr);
    cairo_set_operator(cr, cairoOperator(cairo_->state.mode));
    auto& c = cairo_->state.fill;
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * cairo_->state.alpha);
    CGRect r = rect.standardized();
    // The rectangle is added to the current path, which is empty here because cairo_fill,
    // cairo_stroke and cairo_clip consume the path they use.
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr);
    cairo_restore(cr);
}

void UIGraphicsImageContext::draw(const UIImage& image, CGRect rect, CGBlendMode mode, CGFloat alpha) {
    const auto& bitmap = image.cgImage();
    // An empty rectangle must stop here, since a zero scale below is an invalid matrix to Cairo
    // and would leave `cr` in error for good.
    if (!isValid() || !bitmap || bitmap->width() == 0 || bitmap->height() == 0 || rect.isEmpty()) return;
    // Cairo wants its own copy with a row stride it chooses.
    int W = bitmap->width(), H = bitmap->height();
    cairo_surface_t* source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(source);
        return;
    }
    // Direct access to the pixels needs a flush before it and a mark_dirty after it, or Cairo may
    // work from stale contents.
    cairo_surface_flush(source);
    unsigned char* data = cairo_image_surface_get_data(source);
    int stride = cairo_image_surface_get_stride(source);
    const auto& words = bitmap->premultipliedARGB();
    // The words are packed W to a row while the stride is in bytes. They are already
    // premultiplied, as ARGB32 requires, so rows are copied unchanged. The casts widen the offsets
    // before multiplying, so a big bitmap does not overflow int.
    for (int row = 0; row < H; ++row)
        std::memcpy(data + static_cast<std::ptrdiff_t>(row) * stride, words.data() + static_cast<std::size_t>(row) * W,
                    static_cast<std::size_t>(W) * 4);
    cairo_surface_mark_dirty(source);

    bool turned = image.imageOrientation() == UIImage::Orientation::left ||
                  image.imageOrientation() == UIImage::Orientation::right ||
                  image.imageOrientation() == UIImage::Orientation::leftMirrored ||
                  image.imageOrientation() == UIImage::Orientation::rightMirrored;
    // A bitmap 400 wide and 300 high that is turned stands 300 wide and 400 high, and the scale
    // below must fit that shape to `rect`.
    double uprightWidth = turned ? H : W, uprightHeight = turned ? W : H;

    cairo_t* cr = cairo_->cr;
    CGRect r = rect.standardized();
    cairo_save(cr);
    // The clip is set before the transforms, while coordinates are still points. The paint below
    // covers the whole clip, so without it the padded edge pixels would spread over the rest of
    // the bitmap.
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_clip(cr);
    // Cairo applies the latest transform first: a bitmap point is turned upright, then scaled,
    // then moved. With a 400 by 300 bitmap turned `right`, drawn into 150 by 200 at (10, 20), the
    // corner (0, 0) goes to (300, 0), then (150, 0), then (160, 20).
    cairo_translate(cr, r.origin.x, r.origin.y);
    cairo_scale(cr, r.size.width / uprightWidth, r.size.height / uprightHeight);
    cairo_matrix_t orientation = orientationMatrix(image.imageOrientation(), W, H);
    cairo_transform(cr, &orientation);
    cairo_set_source_surface(cr, source, 0, 0);
    // Sampling just past the border repeats the edge pixels instead of mixing in transparency,
    // which would give a stretched image faded edges.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // The blend mode is the argument's, not the state's, whereas the opacity combines both.
    cairo_set_operator(cr, cairoOperator(mode));
    cairo_paint_with_alpha(cr, clamp01(alpha) * cairo_->state.alpha);
    cairo_restore(cr);
    cairo_surface_destroy(source);
}

void UIGraphicsImageContext::drawLinearGradient(const std::vector<UIColor>& colors,
                                                const std::vector<CGFloat>& locations, CGPoint start, CGPoint end,
                                                GradientOptions options) {
    if (!isValid() || colors.empty()) return;
    cairo_t* cr = cairo_->cr;
    cairo_pattern_t* pattern = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Colours without a location are spread by index: three colours fall at 0, 0.5 and 1. A
        // single colour is handled apart, as the division would be 0 by 0.
        double location = i < locations.size() ? locations[i]
                          : colors.size() == 1 ? 0
                                               : static_cast<double>(i) / (colors.size() - 1);
        auto c = drawable(colors[i]);
        cairo_pattern_add_color_stop_rgba(pattern, clamp01(location), c.red, c.green, c.blue, c.alpha);
    }
    cairo_save(cr);
    cairo_set_operator(cr, cairoOperator(cairo_->state.mode));
    // `cr` now holds its own reference to the pattern, so the extend mode set below still takes
    // effect and the destroy at the end drops just this function's reference.
    cairo_set_source(cr, pattern);
    if (options.drawsBeforeStartLocation && options.drawsAfterEndLocation) {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    } else {
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // Keep to the band between the two ends, opening each side the options name.
        double dx = end.x - start.x, dy = end.y - start.y;
        double length = std::hypot(dx, dy);
        // A zero length has no direction, and dividing by it below would give NaN corners.
        if (length > 0) {
            // Stands for endless, in points. Cairo keeps path coordinates in fixed point up to
            // about 8.4 million pixels, so this times the scale must stay below that; at scale 3
            // it is 3 million.
            double far = 1e6;
            double ux = dx / length, uy = dy / length;
            double from = options.drawsBeforeStartLocation ? -far : 0;
            double to = options.drawsAfterEndLocation ? far : length;
            // A band across the gradient's axis, from `from` to `to` along it.
            double px = -uy * far, py = ux * far;
            // For start (0, 0), end (0, 100) and only the side before the start open, `from` is
            // -1e6 and `to` is 100. The corners are then (-1e6, -1e6), (-1e6, 100), (1e6, 100) and
            // (1e6, -1e6), so painting stops at y = 100.
            double ax = start.x + ux * from, ay = start.y + uy * from;
            double bx = start.x + ux * to, by = start.y + uy * to;
            cairo_move_to(cr, ax + px, ay + py);
            cairo_line_to(cr, bx + px, by + py);
            cairo_line_to(cr, bx - px, by - py);
            cairo_line_to(cr, ax - px, ay - py);
            cairo_close_path(cr);
            cairo_clip(cr);
        }
    }
    cairo_paint_with_alpha(cr, cairo_->state.alpha);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
}

// The pixels are copied out, so drawing may go on afterwards without changing an image already
// given.
std::shared_ptr<UIImage> UIGraphicsImageContext::image() const {
    if (!isValid()) return nullptr;
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(cairo_->surface);
    int width = pixelWidth(), height = pixelHeight();
    int stride = cairo_image_surface_get_stride(cairo_->surface);
    const unsigned char* data = cairo_image_surface_get_data(cairo_->surface);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row)
        std::memcpy(words.data() + static_cast<std::size_t>(row) * width, data + static_cast<std::ptrdiff_t>(row) * stride,
                    static_cast<std::size_t>(width) * 4);
    return std::make_shared<UIImage>(CGImage::make(width, height, std::move(words)), scale_, UIImage::Orientation::up);
}

} // namespace UIKit
