#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/PhoneEmulator/UIViewRenderer.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using namespace UIKit;

namespace {

// A bitmap with detail down to single pixels and soft alpha, where any
// difference in filtering shows.
std::shared_ptr<const CGImage> detailed(int width, int height) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t a = 128 + (x * 7 + y * 3) % 128;
            std::uint32_t r = ((x ^ y) & 1) ? a : 0, g = (x * 255 / width) * a / 255, b = (y * 255 / height) * a / 255;
            words[static_cast<std::size_t>(y) * width + x] = a << 24 | r << 16 | g << 8 | b;
        }
    return CGImage::make(width, height, std::move(words));
}

// What drawing straight with cairo on a white canvas of `canvas` points at
// `scale` pixels a point gives; `draw` works in points.
std::vector<std::uint32_t> drawnStraight(CGSize canvas, double scale, const std::function<void(cairo_t*)>& draw) {
    const int w = static_cast<int>(canvas.width * scale), h = static_cast<int>(canvas.height * scale);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<std::uint32_t> words(static_cast<std::size_t>(w) * h);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < h; ++y)
        std::memcpy(words.data() + static_cast<std::size_t>(y) * w, cairo_image_surface_get_data(surface) + y * stride,
                    static_cast<std::size_t>(w) * 4);
    cairo_surface_destroy(surface);
    return words;
}

// The bitmap drawn straight with cairo's good filter into `frame`: unclipped,
// as an image view that does not mask to its bounds draws, its filtered
// edges reaching a little past the frame.
std::vector<std::uint32_t> imageDrawnStraight(const CGImage& bitmap, CGRect frame, CGSize canvas, double scale) {
    return drawnStraight(canvas, scale, [&](cairo_t* cr) {
        auto* data = const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(bitmap.premultipliedARGB().data()));
        cairo_surface_t* source = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, bitmap.width(),
                                                                      bitmap.height(), bitmap.width() * 4);
        cairo_translate(cr, frame.minX(), frame.minY());
        cairo_scale(cr, frame.width() / bitmap.width(), frame.height() / bitmap.height());
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_surface_destroy(source);
    });
}

// A layer's soft shadow drawn straight: fainter, widening copies of its
// shape with growing corners, `steps` of them sharing its opacity.
std::vector<std::uint32_t> shadowDrawnStraight(CGRect shape, int steps, double opacity, double corner, CGSize canvas,
                                               double scale) {
    return drawnStraight(canvas, scale, [&](cairo_t* cr) {
        for (int i = steps; i >= 1; --i) {
            const double grow = i - steps / 2.0, radius = corner + i;
            const double x = shape.minX() - grow, y = shape.minY() - grow;
            const double w = shape.width() + 2 * grow, h = shape.height() + 2 * grow;
            const double r = std::min({radius, w / 2, h / 2});
            cairo_new_sub_path(cr);
            cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
            cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
            cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
            cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
            cairo_close_path(cr);
            cairo_set_source_rgba(cr, 0.1, 0.2, 0.6, opacity / steps);
            cairo_fill(cr);
        }
    });
}

// The largest difference of any channel of any pixel between two pictures.
int farthest(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            most = std::max(most, std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF)));
    return most;
}

// How far cairo's drawing of one scaled bitmap varies with its place.
constexpr int kRounding = 3;
// A kept shadow's faint layers are summed before they meet what lies under
// them, each sum rounded: a step of a channel more than drawing them on it.
constexpr int kShadowRounding = kRounding + 1;

} // namespace

