#pragma once

#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <memory>
#include <vector>

namespace UIKit {

// How drawn colour combines with what is already there.
enum class CGBlendMode { normal, copy, clear, multiply, sourceIn, destinationOut };

// An off-screen bitmap to draw into, measured in points: a size and a scale
// (pixels per point). It starts transparent (black when opaque). Colours of
// any space are drawn as sRGB, clamped to the bitmap's range.
class UIGraphicsImageContext {
public:
    // A scale of 0 takes the main screen's scale. A size without area, or not
    // finite, makes a context that draws nothing and gives no image.
    UIGraphicsImageContext(CGSize size, bool opaque, CGFloat scale);
    ~UIGraphicsImageContext();
    UIGraphicsImageContext(const UIGraphicsImageContext&) = delete;
    UIGraphicsImageContext& operator=(const UIGraphicsImageContext&) = delete;

    bool isValid() const;
    CGSize size() const { return size_; }
    CGFloat scale() const { return scale_; }
    int pixelWidth() const;
    int pixelHeight() const;

    void setFillColor(const UIColor& color);
    void setBlendMode(CGBlendMode mode);
    // A factor on the opacity of everything drawn from now on.
    void setAlpha(CGFloat alpha);

    // Saves and restores the drawing state (fill colour, blend mode, alpha, clip).
    void saveGState();
    void restoreGState();
    // Limits drawing to the rectangle, within the present clip.
    void clip(CGRect rect);

    // Fills the rectangle with the fill colour.
    void fill(CGRect rect);
    // Fills the path with the fill colour (by its fill rule), or strokes it
    // in `color` with its line width, caps, joins and miter limit.
    void fill(const UIBezierPath& path);
    void stroke(const UIBezierPath& path, const UIColor& color);
    // Draws the image upright, stretched to fill `rect`, with the blend mode
    // and an extra opacity.
    void draw(const UIImage& image, CGRect rect, CGBlendMode mode, CGFloat alpha);
    void draw(const UIImage& image, CGRect rect) { draw(image, rect, CGBlendMode::normal, 1); }

    struct GradientOptions {
        bool drawsBeforeStartLocation = false;
        bool drawsAfterEndLocation = false;
    };
    // A linear gradient from `start` to `end` through the colours at their
    // locations (0...1, evenly spread when empty).
    void drawLinearGradient(const std::vector<UIColor>& colors, const std::vector<CGFloat>& locations, CGPoint start,
                            CGPoint end, GradientOptions options);

    // The image of what was drawn so far, at the context's scale, upright;
    // none for a context without area.
    std::shared_ptr<UIImage> image() const;

private:
    struct Cairo;
    CGSize size_;
    CGFloat scale_;
    std::unique_ptr<Cairo> cairo_;
};

} // namespace UIKit
