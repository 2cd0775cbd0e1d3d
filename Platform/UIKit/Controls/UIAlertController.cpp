/*
 * Builds and lays out an alert or action sheet, and a simple share panel. Adding an action or a
 * field marks the alert's content as changed; its next layout rebuilds the subviews if so, then
 * stacks them from top to bottom and sizes the box to fit. A tap travels from a button through a
 * weak pointer to tapAction, which runs the handler and then dismisses. The share panel lists its
 * text items and reports through its completion handler once it has been closed.
 */
#include "Platform/UIKit/Controls/UIAlertController.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <algorithm>
#include <cmath>

namespace UIKit {

namespace {

class TextBox : public UIView {
public:
    explicit TextBox(std::string text) : text_(std::move(text)) {}
    std::string displayedText() const override { return text_; }

private:
    std::string text_;
};

// Disabled wins over the style, so a disabled destructive action is grey, not red.
UIColor buttonColor(const UIAlertAction& action) {
    if (!action.isEnabled) return UIColor::systemGray();
    return action.style() == UIAlertAction::Style::destructive ? UIColor::systemRed() : UIColor::systemBlue();
}

// A button of the alert: its title semibold for the cancel action; its colour
// (buttonColor) is set by each layout of the alert.
class ActionButton : public UILabel {
public:
    // The index is the action's position in the alert's list; it stays right because that list
    // only grows at its end. The alert owns its buttons, so the pointer back is weak to avoid an
    // ownership cycle.
    ActionButton(std::weak_ptr<UIAlertController> alert, std::size_t index, const UIAlertAction& action)
        : alert_(std::move(alert)), index_(index) {
        setText(action.title().value_or(""));
        setTextAlignment(NSTextAlignment::center);
        setFont(action.style() == UIAlertAction::Style::cancel ? UIFont::systemFont(17, UIFont::Weight::semibold)
                                                               : UIFont::systemFont(17));
        setUserInteractionEnabled(true);
        layer().borderWidth = 0.5;
        layer().borderColor = UIColor::white(0.8, 1);
    }
    // Left empty so the base class's handling does not run for the start of a touch; the tap
    // counts on release.
    void touchesBegan(const UITouches&, const UIEvent*) override {}
    void touchesEnded(const UITouches& touches, const UIEvent*) override {
        // Lifting the finger outside the button calls the tap off.
        if (touches.empty() || !pointInside(touches.front()->location(this), nullptr)) return;
        if (auto alert = alert_.lock()) alert->tapAction(index_);
    }

private:
    std::weak_ptr<UIAlertController> alert_;
    std::size_t index_;
};

std::shared_ptr<UILabel> makeTextLabel(const std::string& text, UIFontPtr font) {
    auto label = std::make_shared<UILabel>();
    label->setText(text);
    label->setFont(std::move(font));
    label->setTextAlignment(NSTextAlignment::center);
    // Zero means no limit on lines, so long text wraps and the alert's layout can measure its full
    // height.
    label->setNumberOfLines(0);
    label->setLineBreakMode(NSLineBreakMode::byWordWrapping);
    return label;
}

} // namespace

void UIAlertTextField::insertText(const std::string& typed) {
    // Only a lone newline counts as the return key and ends editing; a longer string that contains
    // one is added whole.
    if (typed == "\n") {
        resignFirstResponder();
        return;
    }
    text += typed;
}

void UIAlertTextField::deleteBackward() {
    if (text.empty()) return;
    // Drop one UTF-8 character.
    std::size_t cut = text.size() - 1;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The loop has stepped back over continuation bytes (10xxxxxx) to the lead byte. For "aé",
    // bytes 61 C3 A9, cut goes from 2 to 1 and "a" is left. A letter followed by a separate
    // combining mark loses only the mark.
    text.erase(cut);
}

std::string UIAlertTextField::displayedText() const {
    // The placeholder is shown as it is, even in a secure field. Masking changes only what is
    // returned here; text keeps what was typed.
    if (text.empty()) return placeholder;
    return isSecureTextEntry ? std::string(text.size(), '*') : text;
}

UIAlertController::UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                                     Style preferredStyle)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(preferredStyle) {
    modalPresentationStyle = UIModalPresentationStyle::custom;
    modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
}