// A scaled image is drawn from a kept scaling once it has been drawn at the
// same size and offset within a pixel: the pixels must be those of drawing
// the bitmap itself, the first time and every time after, whether the image
// shrinks, grows, stretches one way only, or sits between pixels. "The
// same" is to cairo's own rounding of where a pixel samples the bitmap,
// which moves a little with the drawing's place on the surface: a channel
// may be a few steps off (a misplaced or misscaled image is tens to
// hundreds off).
TEST(KeptDrawings, AnImageDrawnAgainShowsThePixelsOfDrawingItStraight) {
    struct Case {
        int width, height; // the bitmap's pixels
        CGRect frame;      // the image view's, in points
        double scale;      // pixels a point
    };
    const Case cases[] = {
        {1125, 162, CGRect(0, 0, 390, 88), 2},          // shrunk across, grown down
        {480, 320, CGRect(26.25, 13.5, 338, 225.3), 2}, // grown, between pixels
        {360, 360, CGRect(3.3, 7.7, 44, 44), 2},        // shrunk to an eighth
        {120, 120, CGRect(10, 10, 40, 40), 3},
        {64, 40, CGRect(-12.4, 5.1, 90, 61.9), 1},      // partly outside the canvas
    };
    for (const auto& c : cases) {
        auto bitmap = detailed(c.width, c.height);
        const CGSize canvas(400, 260);
        auto root = std::make_shared<UIView>(CGRect(CGPoint(0, 0), canvas));
        root->setBackgroundColor(UIColor::white());
        auto view = std::make_shared<UIImageView>(std::make_shared<UIImage>(bitmap, 1, UIImage::Orientation::up));
        view->setContentMode(UIViewContentMode::scaleToFill);
        view->setFrame(c.frame);
        root->addSubview(view);
        const auto expected = imageDrawnStraight(*bitmap, c.frame, canvas, c.scale);
        const auto first = UIViewRenderer::render(*root, c.scale)->premultipliedARGB();
        EXPECT_LE(farthest(first, expected), kRounding) << c.width << "x" << c.height;
        for (int time = 2; time <= 3; ++time)
            EXPECT_EQ(UIViewRenderer::render(*root, c.scale)->premultipliedARGB(), first)
                << c.width << "x" << c.height << " drawn again, time " << time;
        // Moved by whole pixels, it is the same scaling placed elsewhere.
        const CGRect moved = c.frame.offsetBy(3 / c.scale, -5 / c.scale);
        view->setFrame(moved);
        EXPECT_LE(farthest(UIViewRenderer::render(*root, c.scale)->premultipliedARGB(),
                           imageDrawnStraight(*bitmap, moved, canvas, c.scale)),
                  kRounding)
            << c.width << "x" << c.height << " moved";
    }
}

// A bitmap that is gone leaves no kept scaling behind that a new bitmap at
// its address could be drawn from.
TEST(KeptDrawings, ANewBitmapIsNeverDrawnFromAnotherOnesScaling) {
    const CGSize canvas(60, 40);
    auto root = std::make_shared<UIView>(CGRect(CGPoint(0, 0), canvas));
    auto view = std::make_shared<UIImageView>();
    view->setContentMode(UIViewContentMode::scaleToFill);
    view->setFrame(CGRect(5, 5, 50, 30));
    root->addSubview(view);
    for (std::uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}) {
        // Each bitmap is dropped before the next is made, so the allocator may
        // well hand the next one the same address.
        view->setImage(std::make_shared<UIImage>(CGImage::make(30, 20, std::vector<std::uint32_t>(600, colour)), 1,
                                                 UIImage::Orientation::up));
        auto picture = UIViewRenderer::render(*root, 2);
        EXPECT_EQ(picture->premultipliedARGB()[static_cast<std::size_t>(40) * 120 + 60], colour);
        view->setImage(nullptr);
    }
}

