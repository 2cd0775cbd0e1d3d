#pragma once

#include "Mivell/Sources/Components/SecretMenu/SecretMenuFABContainerView.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuServices.hpp"
#include "Mornel/Sources/Core/LateInit.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace Mivell {

namespace Models::SecretMenu {
// A gesture that opens the menu: fingers held together for a while, or a
// shake reported by a shake-aware window.
struct ActivationGesture {
    enum class Kind { longPress, shake };
    Kind kind = Kind::longPress;
    int simultaneousTouches = 0;
    double minimumDuration = 0;
    static ActivationGesture longPress(int touches, double seconds) { return {Kind::longPress, touches, seconds}; }
    static ActivationGesture shake() { return {Kind::shake, 0, 0}; }
    friend bool operator==(const ActivationGesture&, const ActivationGesture&) = default;
};
} // namespace Models::SecretMenu

// Owns the activation gestures: the target of the long presses and their
// delegate (they recognise together with every other gesture).
class SecretMenuActivationObserver : public Foundation::NSObject, public UIKit::UIGestureRecognizerDelegate {
public:
    Mornel::LateInit<Models::SecretMenu::Dependencies> configuration;
    // The system version, "17.0" for example; the platform's when unset.
    std::function<std::string()> systemVersion;

    // Production: 3 or 4 fingers for 2 s; other builds also 1 finger for 0.3 s
    // on the bottom strip and 2 fingers for 1 s. Systems 13.0.x have no
    // three-finger press. A list may also hold the shake.
    virtual std::vector<Models::SecretMenu::ActivationGesture> activationGestures() const;

    // A press that reached its duration opens the menu, once per press.
    void didRequestActivation(const UIKit::UIGestureRecognizer& recognizer);

    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& sender) override;
    bool respondsTo(std::string_view selector) const override;
    bool gestureRecognizerShouldBegin(UIKit::UIGestureRecognizer& recognizer) override;
    bool shouldRecognizeSimultaneously(UIKit::UIGestureRecognizer&, UIKit::UIGestureRecognizer&) override { return true; }

    // Adds the gestures to `window` ("Wrong window type for shake
    // recognition" stops the program for a shake on an ordinary window).
    void install(UIKit::UIWindow& window);
};

// The floating button's window, shown or hidden by the state.
class FABVisibilityManager {
public:
    Mornel::LateInit<std::shared_ptr<SecretMenuFABContainerWindow>> window;
    void setUp(const Models::SecretMenu::Dependencies& dependencies);
    void setVisible(bool visible);
};

// Made with the framework manager; installs the activation at start.
class SecretMenuManager {
public:
    SecretMenuManager() : activator(std::make_shared<SecretMenuActivationObserver>()) {}

    Mornel::LateInit<Models::SecretMenu::Dependencies> configuration;
    std::shared_ptr<SecretMenuActivationObserver> activator;
    std::shared_ptr<FABVisibilityManager> fabManager;

    void installActivation(const Models::SecretMenu::Dependencies& dependencies, UIKit::UIWindow& window);
};

// What the framework offers the app: the same activation on another window.
struct SecretMenuWitness {
    std::function<void(UIKit::UIWindow&)> installSecretMenu;
    static SecretMenuWitness live(std::shared_ptr<SecretMenuManager> manager);
};

} // namespace Mivell
