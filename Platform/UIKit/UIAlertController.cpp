/*
 * Builds two modal screens out of plain views: an alert or action sheet, and a panel that shows
 * shared text with a Close button. Each loadView creates the dimmed root and its container, and
 * viewWillLayoutSubviews gives the frames, so loading must come first. The alert refills its box
 * from its title, message, fields and actions on every layout pass. A tap on one of its buttons
 * travels by index to tapAction, which runs the action's handler and then dismisses the alert.
 */
#include "Platform/UIKit/UIAlertController.hpp"

#include "Platform/Runtime/FatalError.hpp"
#include "Platform/UIKit/UIScreen.hpp"

#include <algorithm>

namespace UIKit {

namespace {

class TextBox : public UIView {
public:
    explicit TextBox(std::string text) : text_(std::move(text)) {}
    std::string displayedText() const override { return text_; }

private:
    std::string text_;
};

// Refers to its action by position, which stays valid because addAction appends at the end. The
// alert owns the box that holds this button, so a strong pointer back would form a cycle and keep
// both alive.
class ActionButton : public UIView {
public:
    ActionButton(std::weak_ptr<UIAlertController> alert, std::size_t index, std::string title)
        : alert_(std::move(alert)), index_(index), title_(std::move(title)) {}
    std::string displayedText() const override { return title_; }
    void touchesBegan(const UITouches&, const UIEvent*) override {}
    void touchesEnded(const UITouches& touches, const UIEvent*) override {
        // Lifting the finger outside the button cancels the tap; just the first touch is looked
        // at.
        if (touches.empty() || !pointInside(touches.front()->location(this), nullptr)) return;
        if (auto alert = alert_.lock()) alert->tapAction(index_);
    }

private:
    std::weak_ptr<UIAlertController> alert_;
    std::size_t index_;
    std::string title_;
};

// Lines a text takes in a box, at about 7 points a character.
CGFloat textHeight(const std::string& text, CGFloat width, CGFloat lineHeight) {
    if (text.empty()) return 0;
    // An alert's inner width of 238 gives 34 characters a line. The minimum of 1 keeps the
    // division below from dividing by zero in a very narrow box. Length is counted in bytes.
    std::size_t perLine = std::max<std::size_t>(1, static_cast<std::size_t>(width / 7));
    std::size_t lines = 0;
    std::size_t start = 0;
    // The test includes start == size so that a final newline adds an empty line: "a\n" counts as
    // two.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        std::size_t length = (end == std::string::npos ? text.size() : end) - start;
        // Rounds up, so 50 bytes at 34 a line take (50 + 33) / 34 = 2 lines. An empty paragraph
        // still takes one.
        lines += std::max<std::size_t>(1, (length + perLine - 1) / perLine);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lineHeight * static_cast<CGFloat>(lines);
}

} // namespace

// A lone newline acts as the Return key and ends editing; other input is appended at the end, even
// if it contains a newline.
void UIAlertTextField::insertText(const std::string& typed) {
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
    // cut now stands on the character's first byte, as the loop stepped back over continuation
    // bytes (10xxxxxx). For a two-byte "é" it moves from 1 to 0 and both bytes go.
    text.erase(cut);
}

std::string UIAlertTextField::displayedText() const {
    // The placeholder is shown unmasked even in a secure field.
    if (text.empty()) return placeholder;
    return isSecureTextEntry ? std::string(text.size(), '*') : text;
}

UIAlertController::UIAlertController(std::optional<std::string> title, std::optional<std::string> message,
                                     Style preferredStyle)
    : alertTitle_(std::move(title)), message_(std::move(message)), style_(preferredStyle) {
    modalPresentationStyle = UIModalPresentationStyle::custom;
    modalTransitionStyle = UIModalTransitionStyle::crossDissolve;
}

// The order of adding is the order of the buttons and of the indices tapAction receives. Layout
// and tapAction use the actions without a null check, so null is refused here.
void UIAlertController::addAction(const std::shared_ptr<UIAlertAction>& action) {
    Runtime::precondition(action != nullptr, "Can't add a missing alert action");
    actions_.push_back(action);
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UIAlertController::addTextField(const std::function<void(UIAlertTextField&)>& configurationHandler) {
    Runtime::precondition(style_ == Style::alert, "Text fields can only be added to an alert controller of style alert");
    auto field = std::make_shared<UIAlertTextField>();
    field->setBackgroundColor(UIColor::white());
    field->layer().borderWidth = 0.5;
    field->layer().borderColor = UIColor::white(0.7, 1);
    // Runs after the defaults are set, so the handler can override them.
    if (configurationHandler) configurationHandler(*field);
    textFields_.push_back(field);
    if (isViewLoaded()) view()->setNeedsLayout();
}

void UIAlertController::tapAction(std::size_t index) {
    if (index >= actions_.size()) return;
    auto action = actions_[index];
    if (!action->isEnabled) return;
    // The handler may release the last other reference to this alert; this one keeps it alive for
    // the dismissal check below.
    auto keep = std::static_pointer_cast<UIAlertController>(shared_from_this());
    if (action->handler()) action->handler()(*action);
    // The handler may already have dismissed the alert, in which case there is nothing left to do.
    if (presentingViewController() && !isBeingDismissed()) dismiss(true);
}

std::shared_ptr<UIView> UIAlertController::loadView() {
    auto view = std::make_shared<UIView>(UIScreen::main().bounds());
    view->setBackgroundColor(UIColor::white(0, 0.4));
    box_ = std::make_shared<UIView>();
    box_->setBackgroundColor(UIColor::white(0.97, 1));
    box_->layer().cornerRadius = 14;
    box_->setClipsToBounds(true);
    view->addSubview(box_);
    return view;
}

void UIAlertController::viewWillLayoutSubviews() {
    auto root = view();
    // Iterates over a copy because removal changes the box's own list. Text fields survive with
    // what was typed, since textFields_ holds them; labels and buttons are made anew.
    for (auto& sub : std::vector<std::shared_ptr<UIView>>(box_->subviews())) sub->removeFromSuperview();
    CGRect bounds = root->bounds();
    bool sheet = style_ == Style::actionSheet;
    // A sheet keeps 8 points free on each side up to a width of 400: a 375-point screen gives 359.
    CGFloat width = sheet ? std::min<CGFloat>(bounds.width() - 16, 400) : 270;
    CGFloat inner = width - 32;
    CGFloat y = 20;
    // Places a view at the current y, which the caller then advances. A negative w stands for the
    // inner width.
    auto place = [&](const std::shared_ptr<UIView>& v, CGFloat height, CGFloat x = 16, CGFloat w = -1) {
        v->setFrame(CGRect(x, y, w < 0 ? inner : w, height));
        box_->addSubview(v);
    };
    if (alertTitle_ && !alertTitle_->empty()) {
        CGFloat h = textHeight(*alertTitle_, inner, 22);
        place(std::make_shared<TextBox>(*alertTitle_), h);
        y += h + 4;
    }
    if (message_ && !message_->empty()) {
        CGFloat h = textHeight(*message_, inner, 18);
        place(std::make_shared<TextBox>(*message_), h);
        y += h;
    }
    for (auto& field : textFields_) {
        y += 8;
        place(field, 28);
        y += 28;
    }
    y += 16;
    std::weak_ptr<UIAlertController> weak = std::static_pointer_cast<UIAlertController>(shared_from_this());
    // Exactly two actions in an alert share one row; otherwise, and always in a sheet, they are
    // stacked at full width.
    bool sideBySide = !sheet && actions_.size() == 2;
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        auto button = std::make_shared<ActionButton>(weak, i, actions_[i]->title().value_or(""));
        button->layer().borderWidth = 0.5;
        button->layer().borderColor = UIColor::white(0.8, 1);
        if (sideBySide) {
            button->setFrame(CGRect(width / 2 * static_cast<CGFloat>(i), y, width / 2, 44));
            box_->addSubview(button);
        } else {
            place(button, 44, 0, width);
            y += 44;
        }
    }
    // The shared row is counted once, after the loop. With a one-line title and message, two
    // actions give 20 + 26 + 18 + 16 + 44 = 124 points; three stacked ones give 212.
    if (sideBySide) y += 44;
    CGFloat height = y;
    if (sheet) {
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
        // Items that do not hold a std::string are skipped. The others are joined one per line.
        if (auto* s = std::any_cast<std::string>(&item)) text += (text.empty() ? "" : "\n") + *s;
    }
    // The text must be added before the Close button, because viewWillLayoutSubviews tells the two
    // apart by position.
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
            // The completion holds a strong reference, so the controller lives until its handler
            // has been called. The handler is told that no activity was chosen and nothing
            // completed.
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
    // The panel grows by the bottom inset, so its contents, which end at 144 + 44 = 188, stay
    // above that area.
    CGFloat height = 220 + view()->safeAreaInsets().bottom;
    panel_->setFrame(CGRect(0, b.height() - height, b.width(), height));
    auto& parts = panel_->subviews();
    if (parts.size() == 2) {
        parts[0]->setFrame(CGRect(16, 16, b.width() - 32, 120));
        parts[1]->setFrame(CGRect(b.width() - 96, 144, 80, 44));
    }
}

} // namespace UIKit
