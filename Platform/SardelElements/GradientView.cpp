/*
 * Builds gradient values and shows them through a gradient layer that sits beneath the view's
 * subviews. Setting a gradient copies its colours, stops and points into the layer at once. The
 * layer's frame is handled apart from that: it is fitted to the bounds at construction and again
 * in the layout pass.
 */
#include "Platform/SardelElements/GradientView.hpp"

namespace SardelElements {

Gradient Gradient::make(std::vector<UIKit::UIColor> colors, Direction direction,
                        std::optional<std::vector<UIKit::CGFloat>> locations) {
    // Points are fractions of the layer's size, so (0, 0.5) to (1, 0.5) runs along the middle at
    // any size.
    if (direction == Direction::leftToRight) return make(std::move(colors), {0, 0.5}, {1, 0.5}, std::move(locations));
    return make(std::move(colors), {0.5, 0}, {0.5, 1}, std::move(locations));
}

Gradient Gradient::make(std::vector<UIKit::UIColor> colors, UIKit::CGPoint start, UIKit::CGPoint end,
                        std::optional<std::vector<UIKit::CGFloat>> locations) {
    Gradient gradient;
    gradient.colors = std::move(colors);
    gradient.locations = std::move(locations);
    gradient.startPoint = start;
    gradient.endPoint = end;
    return gradient;
}

GradientView::GradientView(UIKit::CGRect frame) : UIKit::UIView(frame), layer_(std::make_shared<UIKit::CAGradientLayer>()) {
    layer().insertSublayer(layer_, 0);
    layer_->frame = UIKit::CGRect{{0, 0}, bounds().size};
}

void GradientView::setGradient(std::optional<Gradient> gradient) {
    gradient_ = std::move(gradient);
    layer_->colors = gradient_ ? gradient_->colors : std::vector<UIKit::UIColor>{};
    layer_->locations = gradient_ ? gradient_->locations : std::nullopt;
    // With no gradient the colours are empty and the points keep their last values.
    if (gradient_) {
        layer_->startPoint = gradient_->startPoint;
        layer_->endPoint = gradient_->endPoint;
    }
}

void GradientView::layoutSubviews() {
    UIKit::UIView::layoutSubviews();
    // A sublayer does not resize with its view, so its frame is set again here.
    layer_->frame = UIKit::CGRect{{0, 0}, bounds().size};
}

} // namespace SardelElements
