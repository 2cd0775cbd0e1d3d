#pragma once

#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Dispatched.hpp"

#include <any>
#include <functional>
#include <memory>

namespace Mivell {

// The round floating button, movable, within a view that lets every touch
// outside the button through.
class SecretMenuFABContainerView : public UIKit::UIView {
public:
    explicit SecretMenuFABContainerView(UIKit::CGRect frame);

    UIKit::CGPoint position;
    std::shared_ptr<UIKit::UIButton> fab;
    std::function<void()> didToggleSecretMenuVisibility;
    std::function<void()> didToggleFABVisibility;

    // Wires the button and its gestures; call once the view is shared.
    void setUp();
    void layoutSubviews() override;
    std::shared_ptr<UIKit::UIView> hitTest(UIKit::CGPoint point, const UIKit::UIEvent* event) override;
    void update();

    // Drag: follows the finger, keeping the whole button on screen.
    void move(UIKit::UIPanGestureRecognizer& recognizer);
    // Long press: toggles the pin when released.
    void onFABLongPress(const UIKit::UIGestureRecognizer& recognizer);

private:
    // Receives the recognisers' actions for the view.
    struct Target;
    std::shared_ptr<Target> target_;
};

class SecretMenuFABViewController : public UIKit::UIViewController {
public:
    std::function<Vornic::Dispatched<std::any>(Vornic::DispatchablePtr)> anyDispatch;
    std::shared_ptr<SecretMenuFABContainerView> fabContainer;

protected:
    std::shared_ptr<UIKit::UIView> loadView() override;
};

// A window above the app's that takes only the touches on the button.
class SecretMenuFABContainerWindow : public UIKit::UIWindow {
public:
    explicit SecretMenuFABContainerWindow(UIKit::CGRect frame);
    bool pointInside(UIKit::CGPoint point, const UIKit::UIEvent* event) const override;
};

} // namespace Mivell
