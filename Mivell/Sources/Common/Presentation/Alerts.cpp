/*
 * Builds alerts from plain models and gets them on screen. A side effect hands its model to the
 * main queue, where presentWhenPossible looks for a top-most view controller and keeps trying
 * until the alert has really been presented. PresentCopyOrShareAlert does not present anything
 * itself: it dispatches a PresentAlert, so both take the same path. Button handlers run long after
 * the side effect has returned, which is why they hold copies of what they need. The screen names
 * at the end are the identifiers used for navigation.
 */
#include "Mivell/Sources/Common/Presentation/Alerts.hpp"

#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Lingrel/Lingrel.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Controls/UIPasteboard.hpp"

namespace Mivell {

std::shared_ptr<InternalMivellManager> internalManager(const MivellSideEffectContext& context);

namespace {

// How long a presentation waits before it looks for a view controller again.
constexpr double presentationRetryInterval = 0.1;

// Presents on the top-most view controller, or tries again later while there
// is none (or it is leaving the screen); the first miss is reported once.
void presentWhenPossible(AlertModel model, UIApplicationWitness application, DebugEventsManager debugEvents,
                         bool reported) {
    // The witness function may be unset, which counts as having no view controller.
    auto top = application._topMostViewController ? application._topMostViewController() : nullptr;
    if (top && !top->isBeingDismissed()) {
        // Each attempt builds a fresh controller from the model, so a controller that was not
        // taken is simply dropped.
        auto alert = model.makeController();
        top->present(alert, true, nullptr);
        // A controller busy with another transition takes nothing: try again.
        if (alert->presentingViewController()) return;
    }
    // Later attempts arrive with reported set to true. If a view controller appears after 0.35
    // seconds, there are about five attempts but one log line and at most one event.
    if (!reported) {
        Logger::log("No view controller to present the alert \"" + model.title + "\" on; waiting for one",
                    Logger::MivellCategory::generic);
        if (debugEvents.track)
            debugEvents.track(DebugEventsManager::Severity::warning, "alert_presentation_delayed", "Mivell - Common",
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, {{"title", model.title}},
                              __FILE__, __func__, __LINE__);
    }
    // The moves come last because the title is still read above. The lambda is mutable so that it
    // can move its captures on to the next attempt, which means it can run only once.
    Dispatch::DispatchQueue::main().asyncAfter(
        Dispatch::DispatchTime::now() + presentationRetryInterval,
        [model = std::move(model), application = std::move(application), debugEvents = std::move(debugEvents)]() mutable {
            presentWhenPossible(std::move(model), std::move(application), std::move(debugEvents), true);
        });
}

} // namespace

AlertModel AlertModel::networkError(const Foundation::Error& error) {
    return {"Network Error", "Request failed with error: " + error.localizedDescription(), {}, {}, AlertAction::cancel("OK")};
}

AlertModel AlertModel::customerSupport(const std::string& title, const std::string& messageTemplate,
                                       const std::string& copyEmailButton, const std::string& okButton,
                                       const std::string& email) {
    // The address is captured by value, since the tap comes after this function's arguments are
    // gone.
    AlertAction copy{copyEmailButton, UIKit::UIAlertAction::Style::defaultStyle, true,
                     [email](UIKit::UIAlertController&, UIKit::UIAlertAction&) { UIKit::UIPasteboard::general().setString(email); }};
    AlertAction ok{okButton, UIKit::UIAlertAction::Style::defaultStyle, true, nullptr};
    // The OK button is the dismissing action, so makeController places it after the copy button.
    return {title, Lingrel::format(messageTemplate, {email}), {std::move(copy)}, {}, std::move(ok)};
}

std::shared_ptr<UIKit::UIAlertController> AlertModel::makeController() const {
    auto alert = std::make_shared<UIKit::UIAlertController>(title, message, UIKit::UIAlertController::Style::alert);
    // The alert owns its actions and they own their handlers, so a strong pointer in a handler
    // would form a cycle and the alert would never be freed.
    std::weak_ptr<UIKit::UIAlertController> weakAlert = alert;
    // Works on a copy, so the dismissing action can be added at the end without changing the
    // model.
    std::vector<AlertAction> buttons = customActions;
    if (dismissingAction) buttons.push_back(*dismissingAction);
    for (const AlertAction& button : buttons) {
        UIKit::UIAlertAction::Handler handler;
        // A button without a handler keeps an empty one, so there is no call to an empty function
        // on a tap.
        if (button.handler)
            handler = [weakAlert, run = button.handler](UIKit::UIAlertAction& tapped) {
                // If the alert is already gone, the tap does nothing.
                if (auto shown = weakAlert.lock()) run(*shown, tapped);
            };
        auto action = std::make_shared<UIKit::UIAlertAction>(button.title, button.style, std::move(handler));
        action->isEnabled = button.isEnabled;
        alert->addAction(action);
    }
    for (const auto& configure : customTextFields) alert->addTextField(configure);
    return alert;
}

tl::expected<void, Foundation::Error> PresentAlert::sideEffect(const MivellSideEffectContext& context) const {
    auto manager = internalManager(context);
    // Returns before the alert is shown, so success means only that it was queued. The block holds
    // the manager, which keeps it alive until the block has run.
    Dispatch::DispatchQueue::main().async([model = alertModel, manager] {
        presentWhenPossible(model, manager->dependencies().application(), manager->debugEvents(), false);
    });
    return {};
}

AlertModel PresentCopyOrShareAlert::alertModel(Vornic::DispatchFunction dispatch) const {
    // Copies the member instead of capturing this, because the action object may be gone when the
    // button is tapped.
    AlertAction copy{"Copy to clipboard", UIKit::UIAlertAction::Style::defaultStyle, true,
                     [content = content](UIKit::UIAlertController&, UIKit::UIAlertAction&) {
                         UIKit::UIPasteboard::general().setString(content);
                     }};
    AlertAction share{"Share to app", UIKit::UIAlertAction::Style::defaultStyle, true,
                      [content = content, dispatch = std::move(dispatch)](UIKit::UIAlertController&, UIKit::UIAlertAction&) {
                          // The sheet is opened by name through navigation, with the content
                          // handed over as its context.
                          dispatch(std::make_shared<Sardel::Show>(std::string(toString(MivellScreen::mivellShareSheet)),
                                                                  false, UIActivityVCNavigationContext{content}));
                      }};
    return {title, message, {std::move(copy), std::move(share)}, {}, AlertAction::cancel("Cancel")};
}

tl::expected<void, Foundation::Error> PresentCopyOrShareAlert::sideEffect(const MivellSideEffectContext& context) const {
    // The context is only a reference here, while the share button dispatches later, so the
    // handler gets its own copy of the store.
    Vornic::AnySideEffectContext store = context;
    context.dispatch(PresentAlert(alertModel([store](Vornic::DispatchablePtr action) { return store.dispatch(std::move(action)); })));
    return {};
}

std::string_view toString(MivellScreen screen) {
    // These names must stay the same as those in mivellScreenFromString, so that a screen turned
    // into text can be turned back.
    return screen == MivellScreen::mivellSecretMenu ? "mivellSecretMenu" : "mivellShareSheet";
}

std::optional<MivellScreen> mivellScreenFromString(std::string_view text) {
    if (text == "mivellSecretMenu") return MivellScreen::mivellSecretMenu;
    if (text == "mivellShareSheet") return MivellScreen::mivellShareSheet;
    // Text that matches neither name exactly, including different letter case, gives nullopt.
    return std::nullopt;
}

} // namespace Mivell
