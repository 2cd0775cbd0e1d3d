/*
 * Declares the home list's message, feedback and separator cells. Each is made through its static
 * make(), which creates the subviews that the layout then relies on. The message cell alone takes
 * a model; it offers its height as a static function, so that the list can size the item without
 * having a cell.
 */
#pragma once

#include "App/Shared/Components/MessageBubble.hpp"
#include "App/UI/Home/HomeVM.hpp"
#include "App/UI/Home/Subviews/GestureTarget.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Controls/UIFeedbackGenerator.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"

#include <functional>
#include <memory>
#include <optional>

// The coach's avatar and message bubble; a swipe to the left dismisses it.
class MessageCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<MessageCellVM> {
public:
    // These measures feed both height() and layoutSubviews(), so a change here moves the two
    // together.
    static constexpr UIKit::CGFloat coachImageSize = 44;
    static constexpr UIKit::CGFloat topInset = 20;
    static constexpr UIKit::CGFloat leftInset = 26;
    static constexpr UIKit::CGFloat bubbleSpacing = 9;
    static constexpr UIKit::CGFloat rightInset = 26;
    // Takes effect on wide lists: the margins and the avatar add up to 105, so the bubble stops
    // growing at a width of 461.
    static constexpr UIKit::CGFloat maxBubbleWidth = 356;
    static constexpr UIKit::CGFloat bottomInset = 10;

    static std::shared_ptr<MessageCell> make();
    ~MessageCell() override;

    // Called once the slide to the left has finished, not when the finger lifts. A swipe that
    // springs back does not call it.
    std::function<void()> didInteractToDismiss;

    const std::shared_ptr<Components::MessageBubble>& textBubble() const { return textBubble_; }
    const std::shared_ptr<UIKit::UIImageView>& coachImage() const { return coachImage_; }
    const std::shared_ptr<UIKit::UIPanGestureRecognizer>& panGestureRecognizer() const { return pan_; }
    // The home list's height for this cell at `width`.
    static UIKit::CGFloat height(const std::optional<MessageCellVM>& model, UIKit::CGFloat width);
    static std::optional<Components::MessageBubbleAction> bubbleAction(std::optional<Models::MessageAction> action);

    void update(const std::optional<MessageCellVM>& oldModel) override;
    void layoutSubviews() override;
    void prepareForReuse() override;
    // Called through the pan target's closure; recognizers other than a pan are ignored.
    void handlePanGesture(UIKit::UIGestureRecognizer& recognizer);

private:
    void setup();
    // The flag says whether to report the dismissal after the move.
    void moveContent(UIKit::CGRect frame, bool dismiss);

    std::shared_ptr<UIKit::UIImageView> coachImage_;
    std::shared_ptr<Components::MessageBubble> textBubble_;
    std::shared_ptr<UIKit::UIImpactFeedbackGenerator> dismissFeedback_;
    std::shared_ptr<GestureTarget> panTarget_;
    std::shared_ptr<UIKit::UIPanGestureRecognizer> pan_;
    // The content's frame when the pan began: the base for each move, and the place to return to.
    UIKit::CGRect initialContentViewFrame_;
};

// "Got feedback or questions? Tell us!"
class FeedbackCell : public UIKit::UICollectionViewCell {
public:
    // Use this and not the constructor, which leaves the button null while the layout dereferences
    // it.
    static std::shared_ptr<FeedbackCell> make();
    // Looked up at each tap, so it can be set after make().
    std::function<void()> didTapFeedback;
    const std::shared_ptr<SardelElements::TextButton>& feedbackButton() const { return feedbackButton_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<SardelElements::TextButton> feedbackButton_;
};

// A thin grey line across most of the width.
class SeparatorCell : public UIKit::UICollectionViewCell {
public:
    static std::shared_ptr<SeparatorCell> make();
    const std::shared_ptr<UIKit::UIView>& separator() const { return separator_; }
    void layoutSubviews() override;

private:
    std::shared_ptr<UIKit::UIView> separator_;
};
