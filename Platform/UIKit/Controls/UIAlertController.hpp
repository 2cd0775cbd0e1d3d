#pragma once

#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Views/UIResponder.hpp"
#include "Platform/UIKit/Views/UIView.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UIAlertController;

// One button of an alert.
class UIAlertAction : public Foundation::NSObject {
public:
    enum class Style { defaultStyle = 0, cancel = 1, destructive = 2 };
    using Handler = std::function<void(UIAlertAction&)>;

    UIAlertAction(std::optional<std::string> title, Style style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

    const std::optional<std::string>& title() const { return title_; }
    Style style() const { return style_; }
    const Handler& handler() const { return handler_; }
    bool isEnabled = true;

private:
    std::optional<std::string> title_;
    Style style_;
    Handler handler_;
};

// A text field inside an alert.
class UIAlertTextField : public UIView, public UIKeyInput {
public:
    std::string text;
    std::string placeholder;
    bool isSecureTextEntry = false;

    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::string& typed) override;
    void deleteBackward() override;
    std::string displayedText() const override;
    void touchesEnded(const UITouches&, const UIEvent*) override { becomeFirstResponder(); }
    void touchesBegan(const UITouches&, const UIEvent*) override {}
};

// Where an action sheet points to on a large screen.
struct UIPopoverPresentation {
    std::weak_ptr<UIView> sourceView;
    CGRect sourceRect;
};

// An alert or an action sheet: title, message, buttons in the order they
// were added and text fields. A tap on a button runs its handler and then
// dismisses the alert (animated).
class UIAlertController : public UIViewController {
public:
    enum class Style { actionSheet = 0, alert = 1 };

    UIAlertController(std::optional<std::string> title, std::optional<std::string> message, Style preferredStyle);

    const std::optional<std::string>& alertTitle() const { return alertTitle_; }
    const std::optional<std::string>& message() const { return message_; }
    Style preferredStyle() const { return style_; }

    void addAction(const std::shared_ptr<UIAlertAction>& action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    std::shared_ptr<UIAlertAction> preferredAction;
    void addTextField(const std::function<void(UIAlertTextField&)>& configurationHandler);
    const std::vector<std::shared_ptr<UIAlertTextField>>& textFields() const { return textFields_; }
    UIPopoverPresentation& popoverPresentationController() { return popover_; }

    // What a tap on the button at `index` does.
    void tapAction(std::size_t index);

protected:
    std::shared_ptr<UIView> loadView() override;
    void viewWillLayoutSubviews() override;

private:
    std::optional<std::string> alertTitle_;
    std::optional<std::string> message_;
    Style style_;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::vector<std::shared_ptr<UIAlertTextField>> textFields_;
    UIPopoverPresentation popover_;
    std::shared_ptr<UIView> box_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UILabel> messageLabel_;
    std::vector<std::shared_ptr<UILabel>> buttons_;
    bool contentChanged_ = true;

    void rebuildContent();
};

// The share sheet: the items to share, offered to the system's activities.
class UIActivityViewController : public UIViewController {
public:
    UIActivityViewController(std::vector<std::any> activityItems, std::vector<std::shared_ptr<Foundation::NSObject>> applicationActivities);

    const std::vector<std::any>& activityItems() const { return items_; }
    const std::vector<std::shared_ptr<Foundation::NSObject>>& applicationActivities() const { return activities_; }
    // Told when the sheet closes: the activity type chosen (none) and whether it completed.
    std::function<void(std::optional<std::string> activityType, bool completed)> completionWithItemsHandler;

protected:
    std::shared_ptr<UIView> loadView() override;
    void viewWillLayoutSubviews() override;

private:
    std::vector<std::any> items_;
    std::vector<std::shared_ptr<Foundation::NSObject>> activities_;
    std::shared_ptr<UIView> panel_;
};

} // namespace UIKit
