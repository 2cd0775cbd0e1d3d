#pragma once

#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <memory>
#include <optional>
#include <string>

namespace UIKit {

class UITextView;

struct UITextViewDelegate {
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(UITextView&) { return true; }
    virtual void textViewDidBeginEditing(UITextView&) {}
    virtual void textViewDidEndEditing(UITextView&) {}
    virtual void textViewDidChange(UITextView&) {}
    // Whether a tapped link opens; yes by default.
    virtual bool shouldInteractWithURL(UITextView&, const Foundation::URL&) { return true; }
};

// Text of any length, wrapped at the view's width less the container inset
// and the line-fragment padding on each side. Links are drawn with
// linkTextAttributes laid over them, which until set are the view's tint
// colour (the system blue unless the view or a superview has one; a later
// tint shows from the next layout); a tap on one (in a selectable view)
// opens its URL through the application unless the delegate declines. An
// editable view becomes the first responder when tapped and takes typing at
// the end of its text, in the typing attributes.
class UITextView : public UIScrollView, public UIKeyInput {
public:
    explicit UITextView(CGRect frame = CGRect());

    std::string text() const { return text_.string(); }
    void setText(std::string text);
    const NSAttributedString& attributedText() const { return text_; }
    void setAttributedText(NSAttributedString text);
    UIFontPtr font() const { return font_; }
    void setFont(UIFontPtr font);
    const UIColor& textColor() const { return textColor_; }
    void setTextColor(UIColor color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    NSAttributes linkTextAttributes() const;
    void setLinkTextAttributes(NSAttributes attributes);
    const NSAttributes& typingAttributes() const { return typingAttributes_; }
    void setTypingAttributes(NSAttributes attributes) { typingAttributes_ = std::move(attributes); }

    bool isEditable() const { return editable_; }
    void setEditable(bool editable);
    bool isSelectable() const { return selectable_ || editable_; }
    void setSelectable(bool selectable) { selectable_ = selectable; }
    UIEdgeInsets textContainerInset() const { return containerInset_; }
    void setTextContainerInset(UIEdgeInsets insets);
    CGFloat lineFragmentPadding() const { return padding_; }
    void setLineFragmentPadding(CGFloat padding);
    void setDelegate(std::weak_ptr<UITextViewDelegate> delegate) { delegate_ = std::move(delegate); }

    // The label that draws the text, and where the text goes in the view.
    const std::shared_ptr<UILabel>& textLabel() const { return label_; }
    CGRect textRect() const;
    // The link under a point of the view, if any.
    std::optional<std::string> linkAt(CGPoint point) const;

    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool hasText() const override { return text_.length() > 0; }
    void insertText(const std::string& text) override;
    void deleteBackward() override;

    CGSize sizeThatFits(CGSize size) const override;
    void layoutSubviews() override;
    void touchesEnded(const UITouches& touches, const UIEvent* event) override;

private:
    void refresh();
    // The text as drawn: the link attributes laid over every link.
    NSAttributedString shownText() const;

    std::shared_ptr<UILabel> label_;
    NSAttributedString text_;
    UIFontPtr font_;
    UIColor textColor_ = UIColor::black();
    NSTextAlignment alignment_ = NSTextAlignment::natural;
    std::optional<NSAttributes> linkAttributes_;
    // The tint the links were last drawn in, while they follow it.
    std::optional<UIColor> linkTint_;
    NSAttributes typingAttributes_;
    bool editable_ = true;
    bool selectable_ = true;
    UIEdgeInsets containerInset_{8, 0, 8, 0};
    CGFloat padding_ = 5;
    std::weak_ptr<UITextViewDelegate> delegate_;
};

} // namespace UIKit
