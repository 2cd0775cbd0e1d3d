#pragma once

#include "Platform/UIKit/Drawing/CGImage.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace UIKit {

class UIView;

// Draws a view tree (a window, or any view with what lies on it) the way the
// screen shows it: backgrounds, rounded and clipped layers, borders, shadows,
// masks, shape and gradient layers, images, and the views' text (through
// TextLayout). Layout runs
// first. The drawing is cairo's, so the same tree gives the same pixels on
// every machine.
namespace UIViewRenderer {

// The picture of `view` at `scale` pixels per point; a window's uncovered
// parts are black, any other view's transparent.
std::shared_ptr<const CGImage> render(UIView& view, CGFloat scale);
// The same as PNG bytes.
std::vector<std::uint8_t> renderPNG(UIView& view, CGFloat scale);

// The picture of a screen of `size` points showing `windows` (the lowest
// first), each at its frame, over black.
std::shared_ptr<const CGImage> renderScreen(const std::vector<UIView*>& windows, CGSize size, CGFloat scale);

// A number that changes whenever renderScreen would draw `windows`
// differently (layout runs first). Cheap next to drawing: it walks the tree
// and reads what drawing reads. `kept` holds the bitmaps it looked at until
// the next digest, so that their addresses stay theirs.
std::uint64_t digestScreen(const std::vector<UIView*>& windows, CGSize size, CGFloat scale,
                           std::vector<std::shared_ptr<const void>>& kept);

// How many drawings (scaled images, shadows) are kept as pixels for drawing
// them again, of bitmaps still alive, and the bytes of their pixels.
std::size_t keptDrawingCount();
std::size_t keptDrawingBytes();
// The bytes of the blurs kept for drawing on this thread, and of the spare
// screens' words kept to draw the next screens into.
std::size_t keptBlurBytes();
std::size_t spareScreenBytes();

// Lets go of what is kept only to draw the next pictures faster and that the
// last screen drawn does not show: the spare screens' words, the drawings
// and (this thread's) blurs of screens gone. Blurs go by themselves too once
// a screen is drawn that blurs nowhere new.
void releaseKeptMemory();

// How far two bitmaps are apart: the share of pixels (0...1) whose channels
// differ by more than `channelTolerance` (0...255); 1 when the sizes differ.
double difference(const CGImage& a, const CGImage& b, int channelTolerance);

} // namespace UIViewRenderer

} // namespace UIKit
