/*
 * Declares a coach row whose look follows a small value model: a coach and whether it is the
 * chosen one. The cell owns four subviews and overrides the setup, update, layout and measuring
 * hooks of its base view, while a callback held as a public member lets the owning screen hear
 * about taps. The model compares member by member, so two models with the same coach and selection
 * state count as equal.
 */
#pragma once

#include "App/State/Coach.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace Onboarding {

struct OnboardingPickCoachCellVM {
    Models::Coach coach = Models::Coach::firstCoach;
    bool isSelected = false;
    friend bool operator==(const OnboardingPickCoachCellVM&, const OnboardingPickCoachCellVM&) = default;
};

// One coach: avatar, name and check mark; the description shows while
// selected. Shared with the profile's change-coach screen.
class OnboardingPickCoachCell : public Sardel::ModellableView<OnboardingPickCoachCellVM> {
public:
    static constexpr UIKit::CGFloat avatarSize = 40, topInset = 20, leftInset = 27, checkmarkRight = 18, nameMargin = 27,
                                    descriptionGap = 21, bottomInset = 22;

    std::function<void()> userDidTapCoachCell;

    void setup() override;
    void update(const std::optional<OnboardingPickCoachCellVM>& oldModel) override;
    void layoutSubviews() override;
    UIKit::CGSize sizeThatFits(UIKit::CGSize size) const override;
    void userDidTapOnCell();

    const std::shared_ptr<UIKit::UIImageView>& avatar() const { return avatar_; }
    const std::shared_ptr<UIKit::UIImageView>& checkmark() const { return checkmark_; }
    const std::shared_ptr<UIKit::UILabel>& coachName() const { return coachName_; }
    const std::shared_ptr<UIKit::UILabel>& coachDescription() const { return coachDescription_; }

private:
    // The four views are built together with the cell, so the accessors above hand out non-null
    // pointers even before setup() runs.
    std::shared_ptr<UIKit::UIImageView> avatar_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UIImageView> checkmark_ = std::make_shared<UIKit::UIImageView>();
    std::shared_ptr<UIKit::UILabel> coachName_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> coachDescription_ = std::make_shared<UIKit::UILabel>();
};

} // namespace Onboarding
