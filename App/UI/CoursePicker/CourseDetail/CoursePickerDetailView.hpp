#pragma once

#include "App/Shared/Components/FrameSteps.hpp"
#include "App/Shared/Components/PanDismisserDelegate.hpp"
#include "App/UI/CoursePicker/CourseDetail/CoursePickerDetailVM.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <array>
#include <functional>
#include <memory>

namespace CoursePicker {

class CoursePickerListView;

// The course detail sheet: the card sticking out above it, the three class
// lengths with the chosen one's description, and the action button.
class CoursePickerDetailView : public Sardel::ModellableView<CoursePickerDetailVM> {
public:
    static constexpr std::string_view panAction = "userDidPanWithSender:";
    static constexpr std::string_view tapAction = "userDidTapBackgroundWithSender:";

    void setup() override;
    void style() override;
    void update(const std::optional<CoursePickerDetailVM>& oldModel) override;
    void layoutSubviews() override;

    // The ids and modifiers that pair this sheet with the course list's views.
    void setupTransitionIdentifiers();
    // A tap on the card goes back, one above the sheet closes; elsewhere nothing.
    void userDidTapBackground(UIKit::CGPoint location);
    // The sheet's pan: it moves the course list's sheet with this one when
    // the list lies beneath (`listBeneath`), and does nothing otherwise.
    const std::shared_ptr<Components::PanDismisserDelegate>& panDelegate();
    std::function<std::shared_ptr<CoursePickerListView>()> listBeneath;

    std::function<void()> userDidPressBack;
    std::function<void()> userDidPressClose;
    std::function<void()> userDidTapActionButton;
    std::function<void()> userDidPress15MinutesButton;
    std::function<void()> userDidPress30MinutesButton;
    std::function<void()> userDidPress60MinutesButton;

    const std::shared_ptr<UIKit::UIView>& contentContainer() const { return contentContainer_; }
    const std::shared_ptr<CoursePickerCardView>& courseCard() const { return courseCard_; }
    const std::shared_ptr<UIKit::UIButton>& backButton() const { return backButton_; }
    const std::shared_ptr<SardelElements::ImageButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIKit::UIButton>& actionButton() const { return actionButton_; }
    const std::shared_ptr<UIKit::UIView>& shadowButtonView() const { return shadowButtonView_; }
    const std::shared_ptr<UIKit::UILabel>& titleLabel() const { return titleLabel_; }
    // The 15', 30' and 60' buttons and their shadows.
    const std::array<std::shared_ptr<UIKit::UIButton>, 3>& durationButtons() const { return durationButtons_; }
    const std::array<std::shared_ptr<UIKit::UIView>, 3>& durationShadowViews() const { return durationShadows_; }
    const std::shared_ptr<UIKit::UILabel>& descriptionLabel() const { return descriptionLabel_; }

    bool respondsTo(std::string_view selector) const override;
    bool perform(std::string_view selector, const std::shared_ptr<Foundation::NSObject>& argument) override;

private:
    void applyShadows();

    std::shared_ptr<UIKit::UIView> contentContainer_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<CoursePickerCardView> courseCard_ = Sardel::makeView<CoursePickerCardView>();
    std::shared_ptr<UIKit::UIButton> backButton_ = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<SardelElements::ImageButton> closeButton_ = std::make_shared<SardelElements::ImageButton>();
    std::shared_ptr<UIKit::UIButton> actionButton_ = std::make_shared<UIKit::UIButton>();
    std::shared_ptr<UIKit::UIView> shadowButtonView_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UILabel> titleLabel_ = std::make_shared<UIKit::UILabel>();
    std::array<std::shared_ptr<UIKit::UIButton>, 3> durationButtons_{
        std::make_shared<UIKit::UIButton>(), std::make_shared<UIKit::UIButton>(), std::make_shared<UIKit::UIButton>()};
    std::array<std::shared_ptr<UIKit::UIView>, 3> durationShadows_{
        std::make_shared<UIKit::UIView>(), std::make_shared<UIKit::UIView>(), std::make_shared<UIKit::UIView>()};
    std::shared_ptr<UIKit::UILabel> descriptionLabel_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<Components::PanDismisserDelegate> panDelegate_;
    // The sheet's slide in or out while it is drawn.
    std::shared_ptr<Components::FrameSteps> slide_;
};

} // namespace CoursePicker
