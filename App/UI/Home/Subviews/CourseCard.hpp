/*
 * Declares the card for the started course and the list cell around it. The cell owns the card and
 * passes its model down, while taps leave through closures: the card reports a selection itself,
 * and the cell reports its buttons. Both redraw only when a model differs from the one before.
 */
#pragma once

#include "App/Shared/Components/CourseProgressView.hpp"
#include "App/UI/Home/HomeVM.hpp"
#include "App/UI/Home/Subviews/GestureTarget.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/Cells.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The started course's card: cover, progress, course name and what comes next.
// It shrinks while pressed and, on a tap of an unfinished course, selects.
class CourseCard : public Sardel::ModellableView<CourseCardViewModel> {
public:
    CourseCard();
    ~CourseCard() override;

    // Called when a press ends less than 10 points above or below where it began. A finished
    // course does not call it.
    std::function<void()> didSelectClass;

    // The title for a model: which class is next, or that the course is done.
    static std::string classTitleText(const CourseCardViewModel& model);

    const std::shared_ptr<UIKit::UILabel>& classTitle() const { return classTitle_; }
    const std::shared_ptr<UIKit::UILabel>& focusLabel() const { return focusLabel_; }
    const std::shared_ptr<UIKit::UIView>& completedCourseOverlay() const { return completedCourseOverlay_; }
    const std::shared_ptr<UIKit::UIImageView>& completedCourseImage() const { return completedCourseImage_; }
    const std::shared_ptr<Ostrel::ImageLoader>& imageLoader() const { return imageLoader_; }
    const std::shared_ptr<Components::CourseProgressView>& courseProgress() const { return courseProgress_; }
    // Holds a value while a press is under way and is empty before and after it.
    std::optional<UIKit::CGFloat> touchBeganYPosition() const { return touchBeganYPosition_; }
    // Counts the models drawn so far; empty and repeated ones do not add to it.
    int redraws() const { return redraws_; }

    void setup() override;
    void style() override;
    void update(const std::optional<CourseCardViewModel>& oldModel) override;
    void layoutSubviews() override;
    // Reached through the press target's closure for each state the recognizer reports.
    void handleLongPressGesture(UIKit::UIGestureRecognizer& recognizer);

private:
    // Holds the visible content and clips it to the rounded corners, while the shadow stays on the
    // card's own layer outside it.
    std::shared_ptr<UIKit::UIView> container_;
    std::shared_ptr<Ostrel::ImageLoader> imageLoader_;
    std::shared_ptr<SardelElements::GradientView> gradient_;
    std::shared_ptr<Components::CourseProgressView> courseProgress_;
    std::shared_ptr<UIKit::UILabel> focusLabel_;
    std::shared_ptr<UIKit::UILabel> classTitle_;
    std::shared_ptr<UIKit::UIView> completedCourseOverlay_;
    std::shared_ptr<UIKit::UIImageView> completedCourseImage_;
    // Serves the recognizer both as the target of its action and as its delegate.
    std::shared_ptr<GestureTarget> pressTarget_;
    // Null until setup(); the destructor takes it off the card again.
    std::shared_ptr<UIKit::UILongPressGestureRecognizer> longPressGestureRecognizer_;
    // The touch's starting height in window coordinates, so that it can be compared with the end
    // even if the list has scrolled.
    std::optional<UIKit::CGFloat> touchBeganYPosition_;
    int redraws_ = 0;
};

// The course section: its title, the change and settings buttons, the card,
// and the button that starts a new course once this one is done.
class YourCourseCell : public UIKit::UICollectionViewCell, public SardelElements::ConfigurableCell<YourCourseCellVM> {
public:
    // The way to get a usable cell: one built by the constructor alone has null views, and the
    // getters below would return those nulls.
    static std::shared_ptr<YourCourseCell> make();

    // Called by the change button and by the new-course button, which ask for the same thing.
    std::function<void()> didTapChangeCourse;
    std::function<void()> didTapCourseSettings;

    const std::shared_ptr<CourseCard>& courseCard() const { return courseCard_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<SardelElements::ImageButton>& changeCourseButton() const { return changeCourseButton_; }
    const std::shared_ptr<SardelElements::ImageButton>& courseSettingsButton() const { return courseSettingsButton_; }
    const std::shared_ptr<SardelElements::TextButton>& newCourseButton() const { return newCourseButton_; }

    void update(const std::optional<YourCourseCellVM>& oldModel) override;
    void layoutSubviews() override;
    void prepareForReuse() override;

private:
    // Runs once, from make(), before any model is set.
    void setup();
    // Rewrites the whole look along with the title, because the font and colour are part of the
    // attributed text.
    void styleNewCourseButton(const std::string& title);

    std::shared_ptr<UIKit::UILabel> titleLabel_;
    std::shared_ptr<SardelElements::ImageButton> changeCourseButton_;
    std::shared_ptr<SardelElements::ImageButton> courseSettingsButton_;
    std::shared_ptr<UIKit::UIView> courseCardContainer_;
    std::shared_ptr<CourseCard> courseCard_;
    std::shared_ptr<SardelElements::TextButton> newCourseButton_;
};
