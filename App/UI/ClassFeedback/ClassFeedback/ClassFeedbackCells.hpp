/*
 * Declares the cells that ask for feedback on a class and the models they are drawn from. The two
 * pickers own their three children for their whole life and pass them models of their own, so
 * outside code sets the picker's model and callback rather than those of the children. A choice is
 * reported but not stored here: it becomes visible when a new model carrying the selection is set.
 * The models compare by value, which lets an option card skip an unchanged update.
 */
#pragma once

#include "App/Models/Level.hpp"
#include "App/State/UIState.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

using ClassFeedbackEmoji = UIState::ClassFeedbackState::Emoji;

struct ClassFeedbackEmojiCellVM {
    ClassFeedbackEmoji emoji = ClassFeedbackEmoji::first;
    friend bool operator==(const ClassFeedbackEmojiCellVM&, const ClassFeedbackEmojiCellVM&) = default;
};

// One emoji picture: an emoji of the picker, and the user's answer in the chat.
class ClassFeedbackEmojiCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<ClassFeedbackEmojiCellVM> {
public:
    // Use this rather than the constructor, which leaves the image view null although update and
    // layout rely on it.
    static std::shared_ptr<ClassFeedbackEmojiCell> make();
    static std::string imageName(ClassFeedbackEmoji emoji);

    // May be left unset; a tap is then ignored. Inside the picker it is taken by the picker's
    // setup, so replacing it there would cut off didSelectEmoji.
    std::function<void()> userDidTapCell;

    void update(const std::optional<ClassFeedbackEmojiCellVM>& oldModel) override;
    void layoutSubviews() override;
    // The index is turned into the identifier, so both ends of a transition have to use the same
    // one.
    void setupTransitionIdentifier(int index);

    const std::shared_ptr<UIKit::UIImageView>& image() const { return image_; }

private:
    std::shared_ptr<UIKit::UIImageView> image_;
};

// An empty selection means no answer yet, and then there is nothing to mark for a transition.
struct ClassFeedbackSelectEmojiCellVM {
    std::optional<ClassFeedbackEmoji> selectedEmoji;
    friend bool operator==(const ClassFeedbackSelectEmojiCellVM&, const ClassFeedbackSelectEmojiCellVM&) = default;
};

// The three emojis side by side; a tap reports the emoji.
class ClassFeedbackSelectEmojiCell : public OnboardingCells::OnboardingChatCell,
                                     public SardelElements::ConfigurableCell<ClassFeedbackSelectEmojiCellVM> {
public:
    // Points, not shares of the width: unlike the option cards, the emojis do not scale with the
    // cell.
    static constexpr UIKit::CGFloat emojiSide = 100, emojiGap = 20, topInset = 6;

    ClassFeedbackSelectEmojiCell();

    std::function<void(ClassFeedbackEmoji)> didSelectEmoji;

    void setup() override;
    void update(const std::optional<ClassFeedbackSelectEmojiCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifier(int index);
    void clearTransition();

    const std::shared_ptr<ClassFeedbackEmojiCell>& emojiCell(ClassFeedbackEmoji emoji) const;

private:
    // In order from left to right; created in the constructor and never replaced, so emojiCell can
    // return them by reference.
    std::shared_ptr<ClassFeedbackEmojiCell> emojiCell1_, emojiCell2_, emojiCell3_;
};

struct ClassFeedbackSelectionCellVM {
    // The state normal means no option is chosen yet; notSelected means another one is.
    enum class CellState { normal, selected, notSelected };
    Models::ClassFeedback feedback = Models::ClassFeedback::ok;
    CellState cellState = CellState::normal;
    friend bool operator==(const ClassFeedbackSelectionCellVM&, const ClassFeedbackSelectionCellVM&) = default;
};

// One option card: the option's title and description on a tinted card with
// three round corners; violet once chosen, faded when another was chosen.
class ClassFeedbackSelectionCell : public UIKit::UICollectionViewCell,
                                   public SardelElements::ConfigurableCell<ClassFeedbackSelectionCellVM> {
public:
    // Builds the container and labels that update and layout use unchecked, and turns off the
    // card's own touch handling.
    static std::shared_ptr<ClassFeedbackSelectionCell> make();

    void update(const std::optional<ClassFeedbackSelectionCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifier(int index);

    const std::shared_ptr<UIKit::UIView>& container() const { return container_; }
    const std::shared_ptr<UIKit::UILabel>& title() const { return title_; }
    const std::shared_ptr<UIKit::UILabel>& subtitle() const { return subtitle_; }

private:
    // Lies beneath the labels, as it is added first, and carries the tint and the transition mark.
    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<UIKit::UILabel> title_, subtitle_;
};

struct ClassFeedbackSelectFeedbackCellVM {
    std::optional<Models::ClassFeedback> selectedFeedback;
    // The order sets the positions from left to right. Three are expected: with fewer, taps are
    // ignored, and any beyond the third are not shown.
    std::vector<Models::ClassFeedback> selectableFeedbacks;
    friend bool operator==(const ClassFeedbackSelectFeedbackCellVM&, const ClassFeedbackSelectFeedbackCellVM&) = default;
};

// Three option cards side by side; a tap on a card reports its option.
class ClassFeedbackSelectFeedbackCell : public OnboardingCells::OnboardingChatCell,
                                        public SardelElements::ConfigurableCell<ClassFeedbackSelectFeedbackCellVM> {
public:
    // Their sum is the cell's height, so changing either one changes the size reported by
    // sizeThatFits.
    static constexpr UIKit::CGFloat cardHeight = 118, cardTop = 20;

    ClassFeedbackSelectFeedbackCell();

    // Called again if the user taps another card, or the same one, because the picker does not
    // lock after a choice.
    std::function<void(Models::ClassFeedback)> didSelectFeedbackLevel;

    void setup() override;
    void update(const std::optional<ClassFeedbackSelectFeedbackCellVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    // The recogniser's action: reports the card under the touch.
    void didTap();
    // Needs a selection that is among the first three options; otherwise no card is marked.
    void setupTransitionIdentifier(int index);
    void clearTransition();

    const std::shared_ptr<ClassFeedbackSelectionCell>& card(std::size_t position) const;
    const std::shared_ptr<UIKit::UIGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }

private:
    std::shared_ptr<ClassFeedbackSelectionCell> firstFeedbackCell_, secondFeedbackCell_, thirdFeedbackCell_;
    // Null until setup has run, and didTap does nothing while it is.
    std::shared_ptr<UIKit::UIGestureRecognizer> tapGestureRecognizer_;
};
