#pragma once

#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/LegalUpdate/LegalUpdateView.hpp"
#include "Platform/AnimationPlayer/AnimationView.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UIImageView.hpp"
#include "Platform/UIKit/Lists/UITextView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace LegalUpdate {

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
