#pragma once

#include "Platform/UIKit/Drawing/CAGradientLayer.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace SardelElements {

// A gradient: colours (with their alpha), optional stops, and the two points
// it runs between, given or one of the predefined pairs.
struct Gradient {
    enum class Type { axial };
    enum class Direction { topToBottom, leftToRight };

    std::vector<UIKit::UIColor> colors;
    std::optional<std::vector<UIKit::CGFloat>> locations;
    UIKit::CGPoint startPoint{0.5, 0};
    UIKit::CGPoint endPoint{0.5, 1};
    Type type = Type::axial;

    static Gradient make(std::vector<UIKit::UIColor> colors, Direction direction = Direction::topToBottom,
                         std::optional<std::vector<UIKit::CGFloat>> locations = std::nullopt);
    static Gradient make(std::vector<UIKit::UIColor> colors, UIKit::CGPoint start, UIKit::CGPoint end,
                         std::optional<std::vector<UIKit::CGFloat>> locations = std::nullopt);
};

// Paints its gradient over its bounds (a gradient layer under its subviews
// that follows its size in the layout pass).
class GradientView : public UIKit::UIView {
public:
    explicit GradientView(UIKit::CGRect frame = UIKit::CGRect());

    const std::optional<Gradient>& gradient() const { return gradient_; }
    void setGradient(std::optional<Gradient> gradient);
    const UIKit::CAGradientLayer& gradientLayer() const { return *layer_; }

    void layoutSubviews() override;

private:
    std::optional<Gradient> gradient_;
    std::shared_ptr<UIKit::CAGradientLayer> layer_;
};

} // namespace SardelElements
