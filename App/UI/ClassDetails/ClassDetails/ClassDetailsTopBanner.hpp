#pragma once

#include "App/Backend/Settings.hpp"
#include "App/Models/ZaveClass.hpp"
#include "App/Shared/Components/CourseProgressView.hpp"
#include "App/State/UIState.hpp"
#include "Ostrel/Sources/Components/ImageLoader.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/GradientView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <string>

struct ClassDetailsTopBannerVM {
    // 0 at rest, 1 once the list moved up by 240 points, negative while pulled down.
    UIKit::CGFloat scrollTransitionPercentage = 0;
    UIState::ClassDetailState::ClassType type;
    Models::ZaveClass zaveClass;
    std::string focusName;
    long currentClassIndex = 0;
    long totalNumberOfClasses = 0;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;
    friend bool operator==(const ClassDetailsTopBannerVM&, const ClassDetailsTopBannerVM&) = default;

    // "Daily Class" over the class's name, "Free Class" over "Preview", or the
    // focus over "Class N" / "Day N".
    std::string caption() const;
    std::string title() const;
};

// The cover of the class details: the class's image under a tint or a
// darkening gradient, the close button, a course's progress circles and the
// caption over the title. The image slides up by at most 16 points as the
// list scrolls, and the circles fade out.
class ClassDetailsTopBanner : public Sardel::ModellableView<ClassDetailsTopBannerVM> {
public:
    ClassDetailsTopBanner();

    std::function<void()> didDismiss;

    void setup() override;
    void style() override;
    void update(const std::optional<ClassDetailsTopBannerVM>& oldModel) override;
    void layoutSubviews() override;

    const std::shared_ptr<UIKit::UIView>& imageMask() const { return imageMask_; }
    const std::shared_ptr<Ostrel::ImageLoader>& imageLoader() const { return imageLoader_; }
    const std::shared_ptr<SardelElements::GradientView>& gradient() const { return gradient_; }
    const std::shared_ptr<Components::CourseProgressView>& courseProgress() const { return courseProgress_; }
    const std::shared_ptr<SardelElements::ImageButton>& closeButton() const { return closeButton_; }
    const std::shared_ptr<UIKit::UILabel>& classSubtitle() const { return classSubtitle_; }
    const std::shared_ptr<UIKit::UILabel>& classTitle() const { return classTitle_; }

private:
    std::shared_ptr<UIKit::UIView> imageMask_;
    std::shared_ptr<Ostrel::ImageLoader> imageLoader_;
    std::shared_ptr<SardelElements::GradientView> gradient_;
    std::shared_ptr<Components::CourseProgressView> courseProgress_;
    std::shared_ptr<SardelElements::ImageButton> closeButton_;
    std::shared_ptr<UIKit::UILabel> classSubtitle_;
    std::shared_ptr<UIKit::UILabel> classTitle_;
};
