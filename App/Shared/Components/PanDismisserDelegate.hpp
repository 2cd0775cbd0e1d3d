#pragma once

#include "Platform/Foundation/System/NSObject.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace Components {

// A weakly held view.
template <class V>
struct WeakViewBox {
    std::weak_ptr<V> view;
};

// Lets the user pull a sheet down to close it: the containers follow the
// finger, the background fades, and on release the sheet closes (past half
// its height, or flicked down faster than 2000 points per second) or springs
// back in 0.3 seconds. The target of a pan recogniser ("userDidPan:").
class PanDismisserDelegate : public Foundation::NSObject {
public:
    PanDismisserDelegate(const std::vector<std::shared_ptr<UIKit::UIView>>& containerViews,
                         const std::shared_ptr<UIKit::UIView>& backgroundView, std::function<void()> onClose);

    static constexpr std::string_view panAction = "userDidPan:";

    // The recogniser's action.
    void userDidPan(const UIKit::UIPanGestureRecognizer& sender);
    // The same from the gesture's state and its vertical translation and
    // velocity in the first container's superview.
    void handlePan(UIKit::UIGestureRecognizer::State state, UIKit::CGFloat translationY, UIKit::CGFloat velocityY);

    const std::optional<UIKit::CGRect>& originalContainerFrame() const { return originalContainerFrame_; }

    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

private:
    std::shared_ptr<UIKit::UIView> firstContainer() const;

    std::vector<WeakViewBox<UIKit::UIView>> containerViews_;
    std::weak_ptr<UIKit::UIView> backgroundView_;
    std::optional<UIKit::CGRect> originalContainerFrame_;
    std::function<void()> onClose_;
};

} // namespace Components
