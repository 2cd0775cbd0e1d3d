/*
 * Maintains the layer tree: parents own their sublayers, while children point back weakly, so no
 * ownership cycle forms. Adding goes through insertSublayer, which detaches the layer first.
 */
#include "Platform/UIKit/Drawing/CALayer.hpp"

#include "Platform/Runtime/FatalError.hpp"

#include <algorithm>

namespace UIKit {

CALayer::~CALayer() = default;

void CALayer::addSublayer(const std::shared_ptr<CALayer>& layer) { insertSublayer(layer, sublayers_.size()); }

void CALayer::insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index) {
    Runtime::precondition(layer != nullptr && layer.get() != this, "Can't add a layer as its own sublayer");
    // A copy, since `layer` may refer to an element of the very list that the removal erases from.
    std::shared_ptr<CALayer> keep = layer;
    keep->removeFromSuperlayer();
    // Clamped after the removal: re-adding one of three sublayers on top passes 3, but only two
    // remain.
    index = std::min(index, sublayers_.size());
    sublayers_.insert(sublayers_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superlayer_ = weak_from_this();
}

void CALayer::removeFromSuperlayer() {
    auto parent = superlayer_.lock();
    if (!parent) return;
    // The erase may drop the last other owner; this keeps the layer alive until superlayer_ is
    // reset.
    auto keep = weak_from_this().lock();
    auto& siblings = parent->sublayers_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](auto& l) { return l.get() == this; }),
                   siblings.end());
    superlayer_.reset();
}

} // namespace UIKit