// A null action is refused here because the rebuild and the taps dereference the entries without
// checking. Before the view is loaded no layout is requested, as the raised flag makes the first
// layout build everything.
void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action) {
    Runtime::precondition(action != nullptr, "Can't add a missing alert action");
    actions_.push_back(action);
    contentChanged_ = true;
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UIAlertController::addTextField(const std::function<void(UIAlertTextField&)>& configurationHandler) {
    Runtime::precondition(style_ == Style::alert, "Text fields can only be added to an alert controller of style alert");
    auto field = std::make_shared<UIAlertTextField>();
    field->setBackgroundColor(UIColor::white());
    field->layer().borderWidth = 0.5;
    field->layer().borderColor = UIColor::white(0.7, 1);
    // Runs after the default look is set, so the handler can override it, and before the field is
    // stored, so the field is not yet in textFields() during the call. An empty handler is
    // skipped.
    if (configurationHandler) configurationHandler(*field);
    textFields_.push_back(field);
    contentChanged_ = true;
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UIAlertController::tapAction(std::size_t index) {
    if (index >= actions_.size()) return;
    // A copy of the pointer, so the action outlives its handler even if that handler adds actions
    // and the vector reallocates.
    auto action = actions_[index];
    if (!action->isEnabled) return;
    // Holds the controller alive until this method returns, in case the handler drops the last
    // other reference to it.
    auto keep = std::static_pointer_cast<UIAlertController>(shared_from_this());
    if (action->handler()) action->handler()(*action);
    // Checked after the handler, which may already have dismissed the alert or started to; a
    // second dismissal is then skipped.
    if (presentingViewController() && !isBeingDismissed()) dismiss(true);
}

std::shared_ptr<UIView> UIAlertController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::main().bounds());
    view->setBackgroundColor(UIColor::white(0, 0.4));
    box_ = std::make_shared<UIView>();
    box_->setBackgroundColor(UIColor::white(0.97, 1));
    box_->layer().cornerRadius = 14;
    // Without clipping, the square corners of the bottom buttons would stick out past the box's
    // rounded ones.
    box_->setClipsToBounds(true);
    view->addSubview(box_);
    // The new box is empty, so the next layout has to fill it even if an earlier one was already
    // filled.
    contentChanged_ = true;
    return view;
}

// The title, message, fields and buttons are made once (again only after an
// action or a field is added); a layout only places them.
void UIAlertController::rebuildContent() {
    // Walks a copy of the list, because removing a subview changes the list it sits in.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(box_->subviews())) sub->removeFromSuperview();
    titleLabel_ = nullptr;
    messageLabel_ = nullptr;
    buttons_.clear();
    if (alertTitle_ && !alertTitle_->empty()) {
        titleLabel_ = makeTextLabel(*alertTitle_, UIFont::systemFont(17, UIFont::Weight::semibold));
        box_->addSubview(titleLabel_);
    }
    if (message_ && !message_->empty()) {
        messageLabel_ = makeTextLabel(*message_, UIFont::systemFont(13));
        box_->addSubview(messageLabel_);
    }
    // The same field objects go back in, so typed text survives a rebuild; labels and buttons are
    // made anew.
    for (auto& field : textFields_) box_->addSubview(field);
    // Needs the controller to be owned by a shared_ptr already, which rules out calling this from
    // its constructor.
    std::weak_ptr<UIAlertController> weak = std::static_pointer_cast<UIAlertController>(shared_from_this());
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        auto button = std::make_shared<ActionButton>(weak, i, *actions_[i]);
        box_->addSubview(button);
        buttons_.push_back(std::move(button));
    }
    contentChanged_ = false;
}

