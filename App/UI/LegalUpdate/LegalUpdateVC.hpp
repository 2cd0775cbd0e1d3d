#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/State/AppState.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/UIButton.hpp"
#include "Platform/UIKit/UIImageView.hpp"
#include "Platform/UIKit/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace LegalUpdate {

// The documents the screen opens with; fixed for its life.
using LegalUpdateLS = LegalLogic::LegalUpdateLS;

struct LegalUpdateVM {
    Foundation::URL pnURL;
    Foundation::URL tosURL;
    bool isPnUpdate = false;
    bool isTosUpdate = false;
    bool isLoading = false;

    static std::optional<LegalUpdateVM> make(const AppState* state, const LegalUpdateLS& local);
    friend bool operator==(const LegalUpdateVM&, const LegalUpdateVM&) = default;
};

// The app's logo, what changed (with links to the documents), the acceptance
// line, and Continue, which a spinner replaces while the acceptance is sent.
class LegalUpdateView : public Sardel::ModellableView<LegalUpdateVM> {
public:
    LegalUpdateView();

    std::function<void()> didTapContinueButton;

    std::shared_ptr<UIKit::UIImageView> appLogo;
    std::shared_ptr<UIKit::UITextView> descriptionLabel;
    std::shared_ptr<UIKit::UITextView> tosDescriptionLabel;
    std::shared_ptr<UIKit::UIButton> continueButton;
    std::shared_ptr<AnimationPlayer::AnimationView> loadingSpinner;

    void setup() override;
    void style() override;
    void update(const std::optional<LegalUpdateVM>& oldModel) override;
    void layoutSubviews() override;
};

// Continue dispatches the sending of the acceptance; the legal actions hide
// the screen on success and show their alert on failure.
class LegalUpdateVC : public Sardel::ViewControllerWithLocalState<AppState, LegalUpdateView, LegalUpdateLS>,
                      public Sardel::RoutableWithConfiguration {
public:
    using ViewControllerWithLocalState::ViewControllerWithLocalState;

    std::string routeId() const override { return ::routeId(Screen::legalUpdate); }
    // Hides itself.
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;
};

} // namespace LegalUpdate
