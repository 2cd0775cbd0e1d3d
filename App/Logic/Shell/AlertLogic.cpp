/*
 * Turns alert actions into UIKit alert controllers and puts them on screen. Each side effect
 * passes itself to its make function and gives the result to presentOnMain, so success means that
 * the presentation was queued, not that the alert is visible. Button handlers run later and
 * therefore hold copies of the texts and closures they need.
 */
#include "App/Logic/Shell/AlertLogic.hpp"

#include "App/Resources/Localizable.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"

namespace AlertLogic {

namespace {

using Style = UIKit::UIAlertAction::Style;

std::shared_ptr<UIKit::UIAlertController> alert(const std::string& title, const std::string& message) {
    return std::make_shared<UIKit::UIAlertController>(title, message, UIKit::UIAlertController::Style::alert);
}

// A handler that dismisses the alert, which it holds without owning.
UIKit::UIAlertAction::Handler dismissing(const std::shared_ptr<UIKit::UIAlertController>& controller,
                                         std::function<void()> before = {}) {
    // The controller owns its actions and they own their handlers, so a strong pointer here would
    // form a cycle and keep the alert alive.
    std::weak_ptr<UIKit::UIAlertController> weak = controller;
    return [weak, before = std::move(before)](UIKit::UIAlertAction&) {
        // Runs ahead of the dismissal, and even when the alert is already gone.
        if (before) before();
        if (auto shown = weak.lock()) shown->dismiss(true);
    };
}

void presentOnMain(std::shared_ptr<UIKit::UIAlertController> controller,
                   std::shared_ptr<UIKit::UIViewController> on) {
    Dispatch::DispatchQueue::main().async([controller = std::move(controller), on = std::move(on)] {
        // The top controller is looked up when the block runs, so it reflects the screen at that
        // moment, and on the main thread as UIKit requires. With no target the alert is dropped
        // without an error.
        auto target = on ? on : topViewController();
        if (target) target->present(controller, true);
    });
}

} // namespace

std::shared_ptr<UIKit::UIViewController> topViewController() {
    auto window = UIKit::UIApplication::shared().keyWindow();
    if (!window) return nullptr;
    auto current = window->rootViewController();
    while (current) {
        auto presented = current->presentedViewController();
        // A controller on its way out is passed over, since an alert presented on it would go away
        // with it.
        if (presented && !presented->isBeingDismissed()) {
            current = presented;
            continue;
        }
        // Reached only when nothing presented covers the navigation controller. The top of its
        // stack goes round the loop again, as it may present something itself; an empty stack
        // leaves the navigation controller as the result.
        if (auto navigation = std::dynamic_pointer_cast<UIKit::UINavigationController>(current)) {
            auto stack = navigation->viewControllers();
            if (!stack.empty()) {
                current = stack.back();
                continue;
            }
        }
        break;
    }
    return current;
}

std::shared_ptr<UIKit::UIAlertController> makeDefault(const ShowDefault& action) {
    auto controller = alert(action.title, action.message);
    controller->addAction(std::make_shared<UIKit::UIAlertAction>(Localizable::GenericAlert::cancel(),
                                                                 Style::cancel, dismissing(controller)));
    controller->addAction(std::make_shared<UIKit::UIAlertAction>(
        Localizable::GenericAlert::ok(), Style::defaultStyle,
        [closure = action.confirmationClosure](UIKit::UIAlertAction&) {
            // Calling an empty std::function throws, so an alert without a confirmation closure
            // needs this test.
            if (closure) closure();
        }));
    return controller;
}

std::shared_ptr<UIKit::UIAlertController> makeSimple(const ShowSimple& action) {
    auto controller = alert(action.title, action.message);
    controller->addAction(std::make_shared<UIKit::UIAlertAction>("OK", Style::defaultStyle, dismissing(controller)));
    return controller;
}

std::shared_ptr<UIKit::UIAlertController> makeCopy(const ShowCopy& action) {
    auto controller = alert(action.title, action.message);
    // The message is copied into the handler because the action may no longer exist when the
    // button is tapped.
    controller->addAction(std::make_shared<UIKit::UIAlertAction>(
        "Copy", Style::defaultStyle,
        dismissing(controller, [message = action.message] { UIKit::UIPasteboard::general().setString(message); })));
    return controller;
}

std::shared_ptr<UIKit::UIAlertController> makeCustom(const ShowCustom& action) {
    auto controller = alert(action.title, action.message);
    // An empty list gives an alert without buttons, so callers should pass at least one option.
    for (const auto& option : action.options) {
        UIKit::UIAlertAction::Handler handler;
        // An option with a closure runs just that closure; the dismissing handler is used only for
        // options without one.
        if (option.closure) handler = [closure = option.closure](UIKit::UIAlertAction&) { closure(); };
        else handler = dismissing(controller);
        controller->addAction(std::make_shared<UIKit::UIAlertAction>(option.text, option.style, std::move(handler)));
    }
    return controller;
}

tl::expected<void, Foundation::Error> ShowDefault::sideEffect(const Vornic::AnySideEffectContext&) const {
    presentOnMain(makeDefault(*this), viewController);
    return {};
}

tl::expected<void, Foundation::Error> ShowSimple::sideEffect(const Vornic::AnySideEffectContext&) const {
    presentOnMain(makeSimple(*this), viewController);
    return {};
}

tl::expected<void, Foundation::Error> ShowCopy::sideEffect(const Vornic::AnySideEffectContext&) const {
    // This action carries no controller, so the alert goes on whatever is on top.
    presentOnMain(makeCopy(*this), nullptr);
    return {};
}

tl::expected<void, Foundation::Error> ShowCustom::sideEffect(const Vornic::AnySideEffectContext&) const {
    presentOnMain(makeCustom(*this), viewController);
    return {};
}

} // namespace AlertLogic
