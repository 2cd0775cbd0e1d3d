#pragma once

#include "App/Shared/Components/MessageBubble.hpp"
#include "App/State/Coach.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

// The chat cells of the onboarding, shared with the class-feedback, review
// and profile chats: a coach or user message, and the user's answer cells.
// Cells never dispatch: they report through their userDid... / did...
// closures, which stay unset until the screen sets them.
namespace OnboardingCells {

using UIKit::CGFloat;

// The id a chat cell gives the view that carries its answer (or bubble) at
// chat position `index`, so that the same position of two screens animates
// from one into the other.
std::string containerTransitionId(int index);
std::string avatarTransitionId(int index);

// Marks `view` with the id and a single fade; clears id and modifiers.
void markWithFade(UIKit::UIView& view, const std::string& id);
void clearMarks(UIKit::UIView& view);
// Clears id and modifiers and puts the library's default timings back.
void clearMarksAndParameters(UIKit::UIView& view);

// Adds a tap recogniser covering `view` that runs `action`; the recogniser
// and its target live as long as the view. Gives the recogniser.
std::shared_ptr<UIKit::UIGestureRecognizer> addTapAction(UIKit::UIView& view, std::function<void()> action);

// Lays `view` out against the edges of `parent` (its superview) with the four
// insets, in the order left, right, top, bottom.
void pinToEdges(UIKit::UIView& view, const UIKit::UIView& parent, CGFloat left, CGFloat right, CGFloat top,
                CGFloat bottom);

// The look of the user's answer box: a light violet at 0.2, corner radius 4,
// and a mask rounding every corner but the top-right one, like a bubble
// pointing to the user's side. The radius is min(height, 21) unless given.
// Run it after the box got its frame.
void applyAnswerContainerLook(UIKit::UIView& container, const UIKit::UIColor& background,
                              std::optional<CGFloat> maskRadius = std::nullopt);
UIKit::UIColor answerContainerColor();

// The base of every chat cell. Made through makeChatCell, which runs setup()
// then style() once the cell is shared.
class OnboardingChatCell : public UIKit::UICollectionViewCell {
public:
    explicit OnboardingChatCell(UIKit::CGRect frame = UIKit::CGRect()) : UICollectionViewCell(frame) {}

    virtual void setup() {}
    virtual void style() {}
    // Marks the view that carries the cell's answer with the chat position.
    virtual void setupTransitionIdentifiers(int index) { (void)index; }
    // Clears every mark setupTransitionIdentifiers may have left.
    virtual void clearTransitionIdentifiers() { clearMarks(*this); }
};

template <class Cell, class... Args>
std::shared_ptr<Cell> makeChatCell(Args&&... args) {
    auto cell = std::make_shared<Cell>(std::forward<Args>(args)...);
    cell->setup();
    cell->style();
    return cell;
}

struct OnboardingMessageCellVM {
    std::optional<std::string> message;
    Models::Coach coach = Models::Coach::firstCoach;
    bool isCoachMessage = true;
    friend bool operator==(const OnboardingMessageCellVM&, const OnboardingMessageCellVM&) = default;
};

// A message of the chat: the coach's avatar and a bubble; a user message keeps
// the avatar's place with the avatar invisible.
class OnboardingMessageCell : public OnboardingChatCell, public SardelElements::ConfigurableCell<OnboardingMessageCellVM> {
public:
    static constexpr CGFloat avatarSize = 44, avatarLeft = 26, topInset = 10, avatarGap = 9, rightInset = 26,
                             bottomInset = 20;

    explicit OnboardingMessageCell(UIKit::CGRect frame = UIKit::CGRect());

    std::function<void()> userDidTapCell;

    // 0.01 for no text; else the bubble's height for the width left beside
    // the avatar, at least the avatar's, plus the insets.
    static CGFloat height(const std::optional<std::string>& text, CGFloat width);

    void setup() override;
    void update(const std::optional<OnboardingMessageCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;
    void didTapCell();

    const std::shared_ptr<UIKit::UIImageView>& coachImage() const { return coachImage_; }
    const std::shared_ptr<Components::MessageBubble>& textBubble() const { return textBubble_; }

private:
    std::shared_ptr<UIKit::UIImageView> coachImage_;
    std::shared_ptr<Components::MessageBubble> textBubble_;
};

// Gives the bubble's body the transition id with a fade.
void setTransition(Components::MessageBubble& bubble, const std::string& id);

// The coach's avatar asset name.
std::string avatarAssetName(Models::Coach coach);

} // namespace OnboardingCells