// A layer's shadow is drawn from a kept drawing once one was made for the
// same shape, softness, colour and scale at the same offset within a pixel:
// one after another on the same layer, each must show as drawing its fills
// straight would (a kept shadow of another shape, corner or opacity would
// not), and moved by whole pixels still.
TEST(KeptDrawings, AShadowDrawnAgainShowsThePixelsOfDrawingItStraight) {
    struct Case {
        CGRect frame;   // the layer's, in points
        float radius;   // its shadow's
        float opacity;
        double corner;
        CGSize offset;
        double scale;
    };
    const Case cases[] = {
        {CGRect(20, 20, 338, 220), 14, 0.3f, 0, CGSize(0, 4), 2},
        {CGRect(20, 20, 338, 220), 14, 0.3f, 12, CGSize(0, 4), 2},    // rounder
        {CGRect(20, 20, 338, 220), 14, 0.6f, 12, CGSize(0, 4), 2},    // darker
        {CGRect(20, 20, 338, 220), 5, 0.6f, 12, CGSize(0, 4), 2},     // harder
        {CGRect(20, 20, 300, 220), 5, 0.6f, 12, CGSize(0, 4), 2},     // narrower
        {CGRect(20.25, 31.7, 200, 160), 10.5f, 0.5f, 8, CGSize(2, -3), 2}, // between pixels
        {CGRect(10, 10, 100, 60), 6, 0.4f, 4, CGSize(0, 2), 3},
    };
    const CGSize canvas(400, 270);
    auto root = std::make_shared<UIView>(CGRect(CGPoint(0, 0), canvas));
    root->setBackgroundColor(UIColor::white());
    auto card = std::make_shared<UIView>();
    root->addSubview(card);
    for (const auto& c : cases) {
        card->setFrame(c.frame);
        card->layer().shadowColor = UIColor(0.1, 0.2, 0.6, 1);
        card->layer().shadowOpacity = c.opacity;
        card->layer().shadowRadius = c.radius;
        card->layer().shadowOffset = c.offset;
        card->layer().cornerRadius = c.corner;
        const int steps = static_cast<int>(std::ceil(c.radius));
        for (const CGPoint move : {CGPoint(0, 0), CGPoint(0, 0), CGPoint(4 / c.scale, -7 / c.scale)}) {
            const CGRect frame = c.frame.offsetBy(move.x, move.y);
            card->setFrame(frame);
            EXPECT_LE(farthest(UIViewRenderer::render(*root, c.scale)->premultipliedARGB(),
                               shadowDrawnStraight(frame.offsetBy(c.offset.width, c.offset.height), steps, c.opacity,
                                                   c.corner, canvas, c.scale)),
                      kShadowRounding)
                << c.frame.width() << "x" << c.frame.height() << " radius " << c.radius << " opacity " << c.opacity
                << " corner " << c.corner << " moved " << move.x;
        }
    }
}

// Only what shows is kept: a scaled image or a shadow that lies wholly
// outside what its parents and the canvas let through makes no kept drawing
// (a long screen draws every view, most out of sight, and theirs would push
// out the drawings of those in sight); one partly in sight is kept and shows
// as drawn straight.
TEST(KeptDrawings, OnlyDrawingsThatShowAreKept) {
    struct Case {
        const char* what;
        CGRect frame; // the image view's (or the card's), in the holder
        bool clipped; // whether the holder clips to its 100 x 100 bounds
        bool shadow;  // a card's shadow instead of an image
        bool shows;
    };
    const Case cases[] = {
        {"inside", CGRect(10, 10, 60, 40), false, false, true},
        {"across the left edge", CGRect(-50, 10, 60, 40), false, false, true},
        {"across the bottom right corner", CGRect(150, 70, 60, 40), false, false, true},
        {"right of the canvas", CGRect(230, 10, 60, 40), false, false, false},
        {"above the canvas", CGRect(10, -60, 60, 40), false, false, false},
        {"below the canvas", CGRect(10, 130, 60, 40), false, false, false},
        {"outside the clipping holder", CGRect(120, 10, 60, 40), true, false, false},
        {"a shadow inside", CGRect(20, 20, 60, 40), false, true, true},
        {"a shadow below the canvas", CGRect(20, 140, 60, 40), false, true, false},
    };
    const CGSize canvas(200, 100);
    for (const auto& c : cases) {
        auto root = std::make_shared<UIView>(CGRect(CGPoint(0, 0), canvas));
        root->setBackgroundColor(UIColor::white());
        auto holder = std::make_shared<UIView>(CGRect(0, 0, 100, 100));
        holder->setClipsToBounds(c.clipped);
        root->addSubview(holder);
        auto bitmap = detailed(90, 50);
        std::shared_ptr<UIView> drawn;
        if (c.shadow) {
            drawn = std::make_shared<UIView>(c.frame);
            drawn->layer().shadowColor = UIColor(0.1, 0.2, 0.6, 1);
            drawn->layer().shadowOpacity = 0.5f;
            // A softness of its own, so that no kept shadow matches it.
            drawn->layer().shadowRadius = 6.0f + static_cast<float>(&c - cases);
        } else {
            auto image = std::make_shared<UIImageView>(std::make_shared<UIImage>(bitmap, 1, UIImage::Orientation::up));
            image->setContentMode(UIViewContentMode::scaleToFill);
            image->setFrame(c.frame);
            drawn = image;
        }
        holder->addSubview(drawn);
        const std::size_t before = UIViewRenderer::keptDrawingCount();
        const auto picture = UIViewRenderer::render(*root, 2)->premultipliedARGB();
        EXPECT_EQ(UIViewRenderer::keptDrawingCount() - before, c.shows ? 1u : 0u) << c.what;
        if (!c.shadow && !c.clipped) {
            EXPECT_LE(farthest(picture, imageDrawnStraight(*bitmap, c.frame, canvas, 2)), kRounding) << c.what;
        }
    }
}

