#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Mivell {

// One button of a framework alert. `isEnabled` is applied to the button.
struct AlertAction {
    using Handler = std::function<void(UIKit::UIAlertController& alert, UIKit::UIAlertAction& action)>;

    std::string title;
    UIKit::UIAlertAction::Style style = UIKit::UIAlertAction::Style::defaultStyle;
    bool isEnabled = true;
    Handler handler;

    static AlertAction cancel(std::string title, Handler handler = nullptr) {
        return {std::move(title), UIKit::UIAlertAction::Style::cancel, true, std::move(handler)};
    }
};

// A system alert as a value: its buttons are the custom actions in order, then
// the dismissing action when there is one.
struct AlertModel {
    std::string title;
    std::string message;
    std::vector<AlertAction> customActions;
    std::vector<std::function<void(UIKit::UIAlertTextField&)>> customTextFields;
    std::optional<AlertAction> dismissingAction;

    // "Network Error", "Request failed with error: " and the error's
    // description, one "OK" cancel button.
    static AlertModel networkError(const Foundation::Error& error);
    // The customer-support fallback: the dialog's title, its message with the
    // address put in literally for its placeholder, a copy button that puts
    // the address alone on the pasteboard, and an OK button (default style).
    static AlertModel customerSupport(const std::string& title, const std::string& messageTemplate,
                                      const std::string& copyEmailButton, const std::string& okButton,
                                      const std::string& email);

    // The platform controller for this model (main thread).
    std::shared_ptr<UIKit::UIAlertController> makeController() const;
};

// Shows an alert on the top-most view controller, from the main queue; the
// dispatch completes at once, before the alert is on screen. With no view
// controller on screen the presentation is tried again on each later turn of
// the main queue until one is there, and a debug event records the wait.
struct PresentAlert final : MivellSideEffect<void> {
    explicit PresentAlert(AlertModel alertModel) : alertModel(std::move(alertModel)) {}
    AlertModel alertModel;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// An alert that offers to copy `content` to the pasteboard or share it.
struct PresentCopyOrShareAlert final : MivellSideEffect<void> {
    PresentCopyOrShareAlert(std::string title, std::string message, std::string content)
        : title(std::move(title)), message(std::move(message)), content(std::move(content)) {}
    std::string title;
    std::string message;
    std::string content;

    // The model this action presents; "Share to app" dispatches through `dispatch`.
    AlertModel alertModel(Vornic::DispatchFunction dispatch) const;
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The route of the share sheet and what it shares.
struct UIActivityVCNavigationContext {
    std::string content;
};

// The framework's own root screens.
enum class MivellScreen { mivellSecretMenu, mivellShareSheet };
std::string_view toString(MivellScreen screen);
std::optional<MivellScreen> mivellScreenFromString(std::string_view text);

} // namespace Mivell
