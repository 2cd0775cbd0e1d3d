#pragma once

#include "Platform/UIKit/Drawing/CGAffineTransform.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIBezierPath.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

// The drawing attributes behind a view, and layers of their own added on top
// of it. Every view has one (`UIView::layer()`); further layers are made with
// std::make_shared and added as sublayers. The renderer reads these fields.
class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    CALayer() = default;
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // Where a sublayer sits in its superlayer (a view's own layer follows its view).
    CGRect frame;
    // The point of the bounds, in the unit square, that the view's centre and
    // transform refer to.
    CGPoint anchorPoint{0.5, 0.5};
    std::optional<UIColor> backgroundColor;
    bool isHidden = false;
    CGFloat opacity = 1;

    std::optional<UIColor> shadowColor;
    float shadowOpacity = 0;
    CGSize shadowOffset{0, -3};
    CGFloat shadowRadius = 3;
    std::optional<CGRect> shadowPath;
    // Clips the sublayers (and the view's subviews) to the rounded bounds.
    bool masksToBounds = false;
    CGFloat cornerRadius = 0;
    CGFloat borderWidth = 0;
    UIColor borderColor = UIColor::black();
    std::string magnificationFilter = "linear";
    std::string minificationFilter = "linear";
    bool needsDisplayOnBoundsChange = false;
    // A layer whose filled shape (alpha) limits what this layer shows.
    std::shared_ptr<CALayer> mask;

    // A picture the layer shows over its background (a player's frame),
    // scaled into `rect` of its bounds and clipped to them.
    struct Picture {
        int width = 0, height = 0;
        std::shared_ptr<const std::vector<std::uint32_t>> pixels; // 0xAARRGGBB words, row by row
        CGRect rect;
    };
    virtual std::optional<Picture> picture() const { return std::nullopt; }

    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    // Adds `layer` on top, taking it from its former superlayer.
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void removeFromSuperlayer();

    // Animations are not run here: a view animation applies its end values at
    // once. The keys of running animations are recorded for those who remove them.
    void addAnimationKey(std::string key) { animationKeys_.push_back(std::move(key)); }
    const std::vector<std::string>& animationKeys() const { return animationKeys_; }
    void removeAllAnimations() { animationKeys_.clear(); }

private:
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayer> superlayer_;
    std::vector<std::string> animationKeys_;
};

// A layer that draws a path: filled, stroked, or both. As a mask its filled
// shape is what shows through.
class CAShapeLayer : public CALayer {
public:
    std::optional<UIBezierPath> path;
    std::optional<UIColor> fillColor = UIColor::black();
    std::optional<UIColor> strokeColor;
    CGFloat lineWidth = 1;
};

} // namespace UIKit
