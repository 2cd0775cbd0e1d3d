#pragma once

#include "App/UI/ClassFeedback/ClassFeedback/ClassFeedbackVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <functional>
#include <memory>
#include <vector>

// The feedback chat on one scroll view: five message rows (the answer emoji
// takes row 3's place), the option cards, the emoji picker, the answer emoji
// and the close button, each shown at its step.
class ClassFeedbackView : public Sardel::ModellableView<ClassFeedbackVM> {
public:
    static constexpr UIKit::CGFloat maximumTextWidth = 426, gap = 10, emojiAnswerSide = 70, emojiPickerHeight = 100,
                                    closeButtonHeight = 50, closeButtonMinimumWidth = 231;

    ClassFeedbackView();

    std::function<void(Models::ClassFeedback)> didSelectFeedbackLevel;
    std::function<void(ClassFeedbackEmoji)> didSelectEmoji;
    std::function<void()> didTapCloseButton;

    void setup() override;
    void style() override;
    void update(const std::optional<ClassFeedbackVM>& oldModel) override;
    void layoutSubviews() override;

    // min(0.7 × width, 426): the width the messages are measured at.
    static UIKit::CGFloat textWidth(UIKit::CGFloat scrollWidth);
    // Row i's height at the text width (70 for the answer emoji's row).
    UIKit::CGFloat rowHeight(int row, UIKit::CGFloat textWidth) const;
    // The height of the chat's content: where the rows begin (a gap below the
    // top inset), the visible rows, the block under them and a gap.
    UIKit::CGFloat chatHeight(UIKit::CGFloat textWidth) const;

    const std::shared_ptr<UIKit::UIScrollView>& scrollView() const { return scrollView_; }
    const std::vector<std::shared_ptr<OnboardingCells::OnboardingMessageCell>>& messageCells() const { return messageCells_; }
    const std::shared_ptr<ClassFeedbackSelectFeedbackCell>& selectFeedback() const { return selectFeedback_; }
    const std::shared_ptr<ClassFeedbackSelectEmojiCell>& selectEmoji() const { return selectEmoji_; }
    const std::shared_ptr<ClassFeedbackEmojiCell>& selectedEmoji() const { return selectedEmoji_; }
    const std::shared_ptr<UIKit::UIButton>& closeButton() const { return closeButton_; }

private:
    std::shared_ptr<UIKit::UIScrollView> scrollView_;
    std::vector<std::shared_ptr<OnboardingCells::OnboardingMessageCell>> messageCells_;
    std::shared_ptr<ClassFeedbackSelectFeedbackCell> selectFeedback_;
    std::shared_ptr<ClassFeedbackSelectEmojiCell> selectEmoji_;
    std::shared_ptr<ClassFeedbackEmojiCell> selectedEmoji_;
    std::shared_ptr<UIKit::UIButton> closeButton_;
};
