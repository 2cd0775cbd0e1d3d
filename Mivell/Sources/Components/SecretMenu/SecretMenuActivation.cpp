/*
 * Installs the gestures that open the secret menu and sets up the window of the floating button. A
 * recognised gesture reaches the observer through its selector and ends in openMenu, which only
 * dispatches a change of the visibility flag; showing the menu is left to what reacts to that
 * state. SecretMenuManager ties the parts together and must store the configuration before the
 * gestures are installed, because both the choice of gestures and the dispatch read it.
 */
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"

#include "Mivell/Sources/Components/SecretMenu/SecretMenuActions.hpp"
#include "Mivell/Sources/Common/SystemSingletons/ShakeRecognizingWindow.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

namespace Mivell {
namespace {

using Gesture = Models::SecretMenu::ActivationGesture;
// Links the recognisers made in install with respondsTo and perform, which compare against this
// same string; a press under another selector would not open the menu.
constexpr std::string_view activationSelector = "didRequestActivationWith:";

// Whether `version` lies in [13.0, 13.1).
bool isThirteenZero(const std::string& version) {
    int major = 0, minor = 0;
    // One number is enough, as minor then stays 0: "13" and "13.0.1" both count, while "13.1" and
    // text without a leading number don't.
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) < 1) return false;
    return major == 13 && minor == 0;
}

void openMenu(const Models::SecretMenu::Dependencies& configuration) {
    configuration.anyDispatch(std::make_shared<const SecretMenu::SetSecretMenuVisibility>(true));
}

} // namespace

// The arguments of longPress are the number of fingers and the seconds to hold. Production leaves
// out the one- and two-finger presses, and a 13.0 system leaves out the three-finger one, so
// production on 13.0 has only the four-finger press. That one is present in every case, so there
// is always a way to open the menu.
std::vector<Gesture> SecretMenuActivationObserver::activationGestures() const {
    const bool production = configuration.wrappedValue().isProduction;
    const bool oldSystem =
        isThirteenZero(systemVersion ? systemVersion() : UIKit::UIDevice::current().systemVersion());
    std::vector<Gesture> gestures;
    if (!production) {
        gestures.push_back(Gesture::longPress(1, 0.3));
        gestures.push_back(Gesture::longPress(2, 1.0));
    }
    if (!oldSystem) gestures.push_back(Gesture::longPress(3, 2.0));
    gestures.push_back(Gesture::longPress(4, 2.0));
    return gestures;
}

void SecretMenuActivationObserver::didRequestActivation(const UIKit::UIGestureRecognizer& recognizer) {
    // A long press calls its target again as it moves and ends; acting only on the start gives one
    // dispatch for each press.
    if (recognizer.state() != UIKit::UIGestureRecognizer::State::began) return;
    openMenu(configuration.wrappedValue());
}

bool SecretMenuActivationObserver::respondsTo(std::string_view selector) const {
    return selector == activationSelector || NSObject::respondsTo(selector);
}

bool SecretMenuActivationObserver::perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& sender) {
    if (selector != activationSelector) return NSObject::perform(selector, sender);
    // A sender that is not a gesture recogniser, or null, is ignored, yet the selector still
    // counts as handled.
    if (const auto* recognizer = dynamic_cast<const UIKit::UIGestureRecognizer*>(sender.get()))
        didRequestActivation(*recognizer);
    return true;
}

// Presses with two or more fingers may begin anywhere. A one-finger press must start in the bottom
// safe area, where it is less likely to meet the app's own controls; in a window without a bottom
// inset it never begins.
bool SecretMenuActivationObserver::gestureRecognizerShouldBegin(UIKit::UIGestureRecognizer& recognizer) {
    const auto* press = dynamic_cast<const UIKit::UILongPressGestureRecognizer*>(&recognizer);
    if (!press) return false;
    if (press->numberOfTouchesRequired >= 2) return true;
    auto view = press->view();
    auto window = view ? view->window() : nullptr;
    if (!window) return false;
    const auto inset = window->safeAreaInsets().bottom;
    if (inset <= 0) return false;
    const auto bounds = window->bounds();
    // In a window 390 wide and 844 high with an inset of 34, the strip covers y from 810 to 844
    // over the full width.
    const UIKit::CGRect strip(0, bounds.size.height - inset, bounds.size.width, inset);
    // Touch 0 is asked for below, so there must be at least one touch.
    if (press->numberOfTouches() == 0) return false;
    return strip.contains(press->location(nullptr, 0));
}

// The observer must be owned by a shared_ptr, or shared_from_this throws. Each call adds a new set
// of recognisers and removes none, so calling it twice for one window doubles them.
void SecretMenuActivationObserver::install(UIKit::UIWindow& window) {
    auto self = std::static_pointer_cast<SecretMenuActivationObserver>(shared_from_this());
    for (const auto& gesture : activationGestures()) {
        if (gesture.kind == Gesture::Kind::shake) {
            auto* shakeWindow = dynamic_cast<ShakeRecognizingWindow*>(&window);
            if (!shakeWindow)
                Logger::fatal("Wrong window type for shake recognition", Logger::MivellCategory::secretMenu);
            // The window keeps this closure, so a weak pointer stops it from keeping the observer
            // alive; once the observer is gone, a shake does nothing.
            std::weak_ptr<SecretMenuActivationObserver> weak = self;
            shakeWindow->onShake = [weak] {
                if (auto observer = weak.lock()) openMenu(observer->configuration.wrappedValue());
            };
            continue;
        }
        auto press = std::make_shared<UIKit::UILongPressGestureRecognizer>(self, std::string(activationSelector));
        press->numberOfTouchesRequired = static_cast<std::size_t>(gesture.simultaneousTouches);
        press->minimumPressDuration = gesture.minimumDuration;
        // As the delegate, the observer can refuse a press in gestureRecognizerShouldBegin before
        // the selector is sent.
        press->delegate = self;
        window.addGestureRecognizer(press);
    }
}

void FABVisibilityManager::setUp(const Models::SecretMenu::Dependencies& dependencies) {
    auto made = std::make_shared<SecretMenuFABContainerWindow>(UIKit::UIScreen::main().bounds());
    window = made;
    auto controller = std::make_shared<SecretMenuFABViewController>();
    controller->anyDispatch = [dispatch = dependencies.anyDispatch](Vornic::DispatchablePtr action) {
        return dispatch(std::move(action));
    };
    made->setRootViewController(controller);
    // Gives the button its first visibility from the state. It comes last because that side effect
    // calls setVisible, which needs the window assigned above.
    dependencies.anyDispatch(std::make_shared<const SecretMenu::UpdateFABUIVisibility>());
}

// Needs setUp to have run, since that is where the window is made.
void FABVisibilityManager::setVisible(bool visible) { window.wrappedValue()->setHidden(!visible); }

void SecretMenuManager::installActivation(const Models::SecretMenu::Dependencies& dependencies, UIKit::UIWindow& window) {
    configuration = dependencies;
    activator->configuration = dependencies;
    activator->install(window);
    if (!dependencies.supportFAB) return;
    // Stored before setUp is called, because the side effect dispatched there looks the button up
    // through this manager and does nothing while the field is null.
    fabManager = std::make_shared<FABVisibilityManager>();
    fabManager->setUp(dependencies);
}

SecretMenuWitness SecretMenuWitness::live(std::shared_ptr<SecretMenuManager> manager) {
    // The closure shares ownership of the manager and so keeps it alive. It only installs the
    // gestures, so the activator's configuration must be set before it is called.
    return {[manager](UIKit::UIWindow& window) { manager->activator->install(window); }};
}

} // namespace Mivell
