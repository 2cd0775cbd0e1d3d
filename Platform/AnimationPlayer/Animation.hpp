#pragma once

#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Drawing/Geometry.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AnimationPlayer {

// One turning arc of an animation: a stroke around `center` from
// `startAngle` over `sweep` degrees (clockwise on screen), which turns
// `turnsPerLoop` full turns (negative: the other way) over the animation.
struct ArcLayer {
    UIKit::CGPoint center;
    UIKit::CGFloat radius = 0;
    UIKit::CGFloat lineWidth = 1;
    UIKit::UIColor color = UIKit::UIColor::black();
    UIKit::CGFloat opacity = 1;
    double startAngle = 0;
    double sweep = 360;
    double turnsPerLoop = 0;
};

// An animation in our own JSON form ("format": "zave-animation", version 1):
// a canvas size, a frame rate, a frame count and its layers, drawn in order.
struct Animation {
    std::string name;
    UIKit::CGSize size;
    double framesPerSecond = 30;
    int frameCount = 0;
    std::vector<ArcLayer> layers;

    double duration() const { return framesPerSecond > 0 ? frameCount / framesPerSecond : 0; }
    // The animation written in `json`; none when it is not one of ours, or
    // its size, rate or frame count is not positive.
    static std::optional<Animation> parse(std::string_view json);
    // Where a layer's arc starts at `frame`, in degrees.
    double startAngle(const ArcLayer& layer, double frame) const;
};

// Parsed animations shared by every view, by file: a second view of the same
// animation does not read it again. Safe from any thread.
class AnimationCache {
public:
    static AnimationCache& shared();
    std::shared_ptr<const Animation> animation(const std::string& key) const;
    void setAnimation(const std::string& key, std::shared_ptr<const Animation> animation);
    void clear();
    // How many files were read and parsed to fill this cache.
    int parsedFiles() const;

private:
    friend std::shared_ptr<const Animation> named(const std::string&, const std::shared_ptr<Foundation::Bundle>&,
                                                  AnimationCache*);
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<const Animation>> animations_;
    int parsed_ = 0;
};

// The animation "Animations/<name>.json" of `bundle` (none: the main bundle),
// through `cache` (none: read every time). None when the file is missing or
// not an animation.
std::shared_ptr<const Animation> named(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle = nullptr,
                                       AnimationCache* cache = &AnimationCache::shared());

} // namespace AnimationPlayer
