/*
 * Declares two chat cells: a paged row in which the user picks a course, and a small card that
 * shows the picked one. Each takes its content as a plain value model through ConfigurableCell and
 * receives the previous model in update(), so old and new can be compared with ==. User choices
 * leave through the std::function members. The picking cell also implements the data source and
 * delegate interfaces of a collection view, so item counts, cards, taps and scrolling are answered
 * by the cell itself.
 */
#pragma once

#include "App/UI/Shared/CoursePickerCard/CoursePickerCard.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace OnboardingCells {

using ContentID = Mivell::Models::RemoteContents::ID;

// The height of the course row: 450 on a tablet, 340 elsewhere.
CGFloat courseRowHeight();
// The chosen card's height in the chat (160) plus its right inset.
CGFloat selectedCourseCellHeight();

struct OnboardingPickCourseCellVM {
    std::optional<ContentID> selectedFocus;
    std::optional<Models::UserLevel> level;
    std::vector<CoursePicker::FocusResource> focuses;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;
    // Compares the four fields, so a change of the level or of courseUiName alone makes two models
    // differ. A field added later joins the comparison by itself, but its type needs an == or this
    // operator is deleted.
    friend bool operator==(const OnboardingPickCourseCellVM&, const OnboardingPickCourseCellVM&) = default;
};

// A paged row of course cards with a read-more button under the centred one.
class OnboardingPickCourseCell : public OnboardingChatCell,
                                 public SardelElements::ConfigurableCell<OnboardingPickCourseCellVM>,
                                 public UIKit::UICollectionViewDataSource,
                                 public UIKit::UICollectionViewDelegate {
public:
    static constexpr CGFloat rowTop = 20, readMoreHeight = 35;

    explicit OnboardingPickCourseCell(UIKit::CGRect frame = UIKit::CGRect());

    // Either callback may be unset, and calling an empty std::function throws
    // std::bad_function_call, so it has to be tested before the call.
    std::function<void(const ContentID&)> userDidSelectCourse;
    std::function<void(const ContentID&)> userDidTapOnReadMore;

    const std::shared_ptr<UIKit::UICollectionView>& collectionView();
    // Hands out a reference to the member; copy the pointer if the button has to outlive the cell.
    const std::shared_ptr<UIKit::UIButton>& readMoreButton() const { return readMoreButton_; }
    // The card under the centre of the visible row.
    std::optional<long> centeredItemIndex();

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingPickCourseCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;
    void setupCardDetailTransition();
    void prepareReturnFromCardDetail();
    void readMore();

    long numberOfItemsInSection(UIKit::UICollectionView&, long) override;
    std::shared_ptr<UIKit::UICollectionViewCell> cellForItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void didSelectItemAt(UIKit::UICollectionView&, const UIKit::IndexPath&) override;
    void scrollViewDidScroll(UIKit::UIScrollView&) override;

private:
    std::shared_ptr<UIKit::UICollectionView> collectionView_;
    std::shared_ptr<UIKit::UIButton> readMoreButton_;
};

struct OnboardingSelectedCourseCellVM {
    std::optional<CoursePicker::CoursePickerCardVM> courseModel;
    friend bool operator==(const OnboardingSelectedCourseCellVM&, const OnboardingSelectedCourseCellVM&) = default;
};

// The chosen course as a small card on the user's side.
class OnboardingSelectedCourseCell : public OnboardingChatCell,
                                     public SardelElements::ConfigurableCell<OnboardingSelectedCourseCellVM> {
public:
    // In points: 160 + 26 = 186 is the sum described at selectedCourseCellHeight(), so a change
    // here has to agree with that height.
    static constexpr CGFloat shownHeight = 160, rightInset = 26;
    explicit OnboardingSelectedCourseCell(UIKit::CGRect frame = UIKit::CGRect());

    // Carries no course, so the listener must know from its own state which one is shown.
    std::function<void()> userDidTapCell;

    void setup() override;
    void style() override;
    void update(const std::optional<OnboardingSelectedCourseCellVM>& oldModel) override;
    void layoutSubviews() override;
    void setupTransitionIdentifiers(int index) override;
    void clearTransitionIdentifiers() override;
    void didTapCell();

    const std::shared_ptr<CoursePicker::CoursePickerListCell>& selectedCourse() const { return selectedCourse_; }

private:
    std::shared_ptr<CoursePicker::CoursePickerListCell> selectedCourse_;
};

} // namespace OnboardingCells
