#pragma once

#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The four alerts the app logic shows: each side effect builds the alert and
// queues its presentation on the main queue, on the controller given or else
// on the top controller of the key window, and returns at once.
namespace AlertLogic {

struct CustomAlertOption {
    std::string text;
    UIKit::UIAlertAction::Style style = UIKit::UIAlertAction::Style::defaultStyle;
    // None: the button dismisses the alert.
    std::function<void()> closure;
};

// Confirm ("OK", runs the closure) and cancel ("Cancel", dismisses).
struct ShowDefault final : Vornic::ReturningSideEffect<void> {
    ShowDefault(std::string title, std::string message, std::function<void()> confirmationClosure,
                std::shared_ptr<UIKit::UIViewController> viewController = nullptr)
        : title(std::move(title)), message(std::move(message)), confirmationClosure(std::move(confirmationClosure)),
          viewController(std::move(viewController)) {}
    std::string title;
    std::string message;
    std::function<void()> confirmationClosure;
    std::shared_ptr<UIKit::UIViewController> viewController;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// One "OK" button that dismisses.
struct ShowSimple final : Vornic::ReturningSideEffect<void> {
    ShowSimple(std::string title, std::string message, std::shared_ptr<UIKit::UIViewController> viewController = nullptr)
        : title(std::move(title)), message(std::move(message)), viewController(std::move(viewController)) {}
    std::string title;
    std::string message;
    std::shared_ptr<UIKit::UIViewController> viewController;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// One "Copy" button that puts the message on the general pasteboard and dismisses.
struct ShowCopy final : Vornic::ReturningSideEffect<void> {
    ShowCopy(std::string title, std::string message) : title(std::move(title)), message(std::move(message)) {}
    std::string title;
    std::string message;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The caller's buttons, in order.
struct ShowCustom final : Vornic::ReturningSideEffect<void> {
    ShowCustom(std::string title, std::string message, std::vector<CustomAlertOption> options,
               std::shared_ptr<UIKit::UIViewController> viewController = nullptr)
        : title(std::move(title)), message(std::move(message)), options(std::move(options)),
          viewController(std::move(viewController)) {}
    std::string title;
    std::string message;
    std::vector<CustomAlertOption> options;
    std::shared_ptr<UIKit::UIViewController> viewController;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The controller an alert goes on: from the key window's root, down what is
// presented (unless it is being dismissed) and to the top of navigation
// stacks; tab bar controllers are not descended into. None without a key
// window or a root. Main thread.
std::shared_ptr<UIKit::UIViewController> topViewController();

// The alerts as the logic builds them (for callers on the main thread).
std::shared_ptr<UIKit::UIAlertController> makeDefault(const ShowDefault& action);
std::shared_ptr<UIKit::UIAlertController> makeSimple(const ShowSimple& action);
std::shared_ptr<UIKit::UIAlertController> makeCopy(const ShowCopy& action);
std::shared_ptr<UIKit::UIAlertController> makeCustom(const ShowCustom& action);

} // namespace AlertLogic
