/*
 * Shows the feedback sheet from a model and hands taps and typed text to whoever sets its
 * callbacks. It decides nothing about the steps: typing goes out through didChangeText, and what
 * follows comes back as a new model for update, which compares it with the old one.
 */
#pragma once

#include "App/Shared/Components/BlurrableView.hpp"
#include "App/UI/ClassFeedback/Feedback/FeedbackVM.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <functional>
#include <memory>
#include <string>

// The free-text feedback sheet over a blurred background, and the thanks card
// that replaces it once sent. The sheet and the send button follow the step
// and the keyboard purely by layout.
class FeedbackView : public Components::BlurrableView<FeedbackVM>, public UIKit::UITextViewDelegate {
public:
    FeedbackView();

    std::function<void()> didTapCloseButton;
    // May be left empty; a tap then does nothing.
    std::function<void()> didTapSendFeedback;
    // Gets the field's whole text after a change, not just the part typed.
    std::function<void(const std::string&)> didChangeText;

    void setup() override;
    void style() override;
    // oldModel is empty for the first model, which is drawn without transitions.
    void update(const std::optional<FeedbackVM>& oldModel) override;
    void layoutSubviews() override;
    void textViewDidChange(UIKit::UITextView& textView) override;

    // The constructor makes the subviews, so these pointers are set even before setup has attached
    // them.
    const std::shared_ptr<SardelElements::ImageButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UITextView>& userFeedback() const { return userFeedback_; }
    const std::shared_ptr<UIKit::UILabel>& placeholderText() const { return placeholderText_; }
    const std::shared_ptr<SardelElements::TextButton>& sendFeedbackButton() const { return sendFeedbackButton_; }
    const std::shared_ptr<UIKit::UIView>& sendFeedbackShadowView() const { return sendFeedbackShadowView_; }
    const std::shared_ptr<UIKit::UIView>& confirmationContainer() const { return confirmationContainer_; }
    const std::shared_ptr<UIKit::UILabel>& thanksLabel() const { return thanksLabel_; }

private:
    // Sets the card's opacity and scale at once; update calls it inside an animation block when
    // the card should pop.
    void applyThanksCard(FeedbackLS::Step step);

    std::shared_ptr<SardelElements::ImageButton> closeButton_;
    std::shared_ptr<UIKit::UILabel> title_;
    std::shared_ptr<UIKit::UITextView> userFeedback_;
    // A child of the text view, placed in its coordinates.
    std::shared_ptr<UIKit::UILabel> placeholderText_;
    std::shared_ptr<SardelElements::TextButton> sendFeedbackButton_;
    // Follows the button's frame and is hidden while the text is empty.
    std::shared_ptr<UIKit::UIView> sendFeedbackShadowView_;
    // Placed by centre and bounds, since its transform scales it.
    std::shared_ptr<UIKit::UIView> confirmationContainer_;
    std::shared_ptr<UIKit::UIImageView> checkmark_;
    std::shared_ptr<UIKit::UILabel> thanksLabel_;
    // The sheet's slide when the step moves it.
    std::shared_ptr<Components::FrameSteps> slide_;
};
