#pragma once

#include "App/UI/ClassDetails/ClassDetails/ClassDetailsTopBanner.hpp"
#include "Platform/Sardel/ModellableView.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Lists/UICollectionViewCell.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Attributes that carry the scroll offset and the smallest header height to
// the header, so that a scroll alone makes the header hear of it.
class ClassDetailsLayoutAttributes : public UIKit::UICollectionViewLayoutAttributes {
public:
    UIKit::CGFloat deltaY = 0;
    UIKit::CGFloat minimumHeaderHeight = 0;

    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> copy() const override;
    bool isEqual(const UIKit::UICollectionViewLayoutAttributes& other) const override;
};

// A vertical flow layout whose section header stays at the top of the visible
// area: statusBarHeight + 240 tall at rest, shrinking with the scroll down to
// statusBarHeight + 150, and growing by a pull divided by 2.5.
class ClassDetailsCollectionLayout : public UIKit::UICollectionViewFlowLayout {
public:
    static constexpr UIKit::CGFloat restHeightOffset = 240, minimumHeightOffset = 150, pullDivisor = 2.5;

    ClassDetailsCollectionLayout();

    // The top safe-area inset; the screen sets it and the header size together.
    UIKit::CGFloat statusBarHeight = 0;

    // The header frame for content offset `offset`, from the flow layout's y0.
    static UIKit::CGRect headerFrame(UIKit::CGRect flowFrame, UIKit::CGFloat offset, UIKit::CGFloat statusBarHeight);

    std::vector<std::shared_ptr<UIKit::UICollectionViewLayoutAttributes>> layoutAttributesForElements(
        UIKit::CGRect rect) const override;
    bool shouldInvalidateLayout(UIKit::CGRect) const override { return true; }
    std::shared_ptr<UIKit::UICollectionViewLayoutAttributes> makeAttributes() const override {
        return std::make_shared<ClassDetailsLayoutAttributes>();
    }
};

struct ClassDetailsHeaderVM {
    UIState::ClassDetailState::ClassType type;
    Models::ZaveClass zaveClass;
    std::string focusName;
    long currentClassIndex = 0;
    long totalNumberOfClasses = 0;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;
    friend bool operator==(const ClassDetailsHeaderVM&, const ClassDetailsHeaderVM&) = default;
};

// The section header: the cover banner and the "Start Class" button. The
// scroll offset it receives becomes the banner's transition percentage.
class ClassDetailsHeader : public UIKit::UICollectionReusableView {
public:
    static constexpr const char* reuseIdentifier = "ClassDetailsHeader";

    ClassDetailsHeader();
    static std::shared_ptr<ClassDetailsHeader> make();

    // -d/700 while pulled down, min(d, 240)/240 otherwise.
    static UIKit::CGFloat transitionPercentage(UIKit::CGFloat deltaY);

    std::function<void()> didTapStartClass;

    const std::optional<ClassDetailsHeaderVM>& model() const { return model_; }
    void setModel(std::optional<ClassDetailsHeaderVM> model);
    UIKit::CGFloat scrollTransitionPercentage() const { return scrollTransitionPercentage_; }

    void apply(const UIKit::UICollectionViewLayoutAttributes& attributes) override;
    void prepareForReuse() override;
    void layoutSubviews() override;
    // Gives the banner's image the matched-transition id; the button slides.
    void setupTransitions(const std::string& id);

    const std::shared_ptr<ClassDetailsTopBanner>& topBanner() const { return topBanner_; }
    const std::shared_ptr<SardelElements::TextButton>& startClassButton() const { return startClassButton_; }

private:
    void update();

    UIKit::CGFloat scrollTransitionPercentage_ = 0;
    std::shared_ptr<ClassDetailsTopBanner> topBanner_;
    std::shared_ptr<SardelElements::TextButton> startClassButton_;
    std::optional<ClassDetailsHeaderVM> model_;
};
