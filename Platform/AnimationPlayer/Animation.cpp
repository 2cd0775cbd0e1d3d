/*
 * Turns animation files into Animation objects and keeps the finished ones by path. The JSON is
 * decoded into AnimationForm and LayerForm, which mirror the file, then checked and copied into
 * Animation and ArcLayer. named() finds the file in a bundle, asks the cache, parses on a miss and
 * stores only a success. Callers share one immutable object, and the cache's mutex guards both its
 * map and its count of parses.
 */
#include "Platform/AnimationPlayer/Animation.hpp"

#include "Platform/Foundation/Coding/JSONDecoder.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace AnimationPlayer {

namespace {

// The length is tested first, so that text[0] exists. "#ff8000" is read as 255, 128 and 0 and
// gives 1, about 0.502 and 0. The alpha is fixed at 1, as a layer carries its opacity separately.
std::optional<UIKit::UIColor> hexColor(const std::string& text) {
    unsigned r = 0, g = 0, b = 0;
    if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%02x%02x%02x", &r, &g, &b) != 3)
        return std::nullopt;
    return UIKit::UIColor(r / 255.0, g / 255.0, b / 255.0, 1);
}

// One layer as the file gives it; the members with a default may be left out.
struct LayerForm {
    std::string shape;
    std::vector<double> center;
    double radius = 0;
    double lineWidth = 1;
    std::string color;
    double opacity = 1;
    double startAngle = 0;
    double sweep = 360;
    double turnsPerLoop = 0;

    // "center" and "radius" are listed without a fallback, so a layer has to give them. An absent
    // color becomes "#000000", which hexColor() can read, unlike the empty text the member starts
    // with.
    static const Foundation::CodingKeys<LayerForm>& codingKeys() {
        static const Foundation::CodingKeys<LayerForm> keys{
            {"shape", &LayerForm::shape, std::string()},
            {"center", &LayerForm::center},
            {"radius", &LayerForm::radius},
            {"lineWidth", &LayerForm::lineWidth, 1.0},
            {"color", &LayerForm::color, std::string("#000000")},
            {"opacity", &LayerForm::opacity, 1.0},
            {"startAngle", &LayerForm::startAngle, 0.0},
            {"sweep", &LayerForm::sweep, 360.0},
            {"turnsPerLoop", &LayerForm::turnsPerLoop, 0.0},
        };
        return keys;
    }
};

// The whole file; "format" and "version" are checked before the rest is used.
struct AnimationForm {
    std::string format;
    std::int64_t version = 0;
    std::string name;
    double width = 0;
    double height = 0;
    double framesPerSecond = 0;
    int frameCount = 0;
    std::vector<LayerForm> layers;

    static const Foundation::CodingKeys<AnimationForm>& codingKeys() {
        // An empty format and version 0 are both refused by parse(), so a file that leaves either
        // out cannot pass as valid.
        static const Foundation::CodingKeys<AnimationForm> keys{
            {"format", &AnimationForm::format, std::string()},
            {"version", &AnimationForm::version, std::int64_t{0}},
            {"name", &AnimationForm::name, std::string()},
            {"width", &AnimationForm::width},
            {"height", &AnimationForm::height},
            {"framesPerSecond", &AnimationForm::framesPerSecond},
            {"frameCount", &AnimationForm::frameCount},
            {"layers", &AnimationForm::layers, std::vector<LayerForm>()},
        };
        return keys;
    }
};

// Gives nothing unless the shape is "arc", the center has two numbers, the color can be read and
// the radius and line width are above zero. A layer without a shape has the empty text and is
// refused too. Opacity and angles are passed on as they are.
std::optional<ArcLayer> arcOf(const LayerForm& layer) {
    if (layer.shape != "arc" || layer.center.size() != 2) return std::nullopt;
    auto color = hexColor(layer.color);
    if (!color) return std::nullopt;
    ArcLayer arc;
    arc.center = {layer.center[0], layer.center[1]};
    arc.radius = layer.radius;
    arc.lineWidth = layer.lineWidth;
    arc.color = *color;
    arc.opacity = layer.opacity;
    arc.startAngle = layer.startAngle;
    arc.sweep = layer.sweep;
    arc.turnsPerLoop = layer.turnsPerLoop;
    if (arc.radius <= 0 || arc.lineWidth <= 0) return std::nullopt;
    return arc;
}

} // namespace

