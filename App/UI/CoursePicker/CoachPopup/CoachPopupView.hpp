/*
 * Declares the two views of a confirm-or-cancel popup: an outer view that owns the dimming overlay
 * and the card, and the card that owns the picture, name, bubble and buttons. Each is driven by
 * its own model type through the setup, style, update and layoutSubviews overrides. The answer
 * leaves the card through onPopupDismissal as a single bool, while didTapOutside is the outer
 * view's own way out. Both callbacks start empty until an owner assigns them.
 */
#pragma once

#include "App/Shared/Components/MessageBubble.hpp"
#include "App/UI/CoursePicker/CoachPopup/CoachPopupVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>

namespace CoachPopup {

// The white card: the coach's picture and name, the question in a bubble,
// and the confirm and cancel buttons.
class CoachPopupContentView : public Sardel::ModellableView<CoachPopupContentVM> {
public:
    // Picks one of `count` pictures (a uniform integer in 0...count-1).
    explicit CoachPopupContentView(std::function<int(int)> randomBelow = {});
    void setup() override;
    void style() override;
    void update(const std::optional<CoachPopupContentVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    // The bubble's height at `width` plus 189.
    UIKit::CGFloat fittingHeight(UIKit::CGFloat width) const;

    // True for confirm, false for cancel.
    std::function<void(bool)> onPopupDismissal;

    const std::shared_ptr<UIKit::UIImageView>& coachImage() const { return coachImage_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<Components::MessageBubble>& message() const { return message_; }
    const std::shared_ptr<SardelElements::TextButton>& confirmButton() const { return confirmButton_; }
    const std::shared_ptr<SardelElements::TextButton>& cancelButton() const { return cancelButton_; }

private:
    // The constructor's default argument is an empty function, and calling an empty std::function
    // throws std::bad_function_call.
    std::function<int(int)> randomBelow_;
    // The member initializers create the subviews together with the card, so the accessors have
    // objects to return even before setup runs.
    std::shared_ptr<UIKit::UIImageView> coachImage_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<Components::MessageBubble> message_ = Sardel::makeView<Components::MessageBubble>();
    std::shared_ptr<SardelElements::TextButton> confirmButton_ = std::make_shared<SardelElements::TextButton>();
    std::shared_ptr<SardelElements::TextButton> cancelButton_ = std::make_shared<SardelElements::TextButton>();
};

// The popup: the card over a dimmed screen; fades and springs in and out.
class CoachPopupView : public Sardel::ModellableView<CoachPopupVM> {
public:
    // The trailing colon follows the Objective-C form for a selector with one argument, which
    // matches the single argument of perform.
    static constexpr std::string_view tapAction = "didTapBackground:";

    void setup() override;
    void style() override;
    void update(const std::optional<CoachPopupVM>& oldModel) override;
    void layoutSubviews() override;

    std::function<void()> didTapOutside;
    void didTapBackground() const;

    const std::shared_ptr<UIKit::UIView>& overlay() const { return overlay_; }
    const std::shared_ptr<CoachPopupContentView>& content() const { return content_; }

    // Both overrides get selectors as plain text, so a selector must be spelled the same wherever
    // it is registered and compared.
    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

private:
    std::shared_ptr<UIKit::UIView> overlay_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<CoachPopupContentView> content_ = Sardel::makeView<CoachPopupContentView>();
};

} // namespace CoachPopup
