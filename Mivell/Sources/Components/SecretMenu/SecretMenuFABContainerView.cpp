/*
 * Draws a draggable 50-point button in its own window and turns its gestures into menu actions.
 * The view controller builds the container when its view loads and gives it two callbacks, which
 * dispatch the menu toggle and the pin toggle. Gesture callbacks arrive through a small target
 * object that holds the container weakly, while the tap uses a closure with the same weak link.
 * The container's position is the button's centre; dragging changes it, and both the window and
 * the container test touches against the button's frame.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuFABContainerView.hpp"

#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/UIKit/Drawing/UIColor.hpp"

#include <algorithm>

namespace Mivell {

// The view owns this object through target_, so the link back is weak; a strong one would keep
// both alive forever. Once the view is gone, perform does nothing and still returns true.
struct SecretMenuFABContainerView::Target : Foundation::NSObject {
    std::weak_ptr<SecretMenuFABContainerView> view;
    bool respondsTo(std::string_view selector) const override {
        return selector == "moveWithGr:" || selector == "onFABLongPressWithGr:" || NSObject::respondsTo(selector);
    }
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& sender) override {
        auto container = view.lock();
        if (!container) return true;
        if (selector == "moveWithGr:") {
            if (auto* pan = dynamic_cast<UIKit::UIPanGestureRecognizer*>(sender.get())) container->move(*pan);
            return true;
        }
        if (selector == "onFABLongPressWithGr:") {
            if (auto* press = dynamic_cast<UIKit::UIGestureRecognizer*>(sender.get())) container->onFABLongPress(*press);
            return true;
        }
        return NSObject::perform(selector, sender);
    }
};

// The start position is a centre, not a corner: a 390 by 844 frame at the origin puts it at (310,
// 724).
SecretMenuFABContainerView::SecretMenuFABContainerView(UIKit::CGRect frame)
    : UIView(frame), position(frame.maxX() - 80, frame.maxY() - 120), fab(std::make_shared<UIKit::UIButton>()) {}

void SecretMenuFABContainerView::setUp() {
    addSubview(fab);
    fab->setAccessibilityIdentifier("secretMenu.fab");
    fab->setUserInteractionEnabled(true);
    target_ = std::make_shared<Target>();
    // Needs an existing shared owner, so setUp cannot run from the constructor.
    target_->view = std::static_pointer_cast<SecretMenuFABContainerView>(shared_from_this());
    auto pan = std::make_shared<UIKit::UIPanGestureRecognizer>(target_, "moveWithGr:");
    pan->minimumNumberOfTouches = 1;
    pan->maximumNumberOfTouches = 1;
    fab->addGestureRecognizer(pan);
    std::weak_ptr<SecretMenuFABContainerView> weak = target_->view;
    // The button belongs to the view, so its closure holds the view weakly to avoid an ownership
    // cycle.
    Mornel::on<UIKit::UIButton>(fab, UIKit::UIControl::Event::touchUpInside(), [weak](std::shared_ptr<UIKit::UIButton>) {
        auto view = weak.lock();
        if (view && view->didToggleSecretMenuVisibility) view->didToggleSecretMenuVisibility();
    });
    fab->addGestureRecognizer(std::make_shared<UIKit::UILongPressGestureRecognizer>(target_, "onFABLongPressWithGr:"));

    setBackgroundColor(UIKit::UIColor::clear());
    fab->setTitle(std::string("\u2699\uFE0F"), UIKit::UIControlState::normal());
    fab->UIView::setBackgroundColor(UIKit::UIColor::black());
    auto& layer = fab->layer();
    layer.borderWidth = 5;
    layer.borderColor = UIKit::UIColor::white(1, 0.3);
    layer.shadowOpacity = 1.0F;
    layer.shadowRadius = 5;
    layer.shadowOffset = UIKit::CGSize(3, 5);
    layer.shadowColor = UIKit::UIColor::black().withAlphaComponent(0.5);
    fab->setBounds(UIKit::CGRect(0, 0, 50, 50));
    update();
}

void SecretMenuFABContainerView::layoutSubviews() {
    fab->setBounds(UIKit::CGRect(0, 0, 50, 50));
    // Half of the 50-point height, 25, turns the square into a circle.
    fab->layer().cornerRadius = fab->bounds().size.height / 2;
}

void SecretMenuFABContainerView::update() { fab->setCenter(position); }

std::shared_ptr<UIKit::UIView> SecretMenuFABContainerView::hitTest(UIKit::CGPoint point, const UIKit::UIEvent*) {
    return fab->frame().contains(point) ? std::static_pointer_cast<UIKit::UIView>(fab) : nullptr;
}

void SecretMenuFABContainerView::move(UIKit::UIPanGestureRecognizer& recognizer) {
    const auto translation = recognizer.translation(this);
    // Zeroing the translation makes the next call report only the step since this one, which is
    // then added to position.
    recognizer.setTranslation(UIKit::CGPoint(0, 0), fab.get());
    const auto half = fab->bounds().size;
    const auto size = bounds().size;
    // Limits the centre to half a button from each edge: in a 390-point width, x stays within 25
    // to 365. std::clamp needs its low limit not above the high one, so the bounds must be at
    // least as large as the button.
    const UIKit::CGPoint next(std::clamp(position.x + translation.x, half.width / 2, size.width - half.width / 2),
                              std::clamp(position.y + translation.y, half.height / 2, size.height - half.height / 2));
    if (next.x == position.x && next.y == position.y) return;
    position = next;
    fab->setCenter(position);
}

void SecretMenuFABContainerView::onFABLongPress(const UIKit::UIGestureRecognizer& recognizer) {
    // A long press reports several states; acting on ended alone gives one toggle per press.
    if (recognizer.state() == UIKit::UIGestureRecognizer::State::ended && didToggleFABVisibility) didToggleFABVisibility();
}

std::shared_ptr<UIKit::UIView> SecretMenuFABViewController::loadView() {
    auto base = UIViewController::loadView();
    fabContainer = std::make_shared<SecretMenuFABContainerView>(base->frame());
    fabContainer->setUp();
    // The dispatcher is copied here, so it must be set before the view loads; a later change does
    // not reach the button.
    auto dispatch = anyDispatch;
    fabContainer->didToggleSecretMenuVisibility = [dispatch] {
        if (dispatch) dispatch(std::make_shared<const SecretMenu::ToggleSecretMenuVisibility>());
    };
    fabContainer->didToggleFABVisibility = [dispatch] {
        if (dispatch) dispatch(std::make_shared<const SecretMenu::ToggleFABPinnedStatus>());
    };
    return fabContainer;
}

SecretMenuFABContainerWindow::SecretMenuFABContainerWindow(UIKit::CGRect frame) : UIWindow(frame) {
    setBackgroundColor(UIKit::UIColor::clear());
    setWindowLevel(alertLevel);
}

bool SecretMenuFABContainerWindow::pointInside(UIKit::CGPoint point, const UIKit::UIEvent*) const {
    auto controller = std::dynamic_pointer_cast<SecretMenuFABViewController>(rootViewController());
    // Until loadView has made the container there is no button, and the window takes no touches.
    if (!controller || !controller->fabContainer) return false;
    return controller->fabContainer->fab->frame().contains(point);
}

} // namespace Mivell