std::optional<Animation> Animation::parse(std::string_view json) {
    auto form = Foundation::JSONDecoder().decode<AnimationForm>(json);
    if (!form || form->format != "zave-animation" || form->version != 1) return std::nullopt;
    Animation animation;
    animation.name = form->name;
    animation.size = {form->width, form->height};
    animation.framesPerSecond = form->framesPerSecond;
    animation.frameCount = form->frameCount;
    // The frame count is a divisor in startAngle(), so zero must not get through.
    if (animation.size.width <= 0 || animation.size.height <= 0 || animation.framesPerSecond <= 0 ||
        animation.frameCount <= 0)
        return std::nullopt;
    for (const auto& layer : form->layers) {
        auto arc = arcOf(layer);
        // One refused layer rejects the whole animation, so it is not shown with a part missing. A
        // file with no layers is accepted.
        if (!arc) return std::nullopt;
        animation.layers.push_back(*arc);
    }
    return animation;
}

double Animation::startAngle(const ArcLayer& layer, double frame) const {
    // With a start of 90, two turns and 60 frames, frame 15 has progress 0.25 and gives 90 + 360 *
    // 2 * 0.25 = 270. Frame 60 gives 810, which is 90 after two full turns, so whole turns loop
    // without a jump. The result is not reduced to one circle. The test for zero serves an
    // Animation that did not come from parse().
    double progress = frameCount > 0 ? frame / frameCount : 0;
    return layer.startAngle + 360.0 * layer.turnsPerLoop * progress;
}

AnimationCache& AnimationCache::shared() {
    static AnimationCache cache;
    return cache;
}

std::shared_ptr<const Animation> AnimationCache::animation(const std::string& key) const {
    std::lock_guard guard(mutex_);
    auto found = animations_.find(key);
    // The returned pointer shares ownership, so an animation in use outlives clear() or a
    // replacement under its key.
    return found == animations_.end() ? nullptr : found->second;
}

void AnimationCache::setAnimation(const std::string& key, std::shared_ptr<const Animation> animation) {
    std::lock_guard guard(mutex_);
    animations_[key] = std::move(animation);
}

void AnimationCache::clear() {
    std::lock_guard guard(mutex_);
    animations_.clear();
    parsed_ = 0;
}

int AnimationCache::parsedFiles() const {
    std::lock_guard guard(mutex_);
    return parsed_;
}

std::shared_ptr<const Animation> named(const std::string& name, const std::shared_ptr<Foundation::Bundle>& bundle,
                                       AnimationCache* cache) {
    auto source = bundle ? bundle : Foundation::Bundle::main();
    if (!source) return nullptr;
    auto path = source->pathForResource(name, "json", "Animations");
    if (!path) return nullptr;
    // The key is the path, not the name, so equal names in two bundles stay apart.
    std::string key = path->string();
    if (cache)
        if (auto cached = cache->animation(key)) return cached;
    // A file that cannot be opened reads as empty text, which is not JSON, so it ends as a failed
    // parse.
    std::ifstream in(*path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = Animation::parse(text);
    // Failures count as well, and since they are not cached, a broken file is parsed and counted
    // again on each call. The block releases the mutex before setAnimation(), which takes it
    // itself.
    if (cache) {
        std::lock_guard guard(cache->mutex_);
        ++cache->parsed_;
    }
    if (!parsed) return nullptr;
    auto animation = std::make_shared<const Animation>(std::move(*parsed));
    if (cache) cache->setAnimation(key, animation);
    return animation;
}

} // namespace AnimationPlayer
