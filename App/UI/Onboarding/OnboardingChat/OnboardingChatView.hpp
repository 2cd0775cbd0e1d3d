/*
 * Declares the view of one chat step, which takes its content from an OnboardingChatVM and reports
 * what the user does through callbacks, without changing the answers itself. A new model reaches
 * the cells through update, and a changed step also asks for a new layout. The owner sets the
 * callbacks, calls updateScrollContent once the frames are in place and picks the prepare method
 * that fits the coming transition. The cells are exposed through read-only accessors, although the
 * objects behind the pointers can be changed.
 */
#pragma once

#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UIScrollView.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Onboarding {

// The whole conversation in one scroll view: fifteen message cells and one
// cell of each answer kind, laid out by hand one below the other. Shows only
// what the step calls for and scrolls to the newest question.
class OnboardingChatView : public Sardel::ModellableView<OnboardingChatVM> {
public:
    // Layout and contentHeight both use these values, so a change moves the cells and the scroll
    // range together. collapsedHeight is what a message gets while there is no model.
    static constexpr CGFloat gap = 10, nameCellHeight = 84, closeButtonHeight = 50, closeButtonExtraTop = 20,
                             closeButtonMinimumWidth = 231, bottomSpace = 50, collapsedHeight = 0.01;
    // The delay before the name field takes the keyboard.
    static constexpr double keyboardDelay = 1.8;

    OnboardingChatView();

    // The position is 0 to 14, with 11 coming from the course card. This callback and those below
    // may stay unset: each is checked before it is called.
    std::function<void(int)> didTapCell;
    std::function<void(const std::string&)> didSetName;
    std::function<void(Models::OnboardingData::Gender)> didSelectGender;
    // Reports the wheel's year as it changes, possibly none; confirming it is a separate event
    // without a value.
    std::function<void(std::optional<std::int64_t>)> didChangeBirthYearSelection;
    std::function<void()> didConfirmBirthYear;
    std::function<void(Models::UserLevel)> didSelectExperienceLevel;
    // True for the first row of the list, false for the second.
    std::function<void(bool)> didSetClassAttended;
    std::function<void(const ContentID&)> didSelectCourse;
    std::function<void(const ContentID&)> didTapOnReadMore;
    std::function<void(Models::ClassDuration)> didSetClassDuration;
    std::function<void(const std::string&)> didInputCharacter;
    std::function<void()> didTapCloseOnboardingButton;

    void setup() override;
    void style() override;
    // Without a model it does nothing; the old model decides how much is refreshed.
    void update(const std::optional<OnboardingChatVM>& oldModel) override;
    void layoutSubviews() override;

    CGFloat messageCellHeight(int position, CGFloat width) const;
    static CGFloat pickCourseCellHeight();
    // Takes the model as an argument but reads the safe area from the view, so the result also
    // depends on where the view is.
    CGFloat contentHeight(const OnboardingChatVM& model, CGFloat width) const;
    // Sizes the scroll content and, when its height changed, scrolls to the
    // newest question.
    void updateScrollContent();
    void tappedOutside();

    // Transitions.
    void clearTransitionIdentifiers();
    // This and the next two clear earlier marks first, so only the last one called before a
    // transition counts.
    void prepareEntryFromCoachPicker();
    void prepareIncomingStep();
    void prepareOutgoingStep();
    // Acts on the list's cell as it is now and must therefore run while the chosen card is on
    // screen.
    void hideSelectedCourseCard();

    const std::shared_ptr<UIKit::UIView>& header() const { return header_; }
    const std::shared_ptr<UIKit::UIScrollView>& scrollView() const { return scrollView_; }
    // Empty until setup has run; afterwards the index is the message position.
    const std::vector<std::shared_ptr<OnboardingCells::OnboardingMessageCell>>& messageCells() const { return messageCells_; }
    const std::shared_ptr<OnboardingCells::OnboardingNameSelectionCell>& nameSelectionCell() const { return nameSelectionCell_; }
    const std::shared_ptr<OnboardingCells::OnboardingSelectionCell>& genderSelectionCell() const { return genderSelectionCell_; }
    const std::shared_ptr<OnboardingCells::OnboardingBirthYearPickerCell>& birthYearSelectionCell() const {
        return birthYearSelectionCell_;
    }
    const std::shared_ptr<OnboardingCells::OnboardingSelectExperienceCell>& selectExperienceCell() const {
        return selectExperienceCell_;
    }
    const std::shared_ptr<OnboardingCells::OnboardingSelectionCell>& classAttendedCell() const { return classAttendedCell_; }
    const std::shared_ptr<OnboardingCells::OnboardingPickCourseCell>& pickCourseCell() const { return pickCourseCell_; }
    const std::shared_ptr<OnboardingCells::OnboardingSelectedCourseCell>& selectedCourseCell() const {
        return selectedCourseCell_;
    }
    const std::shared_ptr<OnboardingCells::OnboardingSelectionCell>& classDurationCell() const { return classDurationCell_; }
    const std::shared_ptr<UIKit::UIButton>& closeOnboardingButton() const { return closeOnboardingButton_; }
    // The answer cell a step shows (none at the last step).
    std::shared_ptr<OnboardingCells::OnboardingChatCell> answerCell(Step step) const;

private:
    void wireCellInteractions();
    // Both views must share a superview, since the frame of one is used to place the other.
    void placeBelow(UIKit::UIView& view, const UIKit::UIView& above, CGFloat margin, CGFloat height);

    std::shared_ptr<UIKit::UIView> header_;
    std::shared_ptr<UIKit::UIScrollView> scrollView_;
    std::vector<std::shared_ptr<OnboardingCells::OnboardingMessageCell>> messageCells_;
    std::shared_ptr<OnboardingCells::OnboardingNameSelectionCell> nameSelectionCell_;
    std::shared_ptr<OnboardingCells::OnboardingSelectionCell> genderSelectionCell_;
    std::shared_ptr<OnboardingCells::OnboardingBirthYearPickerCell> birthYearSelectionCell_;
    std::shared_ptr<OnboardingCells::OnboardingSelectExperienceCell> selectExperienceCell_;
    std::shared_ptr<OnboardingCells::OnboardingSelectionCell> classAttendedCell_;
    std::shared_ptr<OnboardingCells::OnboardingPickCourseCell> pickCourseCell_;
    std::shared_ptr<OnboardingCells::OnboardingSelectedCourseCell> selectedCourseCell_;
    std::shared_ptr<OnboardingCells::OnboardingSelectionCell> classDurationCell_;
    std::shared_ptr<UIKit::UIButton> closeOnboardingButton_;
};

} // namespace Onboarding