// Keeps y as the running top edge of the next item, so the order of these steps is the order on
// screen, and its final value is the box's height.
void UIAlertController::viewWillLayoutSubviews() {
    if (contentChanged_) rebuildContent();
    auto root = view();
    CGRect bounds = root->bounds();
    bool sheet = style_ == Style::actionSheet;
    // A sheet leaves 8 points on each side up to a width of 400: bounds of 390 give 374. An alert
    // is 270 wide whatever the screen, leaving 238 for text.
    CGFloat width = sheet ? std::min<CGFloat>(bounds.width() - 16, 400) : 270;
    CGFloat inner = width - 32;
    CGFloat y = 20;
    auto placeText = [&](const std::shared_ptr<UILabel>& label) {
        // The height of 10000 stands for unlimited, so only the width constrains the text.
        // Rounding up keeps a fractional height from cutting off the last line.
        CGFloat height = std::ceil(label->sizeThatFits(CGSize(inner, 10000)).height);
        label->setFrame(CGRect(16, y, inner, height));
        y += height;
    };
    if (titleLabel_) {
        placeText(titleLabel_);
        if (messageLabel_) y += 4;
    }
    if (messageLabel_) placeText(messageLabel_);
    for (auto& field : textFields_) {
        y += 8;
        field->setFrame(CGRect(16, y, inner, 28));
        y += 28;
    }
    y += 20;
    // Exactly two buttons in an alert share a row; other counts, and sheets, stack them at full
    // width.
    bool sideBySide = !sheet && buttons_.size() == 2;
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i]->setTextColor(buttonColor(*actions_[i])); // an action may be enabled or disabled while shown
        if (sideBySide) {
            buttons_[i]->setFrame(CGRect(width / 2 * static_cast<CGFloat>(i), y, width / 2, 44));
        } else {
            buttons_[i]->setFrame(CGRect(0, y, width, 44));
            y += 44;
        }
    }
    // The shared row is counted once, after the loop, because both buttons need the same y. With
    // two buttons and no text or fields the box is 20 + 20 + 44 = 84 high.
    if (sideBySide) y += 44;
    CGFloat height = y;
    if (sheet) {
        // The sheet floats 8 points above the safe area: an inset of 34 puts its lower edge 42
        // points above the bottom.
        CGFloat bottom = root->safeAreaInsets().bottom + 8;
        box_->setFrame(CGRect((bounds.width() - width) / 2, bounds.height() - bottom - height, width, height));
    } else {
        box_->setFrame(CGRect((bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height));
    }
}

UIActivityViewController::UIActivityViewController(std::vector<std::any> activityItems,
                                                   std::vector<std::shared_ptr<Foundation::NSObject>> activities)
    : items_(std::move(activityItems)), activities_(std::move(activities)) {}

std::shared_ptr<UIView> UIActivityViewController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::main().bounds());
    view->setBackgroundColor(UIColor::white(0, 0.2));
    panel_ = std::make_shared<UIView>();
    panel_->setBackgroundColor(UIColor::white(0.95, 1));
    panel_->layer().cornerRadius = 12;
    view->addSubview(panel_);
    std::string text;
    for (auto& item : items_) {
        // The cast matches only items stored as std::string; other types, string literals among
        // them, yield null and are left out. Items "a" and "b" become "a\nb".
        if (auto* s = std::any_cast<std::string>(&item)) text += (text.empty() ? "" : "\n") + *s;
    }
    // Must be added before the close button, since the layout finds the two by position.
    panel_->addSubview(std::make_shared<TextBox>(text));
    std::weak_ptr<UIActivityViewController> weak = std::static_pointer_cast<UIActivityViewController>(shared_from_this());
    class CloseButton : public UIView {
    public:
        explicit CloseButton(std::weak_ptr<UIActivityViewController> owner) : owner_(std::move(owner)) {}
        std::string displayedText() const override { return "Close"; }
        void touchesBegan(const UITouches&, const UIEvent*) override {}
        void touchesEnded(const UITouches&, const UIEvent*) override {
            auto owner = owner_.lock();
            if (!owner) return;
            // The completion captures a strong pointer, so the controller lives until its handler
            // has been told: no activity chosen, not completed.
            owner->dismiss(true, [owner] {
                if (owner->completionWithItemsHandler) owner->completionWithItemsHandler(std::nullopt, false);
            });
        }

    private:
        std::weak_ptr<UIActivityViewController> owner_;
    };
    panel_->addSubview(std::make_shared<CloseButton>(weak));
    return view;
}

void UIActivityViewController::viewWillLayoutSubviews() {
    CGRect b = view()->bounds();
    // The safe area is added to the height, so the panel reaches the screen's edge while its
    // contents, which end at 188, stay clear of the inset.
    CGFloat height = 220 + view()->safeAreaInsets().bottom;
    panel_->setFrame(CGRect(0, b.height() - height, b.width(), height));
    auto& parts = panel_->subviews();
    if (parts.size() == 2) {
        parts[0]->setFrame(CGRect(16, 16, b.width() - 32, 120));
        parts[1]->setFrame(CGRect(b.width() - 96, 144, 80, 44));
    }
}

} // namespace UIKit
