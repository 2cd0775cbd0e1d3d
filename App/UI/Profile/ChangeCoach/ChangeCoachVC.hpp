#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Shared/ChatCells/OnboardingPickCoachCell.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UILabel.hpp"
#include "Platform/UIKit/UIScrollView.hpp"

#include <functional>
#include <memory>
#include <optional>

// Choosing another coach from the profile: a cell tap only selects; the
// action button confirms.
struct ChangeCoachLS {
    std::optional<Models::Coach> newCoach;
};

struct ChangeCoachVM {
    Models::Coach currentCoach = Models::Coach::firstCoach;
    std::optional<Models::Coach> newCoach;

    static std::optional<ChangeCoachVM> make(const AppState* state, const ChangeCoachLS& local);
    Models::Coach selectedCoach() const { return newCoach.value_or(currentCoach); }
    // Nothing to confirm: no other coach picked.
    bool isCurrentSelected() const { return selectedCoach() == currentCoach; }
    friend bool operator==(const ChangeCoachVM&, const ChangeCoachVM&) = default;
};

class ChangeCoachView : public Sardel::ModellableView<ChangeCoachVM> {
public:
    std::function<void()> userDidTapActionButton;
    std::function<void()> userDidTapCloseButton;
    std::function<void(Models::Coach)> userDidTapCoachCell;

    const std::shared_ptr<Onboarding::OnboardingPickCoachCell>& cell(Models::Coach coach) const;
    const std::shared_ptr<SardelElements::Button>& actionButton() const { return actionButton_; }

    void setup() override;
    void style() override;
    void update(const std::optional<ChangeCoachVM>& oldModel) override;
    void layoutSubviews() override;

private:
    void styleActionButton(bool isCurrent);
    void applySelection(const ChangeCoachVM& vm);

    std::shared_ptr<UIKit::UILabel> title_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UILabel> subtitle_ = std::make_shared<UIKit::UILabel>();
    std::shared_ptr<UIKit::UIScrollView> scrollView_ = std::make_shared<UIKit::UIScrollView>();
    std::shared_ptr<Onboarding::OnboardingPickCoachCell> firstCoachCell_ =
        Sardel::makeView<Onboarding::OnboardingPickCoachCell>();
    std::shared_ptr<Onboarding::OnboardingPickCoachCell> secondCoachCell_ =
        Sardel::makeView<Onboarding::OnboardingPickCoachCell>();
    std::shared_ptr<Onboarding::OnboardingPickCoachCell> thirdCoachCell_ =
        Sardel::makeView<Onboarding::OnboardingPickCoachCell>();
    std::shared_ptr<UIKit::UIView> firstSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<UIKit::UIView> secondSeparator_ = std::make_shared<UIKit::UIView>();
    std::shared_ptr<SardelElements::Button> actionButton_ = std::make_shared<SardelElements::Button>();
    std::shared_ptr<UIKit::UIButton> closeButton_ = std::make_shared<UIKit::UIButton>();
};

class ChangeCoachVC : public Sardel::ViewControllerWithLocalState<AppState, ChangeCoachView, ChangeCoachLS>,
                      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeID = screenName(Screen::changeCoach);

    ChangeCoachVC(std::shared_ptr<Vornic::AnyStore> store, ChangeCoachLS localState = {}, bool connected = true);

    std::string routeId() const override { return routeID; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;

private:
    bool closing_ = false;
};