// A screen that shows more kept drawings than the room holds (here eleven
// image scalings of about 5.3 MB: the drawings of the last two pictures may
// take 48 MB) draws those that fit from kept pixels every time after the
// first, and only the rest afresh: making room by dropping drawings of the
// same picture, or of the one before, would drop each before its next use,
// as every picture draws them in the same order, so that none would ever come
// from kept pixels. Once another screen has been drawn twice, what stays of
// the first fits 16 MB with the other's. The probe: each bitmap's
// pixels are repainted between the pictures, in place (a real bitmap never
// changes), so a kept drawing shows the old colour and a fresh one the new.
TEST(KeptDrawings, AScreenFullerThanTheRoomStillDrawsWhatFitsFromKeptPixels) {
    constexpr int kImages = 11;
    auto screen = [](int images, std::vector<std::shared_ptr<const CGImage>>& bitmaps) {
        auto root = std::make_shared<UIView>(CGRect(0, 0, images * 300, 4000));
        for (int i = 0; i < images; ++i) {
            bitmaps.push_back(CGImage::make(30, 400, std::vector<std::uint32_t>(30 * 400, 0xFFFF0000u)));
            auto view =
                std::make_shared<UIImageView>(std::make_shared<UIImage>(bitmaps.back(), 1, UIImage::Orientation::up));
            view->setContentMode(UIViewContentMode::scaleToFill);
            view->setFrame(CGRect(i * 300, 0, 300, 4000));
            root->addSubview(view);
        }
        return root;
    };
    std::vector<std::shared_ptr<const CGImage>> bitmaps, otherBitmaps;
    auto root = screen(kImages, bitmaps);
    auto centres = [&] {
        const auto picture = UIViewRenderer::render(*root, 1);
        std::vector<std::uint32_t> colours;
        for (int i = 0; i < kImages; ++i) colours.push_back(picture->premultipliedARGB()[2000 * picture->width() + i * 300 + 150]);
        return colours;
    };
    auto repaint = [&](std::uint32_t colour) {
        for (const auto& bitmap : bitmaps) {
            auto& words = const_cast<std::vector<std::uint32_t>&>(bitmap->premultipliedARGB());
            std::fill(words.begin(), words.end(), colour);
        }
    };
    for (std::uint32_t colour : centres()) EXPECT_EQ(colour, 0xFFFF0000u);
    repaint(0xFF0000FFu);
    for (int picture = 0; picture < 3; ++picture) {
        const auto colours = centres();
        const auto kept = std::count(colours.begin(), colours.end(), 0xFFFF0000u);
        const auto fresh = std::count(colours.begin(), colours.end(), 0xFF0000FFu);
        EXPECT_EQ(kept, 9) << "picture " << picture << ": nine drawings of 5.3 MB fit 48 MB";
        EXPECT_EQ(kept + fresh, kImages);
    }
    EXPECT_GT(UIViewRenderer::keptDrawingBytes(), std::size_t{16} << 20);
    EXPECT_LE(UIViewRenderer::keptDrawingBytes(), std::size_t{48} << 20);
    auto other = screen(1, otherBitmaps);
    for (int picture = 0; picture < 2; ++picture) UIViewRenderer::render(*other, 1);
    EXPECT_LE(UIViewRenderer::keptDrawingBytes(), std::size_t{16} << 20)
        << "once the first screen is two pictures old, what is kept fits 16 MB";
    EXPECT_GE(UIViewRenderer::keptDrawingCount(), 1u) << "the other screen's drawing is kept";
}

namespace {

// A screen of stripes (something for a blur to blur) with a blurred panel.
struct BlurredScreen {
    std::shared_ptr<UIView> root = std::make_shared<UIView>(CGRect(0, 0, 200, 300));
    std::shared_ptr<UIVisualEffectView> panel =
        std::make_shared<UIVisualEffectView>(UIBlurEffect{UIBlurEffect::Style::light});

