#pragma once

#include "Platform/UIKit/CGImage.hpp"
#include "Platform/UIKit/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UIView;

// Draws a view tree (a window, or any view with what lies on it) the way the
// screen shows it: backgrounds, rounded and clipped layers, borders, shadows,
// masks, shape and gradient layers, images, and the views' text. Layout runs
// first. The drawing is cairo's, so the same tree gives the same pixels on
// every machine.
namespace UIViewRenderer {

// The picture of `view` at `scale` pixels per point; a window's uncovered
// parts are black, any other view's transparent.
std::shared_ptr<const CGImage> render(UIView& view, CGFloat scale);
// The same as PNG bytes.
std::vector<std::uint8_t> renderPNG(UIView& view, CGFloat scale);

// PNG bytes of a bitmap, and a bitmap from PNG bytes (none when they are not a PNG).
std::vector<std::uint8_t> encodePNG(const CGImage& image);
std::shared_ptr<const CGImage> decodePNG(const std::vector<std::uint8_t>& png);

// How a view's text is drawn: given the cairo context (a cairo_t*, set up in
// the view's own coordinates), the view and its bounds. Until a text engine
// is installed, text is shown as grey placeholder bars, one per line.
using TextDrawer = std::function<void(void* cairoContext, const UIView& view, CGRect bounds)>;
void setTextDrawer(TextDrawer drawer);

// How far two bitmaps are apart: the share of pixels (0...1) whose channels
// differ by more than `channelTolerance` (0...255); 1 when the sizes differ.
double difference(const CGImage& a, const CGImage& b, int channelTolerance);

} // namespace UIViewRenderer

} // namespace UIKit
