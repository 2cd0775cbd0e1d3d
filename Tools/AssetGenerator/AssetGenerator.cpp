// Draws the app's own images, animations and silent sound stub into a bundle
// folder: simple shapes, gradients and line glyphs, the same bytes on every run.
//   ZaveAssetGenerator <bundle folder>

#include "Tools/AssetGenerator/AssetList.hpp"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace AssetGenerator;

namespace {

// Angles here are in radians, as cairo_arc takes them, so 2 * kPi is a full turn.
constexpr double kPi = std::numbers::pi;

// Channels run from 0 to 1, the range cairo takes; spinnerJSON multiplies them by 255 for its hex
// colours.
struct RGB {
    double r, g, b;
};

// The app's purple and a companion blue; a name picks a hue between them.
constexpr RGB kPurple{0.463, 0.349, 1.0};
constexpr RGB kBlue{0.39, 0.58, 0.99};
constexpr RGB kGrey{0.64, 0.63, 0.71};

// Every photo's colours and layout come from this hash, so it must give the same number on every
// run and platform, which std::hash does not promise. Changing it redraws all photos.
std::uint32_t fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    // The unsigned char keeps bytes above 127 from being sign-extended before the xor. The product
    // wraps at 32 bits, which is well defined for an unsigned type.
    for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
    return hash;
}

