/*
 * Declares a text field together with the delegate that can veto or observe its editing. The field
 * is both a control and a key input: a tap makes it first responder, after which insertText and
 * deleteBackward change the text. Subclasses adjust the layout by overriding the rect methods,
 * while the label and its clipping view stay private.
 */
#pragma once

#include "Platform/UIKit/Controls/UIControl.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <memory>
#include <optional>
#include <string>

namespace UIKit {

class UITextField;

// Each method has a default that permits or does nothing, so a delegate overrides only what it
// needs. The should-methods are asked before the change, the did-methods are called after it.
struct UITextFieldDelegate {
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(UITextField&) { return true; }
    virtual void textFieldDidBeginEditing(UITextField&) {}
    virtual void textFieldDidEndEditing(UITextField&) {}
    virtual bool textFieldShouldReturn(UITextField&) { return true; }
    // Whether the bytes [location, location + length) of the text may become `replacement`.
    virtual bool shouldChangeCharacters(UITextField&, std::size_t, std::size_t, const std::string&) { return true; }
};

enum class UITextFieldViewMode { never, whileEditing, unlessEditing, always };
enum class UIReturnKeyType { defaultKey, go, done, next, search, send };

// One line of editable text with a placeholder shown while it is empty.
// Typing goes to the first responder: the field becomes it when tapped.
class UITextField : public UIControl, public UIKeyInput {
public:
    explicit UITextField(CGRect frame = CGRect());

    const std::string& text() const { return text_; }
    // Replaces the text directly: the delegate is not asked and no editing-changed action is sent,
    // unlike with typed input.
    void setText(std::string text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string placeholder);
    const std::optional<NSAttributedString>& attributedPlaceholder() const { return attributedPlaceholder_; }
    // Also replaces the plain placeholder with this one's string, or with an empty string for
    // nullopt.
    void setAttributedPlaceholder(std::optional<NSAttributedString> placeholder);
    UIFontPtr font() const { return font_; }
    // Null selects the system font at 17 points.
    void setFont(UIFontPtr font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode mode) { clearButtonMode_ = mode; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType type) { returnKeyType_ = type; }
    bool enablesReturnKeyAutomatically() const { return enablesReturnAutomatically_; }
    void setEnablesReturnKeyAutomatically(bool enables) { enablesReturnAutomatically_ = enables; }
    bool autocorrection() const { return autocorrection_; }
    void setAutocorrection(bool on) { autocorrection_ = on; }
    bool autocapitalization() const { return autocapitalization_; }
    void setAutocapitalization(bool on) { autocapitalization_ = on; }
    // Held weakly, so the caller must keep the delegate alive. Once it is gone, the field acts as
    // if each question had been answered with yes.
    void setDelegate(std::weak_ptr<UITextFieldDelegate> delegate) { delegate_ = std::move(delegate); }
    // Editing has no flag of its own; it is the first responder status, so the two cannot
    // disagree.
    bool isEditing() const { return isFirstResponder(); }

    // Where the text, the text while editing and the placeholder go; subclasses inset them.
    virtual CGRect textRect(CGRect bounds) const;
    // Both this and placeholderRect fall back on textRect, so overriding that one alone moves all
    // three.
    virtual CGRect editingRect(CGRect bounds) const { return textRect(bounds); }
    virtual CGRect placeholderRect(CGRect bounds) const { return textRect(bounds); }

    // A disabled field declines the focus.
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool hasText() const override { return !text_.empty(); }
    // Appends at the end of the text; a lone "\n" is handled as the return key instead.
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;
    std::string displayedText() const override { return {}; }

private:
    // The common path of typing and deleting: asks the delegate, changes the text, then sends
    // editing-changed. The byte range must start within the text or at its end, since
    // std::string::replace throws otherwise.
    void replace(std::size_t location, std::size_t length, const std::string& replacement);
    // To be called after a change to text, placeholder, font, colour or alignment; the label does
    // not follow these fields by itself.
    void refresh();

    // The label sits in a view of the text's rect, which clips it while an
    // edited text wider than the rect shows its end.
    std::shared_ptr<UIView> textArea_;
    std::shared_ptr<UILabel> label_;
    // UTF-8 bytes, so size() is not a character count.
    std::string text_;
    std::string placeholder_;
    std::optional<NSAttributedString> attributedPlaceholder_;
    UIFontPtr font_;
    UIColor textColor_ = UIColor::black();
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewMode::never;
    UIReturnKeyType returnKeyType_ = UIReturnKeyType::defaultKey;
    bool enablesReturnAutomatically_ = false;
    bool autocorrection_ = true;
    bool autocapitalization_ = true;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};

} // namespace UIKit
