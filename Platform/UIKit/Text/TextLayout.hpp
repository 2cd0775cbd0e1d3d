#pragma once

#include "Platform/UIKit/Text/NSAttributedString.hpp"

#include <cstddef>
#include <optional>

namespace UIKit {

// How text is laid out when its attributes leave something unset.
struct TextLayoutOptions {
    UIFontPtr font;                                  // none: the system font at 17
    UIColor color = UIColor::black();
    NSTextAlignment alignment = NSTextAlignment::natural;
    NSLineBreakMode lineBreakMode = NSLineBreakMode::byTruncatingTail;
    int numberOfLines = 1; // 0: as many as the text needs
};

// The one text measurer and renderer: every view measures and draws its text
// here, so that a size computed ahead of layout is the size drawn. The faces
// come from the packaged font folder through a private font configuration,
// with unhinted metrics and glyph positions that are not rounded, in the
// English language, so the numbers depend neither on the host's font setup
// and locale nor on the drawing scale.
namespace TextLayout {

struct Metrics {
    CGSize size;             // exact, in points
    int lineCount = 0;       // lines shown
    bool truncated = false;  // the text did not fit in the lines allowed
    bool operator==(const Metrics&) const = default;
};

// The text laid out at `width` (0 or less: one line per paragraph, unwrapped).
// Results are cached by text, attributes, options and width.
Metrics measure(const NSAttributedString& text, const TextLayoutOptions& options, CGFloat width);

// Draws the text into a cairo context (a cairo_t*) with its top-left at
// `rect`'s origin, laid out at `rect`'s width and aligned within it.
void draw(void* cairoContext, const NSAttributedString& text, const TextLayoutOptions& options, CGRect rect);

// The byte offset of the character under `point` (relative to the layout's
// top-left) in the text laid out at `width`; none outside the text.
std::optional<std::size_t> characterIndexAt(const NSAttributedString& text, const TextLayoutOptions& options,
                                            CGFloat width, CGPoint point);

// The path of the folder whose faces are used.
const char* fontDirectory();

// Forgets every cached measurement.
void clearCache();

// Reads the faces on a thread of its own, so that the first measurement (the
// first screen's layout) does not wait for them; a program calls it early.
void prepareInBackground();

} // namespace TextLayout

} // namespace UIKit
