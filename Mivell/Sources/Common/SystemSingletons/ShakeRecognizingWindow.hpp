#pragma once

#include "Platform/UIKit/Views/UIWindow.hpp"

#include <functional>

namespace Mivell {

// A window that tells about shakes: each reported end of a motion calls
// `onShake` when one is set.
class ShakeRecognizingWindow : public UIKit::UIWindow {
public:
    using UIKit::UIWindow::UIWindow;

    std::function<void()> onShake;

    // Called by the platform when a motion of the device ends: a shake goes
    // to `onShake`, other motions up the responder chain.
    void motionEnded(UIKit::UIEvent::EventSubtype motion, const UIKit::UIEvent* event) override {
        if (motion == UIKit::UIEvent::EventSubtype::motionShake && onShake) {
            onShake();
            return;
        }
        UIKit::UIWindow::motionEnded(motion, event);
    }
};

} // namespace Mivell