    BlurredScreen() {
        root->setBackgroundColor(UIColor::white());
        for (int i = 0; i < 10; ++i) {
            auto stripe = std::make_shared<UIView>(CGRect(0, i * 30, 200, 12));
            stripe->setBackgroundColor(i % 2 ? UIColor::red() : UIColor::blue());
            root->addSubview(stripe);
        }
        root->addSubview(panel);
    }
    // The screen with the panel at `x`, under `above` when there is one.
    std::shared_ptr<const CGImage> draw(CGFloat x, UIView* above = nullptr) {
        panel->setFrame(CGRect(x, 100, 120, 60));
        return UIViewRenderer::renderScreen({root.get(), above}, CGSize(200, 300), 2);
    }
};

} // namespace

// Blurs are kept while a screen shows them or they move (a sheet sliding in
// blurs at a new place in each picture); once a screen is drawn that blurs
// nowhere new, those it did not show go, all of them when it blurs nothing.
TEST(KeptMemory, BlursGoWithTheScreenThatShowedThem) {
    BlurredScreen screen;
    screen.panel->setHidden(true);
    // A blur made for a single view's picture, outside any screen, counts
    // as one of the next screen's: it goes with the second screen drawn.
    screen.draw(0);
    screen.draw(0);
    EXPECT_EQ(UIViewRenderer::keptBlurBytes(), 0u) << "a screen without blurs keeps none";
    screen.panel->setHidden(false);
    screen.draw(10);
    const std::size_t one = UIViewRenderer::keptBlurBytes();
    EXPECT_GT(one, 0u);
    screen.draw(20);
    screen.draw(30);
    EXPECT_EQ(UIViewRenderer::keptBlurBytes(), 3 * one) << "the blurs of a moving panel are kept while it moves";
    const auto still = screen.draw(30);
    EXPECT_EQ(UIViewRenderer::keptBlurBytes(), one) << "once it stands still, only the blur it shows is kept";
    EXPECT_EQ(screen.draw(30)->premultipliedARGB(), still->premultipliedARGB());
    screen.panel->setHidden(true);
    screen.draw(30);
    EXPECT_EQ(UIViewRenderer::keptBlurBytes(), 0u) << "the screen gone, its blur goes";
}

// What the renderer keeps to draw the next pictures faster goes on request,
// but for what the last screen drawn shows: the spare screens' words, the
// scalings of images no longer shown, the blurs not shown. The next screen
// is drawn the same.
TEST(KeptMemory, ReleasingKeepsOnlyWhatTheLastScreenShows) {
    auto gone = detailed(360, 250), shown = detailed(240, 160);
    auto imageWindow = [](const std::shared_ptr<const CGImage>& bitmap) {
        auto root = std::make_shared<UIView>(CGRect(0, 0, 200, 300));
        auto view = std::make_shared<UIImageView>(std::make_shared<UIImage>(bitmap, 1, UIImage::Orientation::up));
        view->setContentMode(UIViewContentMode::scaleToFill);
        view->setFrame(CGRect(10, 10, 150, 100));
        root->addSubview(view);
        return root;
    };
    auto first = imageWindow(gone), second = imageWindow(shown);
    BlurredScreen blurred;
    blurred.draw(10, first.get());
    const std::size_t oneBlur = UIViewRenderer::keptBlurBytes();
    // The panel moving in, the image of the screen before gone from it.
    const auto before = blurred.draw(20, second.get())->premultipliedARGB();
    EXPECT_GT(UIViewRenderer::spareScreenBytes(), 0u) << "the picture let go of is kept as spare words";
    EXPECT_EQ(UIViewRenderer::keptBlurBytes(), 2 * oneBlur);
    EXPECT_EQ(UIViewRenderer::keptDrawingCount(), 2u);
    UIViewRenderer::releaseKeptMemory();
    EXPECT_EQ(UIViewRenderer::spareScreenBytes(), 0u);
    EXPECT_EQ(UIViewRenderer::keptBlurBytes(), oneBlur) << "only the blur the last screen shows is kept";
    EXPECT_EQ(UIViewRenderer::keptDrawingCount(), 1u) << "only the scaling the last screen shows is kept";
    EXPECT_EQ(blurred.draw(20, second.get())->premultipliedARGB(), before);
}