// Blends each channel in a straight line: t = 0 gives a, t = 1 gives b. t is not clamped, so
// callers keep it within that range.
RGB mix(RGB a, RGB b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void setColor(cairo_t* cr, RGB c, double alpha = 1) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// Three separate parts of the hash choose the top hue, the bottom hue and the circles' place, so
// these vary almost independently from name to name.
void drawPhoto(cairo_t* cr, const Asset& asset) {
    const std::uint32_t hash = fnv1a(asset.name);
    // The remainder is 0 to 999, so t runs from 0 to 0.999.
    const double t = (hash % 1000) / 1000.0;
    RGB top = mix(kPurple, kBlue, t);
    RGB bottom = mix({0.98, 0.72, 0.62}, {0.55, 0.85, 0.80}, ((hash >> 10) % 1000) / 1000.0);
    // The gradient runs from the top left corner to the bottom right one, not straight down.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, asset.width, asset.height);
    cairo_pattern_add_color_stop_rgb(gradient, 0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(gradient, 1, bottom.r, bottom.g, bottom.b);
    cairo_rectangle(cr, 0, 0, asset.width, asset.height);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    // The context took its own reference in cairo_set_source, so this gives up only the one from
    // the create call.
    cairo_pattern_destroy(gradient);
    // A large soft circle and a smaller one, placed by the name.
    const double side = std::min(asset.width, asset.height);
    // The shift leaves 12 bits and the remainder gives 0 to 0.99, so the centre lies between 30%
    // and just under 70% of the width: 36 to about 83.5 for a 120 point image.
    const double cx = asset.width * (0.3 + 0.4 * (((hash >> 20) % 100) / 100.0));
    const double cy = asset.height * 0.45;
    cairo_arc(cr, cx, cy, side * 0.3, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_fill(cr);
    // With y growing downward, the angles from pi to 2 pi pass over the top, so this fills the
    // upper half of a circle. At 120 by 120 its centre is at y = 54 + 66 = 120, which puts the
    // flat side on the bottom edge.
    cairo_arc(cr, cx, cy + side * 0.55, side * 0.4, kPi, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.25);
    cairo_fill(cr);
}

// Adds a closed outline to the path and paints nothing; the caller fills it. r must be at most
// half of w and of h, or the corners overlap.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a fresh sub-path cairo would draw a line from the last point to the first corner.
    cairo_new_sub_path(cr);
    // The four corners go clockwise from the top right. cairo_arc joins each to the one before
    // with a straight line, and those lines are the sides.
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The highlighted logo is a purple badge with a white wave; the plain one swaps the two colours.
void drawLogo(cairo_t* cr, const Asset& asset) {
    RGB color = asset.highlighted ? kPurple : RGB{1, 1, 1};
    // The badge is a square as high as the image, one point in from the edges: at height 48 it is
    // 46 points wide with corners of radius 12.
    roundedRect(cr, 1, 1, asset.height - 2, asset.height - 2, asset.height / 4);
    setColor(cr, color);
    cairo_fill(cr);
    // A wave inside the badge and three bars for the word beside it.
    const double h = asset.height;
    cairo_move_to(cr, h * 0.2, h * 0.55);
    cairo_curve_to(cr, h * 0.35, h * 0.3, h * 0.5, h * 0.8, h * 0.8, h * 0.45);
    cairo_set_line_width(cr, h * 0.08);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColor(cr, asset.highlighted ? RGB{1, 1, 1} : kPurple);
    cairo_stroke(cr);
    // The wave changed the source colour, so the bars need the badge's colour set again.
    setColor(cr, color);
    // A square logo is the badge alone.
    if (asset.width < h * 1.5) return;
    // Each bar is a fifth of the full length shorter than the one above. At 160 by 48 the full
    // length is 160 - 62.4 = 97.6, so the bars are 97.6, 78.1 and 58.6 points long. The corner
    // radius is half the bar's height, which rounds the ends fully.
    for (int i = 0; i < 3; ++i) {
        roundedRect(cr, h * 1.2, h * (0.22 + 0.22 * i), (asset.width - h * 1.3) * (1 - 0.2 * i), h * 0.12, h * 0.06);
        cairo_fill(cr);
    }
}

// A line glyph drawn in a unit square (0...1) scaled to the asset.
void glyphPath(cairo_t* cr, const std::string& shape, bool highlighted) {
    // Starts a new sub-path and leaves the current point at its end, so a cairo_line_to straight
    // after it continues the same line with a proper join. The chevron and the tick are drawn this
    // way.
    auto line = [&](double x1, double y1, double x2, double y2) {
        cairo_move_to(cr, x1, y1);
        cairo_line_to(cr, x2, y2);
    };
    // The new sub-path keeps the circle from being tied by a line to whatever was drawn before it.
    auto circle = [&](double x, double y, double r) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
    };
    // Fills everything put in the path so far and then empties it, so the caller's stroke does not
    // outline it as well. Shapes that skip this stay in the path for the stroke in drawGlyph.
    auto fillNow = [&] {
        cairo_fill_preserve(cr);
        cairo_new_path(cr);
    };
    // Exactly one branch runs, matched by name. A name that no branch knows ends the whole run
    // with status 1, so a typing error in the asset list cannot pass as an empty image.
    if (shape == "cross") { line(0.3, 0.3, 0.7, 0.7); line(0.7, 0.3, 0.3, 0.7); }
    else if (shape == "chevronLeft") { line(0.6, 0.25, 0.35, 0.5); cairo_line_to(cr, 0.6, 0.75); }
    else if (shape == "check") { line(0.25, 0.52, 0.43, 0.7); cairo_line_to(cr, 0.75, 0.32); }
    else if (shape == "play") { line(0.35, 0.25, 0.35, 0.75); cairo_line_to(cr, 0.75, 0.5); cairo_close_path(cr); fillNow(); }
    else if (shape == "pause") { cairo_rectangle(cr, 0.32, 0.25, 0.12, 0.5); cairo_rectangle(cr, 0.56, 0.25, 0.12, 0.5); fillNow(); }
    else if (shape == "rewind" || shape == "forward") {
        // d mirrors the arrows about x = 0.5. The first one goes from 0.28 to its tip at 0.48 for
        // forward, and from 0.72 to its tip at 0.52 for rewind.
        const double d = shape == "rewind" ? -1 : 1;
        for (double x : {0.38, 0.58}) { line(0.5 + (x - 0.5 - 0.1) * d, 0.3, 0.5 + (x - 0.5 + 0.1) * d, 0.5); cairo_line_to(cr, 0.5 + (x - 0.5 - 0.1) * d, 0.7); }
    }
    else if (shape == "camera") { cairo_rectangle(cr, 0.2, 0.2, 0.6, 0.6); circle(0.5, 0.5, 0.14); circle(0.68, 0.32, 0.03); }
    else if (shape == "sun") { circle(0.5, 0.5, 0.14); for (int i = 0; i < 8; ++i) { double a = i * kPi / 4; line(0.5 + 0.22 * std::cos(a), 0.5 + 0.22 * std::sin(a), 0.5 + 0.3 * std::cos(a), 0.5 + 0.3 * std::sin(a)); } }
    else if (shape == "star") { for (int i = 0; i <= 5; ++i) { double a = -kPi / 2 + i * 4 * kPi / 5; if (i == 0) cairo_move_to(cr, 0.5 + 0.3 * std::cos(a), 0.52 + 0.3 * std::sin(a)); else cairo_line_to(cr, 0.5 + 0.3 * std::cos(a), 0.52 + 0.3 * std::sin(a)); } cairo_close_path(cr); }
    else if (shape == "arrows") { line(0.25, 0.38, 0.75, 0.38); line(0.62, 0.26, 0.75, 0.38); line(0.75, 0.62, 0.25, 0.62); line(0.38, 0.74, 0.25, 0.62); }
    else if (shape == "sliders") { for (double y : {0.3, 0.5, 0.7}) line(0.2, y, 0.8, y); circle(0.35, 0.3, 0.06); circle(0.65, 0.5, 0.06); circle(0.45, 0.7, 0.06); }
    else if (shape == "screen") { cairo_rectangle(cr, 0.2, 0.22, 0.6, 0.4); line(0.35, 0.8, 0.5, 0.62); cairo_line_to(cr, 0.65, 0.8); cairo_close_path(cr); }
    else if (shape == "mute") { line(0.25, 0.42, 0.35, 0.42); cairo_line_to(cr, 0.5, 0.28); cairo_line_to(cr, 0.5, 0.72); cairo_line_to(cr, 0.35, 0.58); cairo_line_to(cr, 0.25, 0.58); cairo_close_path(cr); line(0.6, 0.4, 0.75, 0.6); line(0.75, 0.4, 0.6, 0.6); }
    else if (shape == "speaker") { line(0.25, 0.42, 0.35, 0.42); cairo_line_to(cr, 0.5, 0.28); cairo_line_to(cr, 0.5, 0.72); cairo_line_to(cr, 0.35, 0.58); cairo_line_to(cr, 0.25, 0.58); cairo_close_path(cr); cairo_new_sub_path(cr); cairo_arc(cr, 0.5, 0.5, 0.15, -kPi / 4, kPi / 4); cairo_new_sub_path(cr); cairo_arc(cr, 0.5, 0.5, 0.25, -kPi / 4, kPi / 4); }
    else if (shape == "box") { cairo_rectangle(cr, 0.2, 0.2, 0.6, 0.6); if (highlighted) { line(0.3, 0.5, 0.45, 0.65); cairo_line_to(cr, 0.7, 0.35); } }
    else if (shape.rfind("bars", 0) == 0) {
        // The last character is the level, so "bars3" gives 3 and lights bars 0, 1 and 2. It has
        // to be a single digit.
        const int level = shape.back() - '0';
        // The level's own bars in the ink, the higher ones faint: a stroke
        // round a bar this narrow would fill it and light every bar.
        for (int i = 0; i < 4; ++i) {
            // Heights go 0.15, 0.28, 0.41, 0.54, and all bars stand on y = 0.8.
            const double h = 0.15 + 0.13 * i;
            // A clip can only shrink, so without the save and restore the second bar would be cut
            // to its overlap with the first, which is nothing.
            cairo_save(cr);
            cairo_rectangle(cr, 0.2 + 0.16 * i, 0.8 - h, 0.1, h);
            cairo_clip(cr);
            // Paints with the ink that drawGlyph set. The clip has used up the path, so the
            // caller's later stroke adds nothing to the bars.
            cairo_paint_with_alpha(cr, i < level ? 1.0 : 0.25);
            cairo_restore(cr);
        }
    }
    else if (shape == "funnel" || shape == "funnelDot") { line(0.2, 0.25, 0.8, 0.25); cairo_line_to(cr, 0.56, 0.52); cairo_line_to(cr, 0.56, 0.78); cairo_line_to(cr, 0.44, 0.7); cairo_line_to(cr, 0.44, 0.52); cairo_close_path(cr); if (shape == "funnelDot") { circle(0.78, 0.72, 0.08); fillNow(); } }
    else if (shape == "shrink") { line(0.3, 0.45, 0.45, 0.45); cairo_line_to(cr, 0.45, 0.3); line(0.7, 0.55, 0.55, 0.55); cairo_line_to(cr, 0.55, 0.7); }
    else if (shape == "expand") { line(0.3, 0.45, 0.3, 0.3); cairo_line_to(cr, 0.45, 0.3); line(0.7, 0.55, 0.7, 0.7); cairo_line_to(cr, 0.55, 0.7); }
    else if (shape == "person") { circle(0.5, 0.38, 0.12); cairo_new_sub_path(cr); cairo_arc(cr, 0.5, 0.8, 0.24, kPi, 2 * kPi); }
    else if (shape == "envelope") { cairo_rectangle(cr, 0.22, 0.3, 0.56, 0.4); line(0.22, 0.3, 0.5, 0.52); cairo_line_to(cr, 0.78, 0.3); }
    else if (shape == "shield") { cairo_move_to(cr, 0.5, 0.2); cairo_line_to(cr, 0.75, 0.3); cairo_curve_to(cr, 0.75, 0.55, 0.65, 0.72, 0.5, 0.8); cairo_curve_to(cr, 0.35, 0.72, 0.25, 0.55, 0.25, 0.3); cairo_close_path(cr); }
    else if (shape == "bell") { cairo_move_to(cr, 0.3, 0.68); cairo_curve_to(cr, 0.35, 0.6, 0.3, 0.25, 0.5, 0.25); cairo_curve_to(cr, 0.7, 0.25, 0.65, 0.6, 0.7, 0.68); cairo_close_path(cr); circle(0.5, 0.76, 0.05); }
    else if (shape == "heart") { cairo_move_to(cr, 0.5, 0.78); cairo_curve_to(cr, 0.1, 0.5, 0.3, 0.15, 0.5, 0.35); cairo_curve_to(cr, 0.7, 0.15, 0.9, 0.5, 0.5, 0.78); cairo_close_path(cr); }
    else if (shape == "ring") { circle(0.5, 0.5, 0.3); if (highlighted) { cairo_stroke(cr); circle(0.5, 0.5, 0.15); fillNow(); } }
    else if (shape == "smile" || shape == "frown" || shape == "flat") {
        // The eyes are filled and cleared from the path first, so that the mouth is left to be
        // stroked as an open line.
        circle(0.38, 0.4, 0.04); circle(0.62, 0.4, 0.04); fillNow();
        // As y grows downward, the smile is the lower side of a circle around the middle of the
        // face, and the frown is the upper side of a circle centred further down, at 0.82.
        if (shape == "flat") line(0.35, 0.64, 0.65, 0.64);
        else { cairo_new_sub_path(cr); if (shape == "smile") cairo_arc(cr, 0.5, 0.5, 0.18, kPi * 0.2, kPi * 0.8); else cairo_arc(cr, 0.5, 0.82, 0.18, kPi * 1.2, kPi * 1.8); }
    }
    else if (shape == "tabHome") { cairo_move_to(cr, 0.2, 0.5); cairo_line_to(cr, 0.5, 0.22); cairo_line_to(cr, 0.8, 0.5); cairo_move_to(cr, 0.3, 0.45); cairo_line_to(cr, 0.3, 0.78); cairo_line_to(cr, 0.7, 0.78); cairo_line_to(cr, 0.7, 0.45); }
    else if (shape == "tabPoses") { circle(0.5, 0.25, 0.08); line(0.5, 0.33, 0.5, 0.6); line(0.22, 0.42, 0.78, 0.42); line(0.5, 0.6, 0.3, 0.8); line(0.5, 0.6, 0.7, 0.8); }
    else if (shape == "tabProfile") { circle(0.5, 0.38, 0.13); cairo_new_sub_path(cr); cairo_arc(cr, 0.5, 0.82, 0.26, kPi, 2 * kPi); }
    else { std::cerr << "no glyph " << shape << "\n"; std::exit(1); }
}

// Paints the circle in points first, then moves to a unit square for the glyph. The glyph must
// come second, since it is drawn over the circle or cut out of it.
void drawGlyph(cairo_t* cr, const Asset& asset, bool inBadge) {
    const double side = std::min(asset.width, asset.height);
    if (inBadge) {
        // Half a point less than the full radius keeps the smoothed edge inside the image: 14.5
        // for a 30 point badge.
        cairo_arc(cr, asset.width / 2, asset.height / 2, side / 2 - 0.5, 0, 2 * kPi);
        // Only a speaker that is not highlighted gets a grey circle; other badges are purple
        // either way.
        setColor(cr, asset.highlighted || asset.glyph != "speaker" ? kPurple : kGrey);
        cairo_fill(cr);
    }
    cairo_save(cr);
    // Centres the unit square when the image is not square, using the shorter side as its size.
    cairo_translate(cr, (asset.width - side) / 2, (asset.height - side) / 2);
    cairo_scale(cr, side, side);
    // Line widths are scaled too, so this is a share of the side: 1.92 points on a 24 point glyph.
    cairo_set_line_width(cr, 0.08);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    const RGB ink = inBadge ? RGB{1, 1, 1} : (asset.highlighted ? kPurple : kGrey);
    setColor(cr, ink);
    // The stroke now erases to transparent, so the ink colour no longer matters. The restore below
    // puts the normal operator back.
    if (asset.drawing == Drawing::cutBadge) cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    glyphPath(cr, asset.glyph, asset.highlighted);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Works in points throughout; writeImage has already set the scale to pixels.
void draw(cairo_t* cr, const Asset& asset) {
    switch (asset.drawing) {
    case Drawing::photo: drawPhoto(cr, asset); break;
    case Drawing::logo: drawLogo(cr, asset); break;
    case Drawing::glyph: drawGlyph(cr, asset, false); break;
    case Drawing::badge:
    case Drawing::cutBadge: drawGlyph(cr, asset, true); break;
    case Drawing::bar:
        cairo_rectangle(cr, 0, 0, asset.width, asset.height);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        break;
    case Drawing::shadow: {
        // The gradient starts at the bottom edge, so stop 0 is the darkest, 12% black, and the top
        // is fully transparent.
        cairo_pattern_t* fade = cairo_pattern_create_linear(0, asset.height, 0, 0);
        cairo_pattern_add_color_stop_rgba(fade, 0, 0, 0, 0, 0.12);
        cairo_pattern_add_color_stop_rgba(fade, 1, 0, 0, 0, 0);
        cairo_rectangle(cr, 0, 0, asset.width, asset.height);
        cairo_set_source(cr, fade);
        cairo_fill(cr);
        cairo_pattern_destroy(fade);
        break;
    }
    case Drawing::mask:
        // White below a wave: the mask lies along the bottom of a coloured band.
        cairo_move_to(cr, 0, asset.height);
        cairo_line_to(cr, asset.width, asset.height);
        cairo_line_to(cr, asset.width, asset.height * 0.3);
        // The two control points pull the line down on the right and up on the left, which makes
        // the wave. At 375 by 60 it goes from y = 18 at the right edge to y = 36 at the left.
        cairo_curve_to(cr, asset.width * 0.7, asset.height * 1.0, asset.width * 0.3, -asset.height * 0.1, 0,
                       asset.height * 0.6);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_fill(cr);
        break;
    }
}

// Makes one PNG for one scale. A failed write is reported and returned, not fatal, so the caller
// can go on with the remaining images.
bool writeImage(const fs::path& folder, const Asset& asset, int scale) {
    const int w = static_cast<int>(std::lround(asset.width * scale));
    const int h = static_cast<int>(std::lround(asset.height * scale));
    // A new ARGB32 surface is fully transparent, so whatever the drawing leaves alone stays
    // see-through.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    draw(cr, asset);
    cairo_destroy(cr);
    std::string fileName = asset.name;
    if (scale != 1) {
        fileName += '@';
        fileName += std::to_string(scale);
        fileName += 'x';
    }
    fileName += ".png";
    const fs::path file = folder / fileName;
    // A name may hold a folder, as in MeetOndessa/headerImage, and the PNG writer does not create
    // it.
    fs::create_directories(file.parent_path());
    const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!ok) std::cerr << "cannot write " << file << "\n";
    return ok;
}

// An animation as its player reads it: a size, a frame rate and a length, and
// layers of arcs that turn. Ours; nothing else reads or writes this form.
std::string spinnerJSON(const std::string& name, const RGB& color, int arcs, double seconds) {
    // Room for the hash sign, six digits and the terminator. Adding 0.5 rounds to the nearest
    // step, so kPurple becomes #7659ff; channels above 1 would not fit in two digits.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", int(color.r * 255 + 0.5), int(color.g * 255 + 0.5),
                  int(color.b * 255 + 0.5));
    // The name goes in unescaped, so it must not hold quotes or backslashes. The frame count is
    // the length at 30 frames a second: 1.5 seconds gives 45.
    std::string json = "{\n  \"format\": \"zave-animation\",\n  \"version\": 1,\n  \"name\": \"" + name +
                       "\",\n  \"width\": 80,\n  \"height\": 80,\n  \"framesPerSecond\": 30,\n  \"frameCount\": " +
                       std::to_string(static_cast<int>(seconds * 30)) + ",\n  \"layers\": [\n";
    // Each further arc is 8 smaller in radius (30, 22, 14, 6), starts a quarter turn later and
    // turns the other way, so four arcs are the limit before the radius goes negative. Whole turns
    // per loop let the animation repeat without a jump.
    for (int i = 0; i < arcs; ++i) {
        json += "    {\"shape\": \"arc\", \"center\": [40, 40], \"radius\": " + std::to_string(30 - 8 * i) +
                ", \"lineWidth\": 5, \"color\": \"" + hex + "\", \"opacity\": " + (i == 0 ? "1" : "0.6") +
                ", \"startAngle\": " + std::to_string(90 * i) + ", \"sweep\": 270, \"turnsPerLoop\": " +
                std::to_string(i % 2 == 0 ? 1 : -1) + "}" + (i + 1 < arcs ? ",\n" : "\n");
    }
    json += "  ]\n}\n";
    return json;
}

// Replaces any existing file. The folder must be there already: if the file cannot be opened, the
// write fails too and the result is false.
bool writeBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// An ID3 tag without frames and ten silent MPEG-1 layer III frames.
std::vector<std::uint8_t> audioStub() {
    std::vector<std::uint8_t> out{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 0};
    for (int frame = 0; frame < 10; ++frame) {
        // Everything after the four header bytes stays zero. The whole stub is 10 + 10 * 417 =
        // 4180 bytes.
        std::vector<std::uint8_t> bytes(417, 0);
        bytes[0] = 0xFF;
        bytes[1] = 0xFB;
        bytes[2] = 0x90;
        bytes[3] = 0xC4;
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

} // namespace

// Returns 2 for wrong usage, 1 if a write failed and 0 otherwise. One failed file does not stop
// the others from being written.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <bundle folder>\n";
        return 2;
    }
    const fs::path bundle = argv[1];
    std::error_code error;
    // Clears old images so that one dropped from the list does not linger. The error is ignored
    // here; the create calls below throw if the folder cannot be made.
    fs::remove_all(bundle / "Assets", error);
    fs::create_directories(bundle / "Assets");
    fs::create_directories(bundle / "Animations");
    bool ok = true;
    // The write stands before "&& ok" on purpose: the other way round, the first failure would
    // skip all later images.
    for (const auto& asset : assets())
        for (int scale : asset.scales) ok = writeImage(bundle / "Assets", asset, scale) && ok;
    auto writeText = [&](const fs::path& file, const std::string& text) {
        ok = writeBytes(file, std::vector<std::uint8_t>(text.begin(), text.end())) && ok;
    };
    writeText(bundle / "Animations" / "spinner.json", spinnerJSON("spinner", kPurple, 1, 1.0));
    writeText(bundle / "Animations" / "regenerationSpinner.json", spinnerJSON("regenerationSpinner", kBlue, 2, 1.5));
    ok = writeBytes(bundle / "introAudio.mp3", audioStub()) && ok;
    return ok ? 0 : 1;
}
