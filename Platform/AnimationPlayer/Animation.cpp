#include "Platform/AnimationPlayer/Animation.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace AnimationPlayer {

namespace {

std::optional<UIKit::UIColor> hexColor(const std::string& text) {
    unsigned r = 0, g = 0, b = 0;
    if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%02x%02x%02x", &r, &g, &b) != 3)
        return std::nullopt;
    return UIKit::UIColor(r / 255.0, g / 255.0, b / 255.0, 1);
}

std::optional<ArcLayer> arcOf(const nlohmann::json& layer) {
    if (!layer.is_object() || layer.value("shape", "") != "arc") return std::nullopt;
    const auto& center = layer.at("center");
    if (!center.is_array() || center.size() != 2) return std::nullopt;
    auto color = hexColor(layer.value("color", "#000000"));
    if (!color) return std::nullopt;
    ArcLayer arc;
    arc.center = {center[0].get<double>(), center[1].get<double>()};
    arc.radius = layer.at("radius").get<double>();
    arc.lineWidth = layer.value("lineWidth", 1.0);
    arc.color = *color;
    arc.opacity = layer.value("opacity", 1.0);
    arc.startAngle = layer.value("startAngle", 0.0);
    arc.sweep = layer.value("sweep", 360.0);
    arc.turnsPerLoop = layer.value("turnsPerLoop", 0.0);
    if (arc.radius <= 0 || arc.lineWidth <= 0) return std::nullopt;
    return arc;
}

} // namespace

std::optional<Animation> Animation::parse(std::string_view json) {
    auto root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    if (root.value("format", "") != "zave-animation" || root.value("version", 0) != 1) return std::nullopt;
    try {
        Animation animation;
        animation.name = root.value("name", "");
        animation.size = {root.at("width").get<double>(), root.at("height").get<double>()};
        animation.framesPerSecond = root.at("framesPerSecond").get<double>();
        animation.frameCount = root.at("frameCount").get<int>();
        if (animation.size.width <= 0 || animation.size.height <= 0 || animation.framesPerSecond <= 0 ||
            animation.frameCount <= 0)
            return std::nullopt;
        for (const auto& layer : root.value("layers", nlohmann::json::array())) {
            auto arc = arcOf(layer);
            if (!arc) return std::nullopt;
            animation.layers.push_back(*arc);
        }
        return animation;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

double Animation::startAngle(const ArcLayer& layer, double frame) const {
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
    std::string key = path->string();
    if (cache)
        if (auto cached = cache->animation(key)) return cached;
    std::ifstream in(*path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = Animation::parse(text);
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
