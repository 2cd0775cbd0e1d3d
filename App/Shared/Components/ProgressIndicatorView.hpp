#pragma once

#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Drawing/CALayer.hpp"

#include <memory>

namespace Components {

struct ProgressIndicatorVM {
    UIKit::CGFloat progress = 0; // completed fraction, 0...1
    friend bool operator==(const ProgressIndicatorVM&, const ProgressIndicatorVM&) = default;
};

// A small white progress ring: an outlined circle filled with a pie slice that
// grows clockwise from twelve o'clock. Redraws only when the progress changes
// (or a model comes or goes).
class ProgressIndicatorView : public Sardel::ModellableView<ProgressIndicatorVM> {
public:
    explicit ProgressIndicatorView(UIKit::CGRect frame = UIKit::CGRect());

    void update(const std::optional<ProgressIndicatorVM>& oldModel) override;
    void layoutSubviews() override;

    // Asks for a drawing in the next layout pass.
    void setNeedsDisplay();
    // How many times the view has drawn.
    int displayCount() const { return displayCount_; }

    // The outline and the slice drawn last (empty paths without a model).
    const UIKit::CAShapeLayer& ringLayer() const { return *ring_; }
    const UIKit::CAShapeLayer& sliceLayer() const { return *slice_; }

private:
    void draw();

    std::shared_ptr<UIKit::CAShapeLayer> ring_;
    std::shared_ptr<UIKit::CAShapeLayer> slice_;
    bool needsDisplay_ = true;
    UIKit::CGRect drawnBounds_;
    int displayCount_ = 0;
};

} // namespace Components
