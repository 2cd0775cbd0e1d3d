#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/CoursePicker/CoachPopup/CoachPopupView.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <functional>
#include <memory>

namespace CoachPopup {

// The coach's yes-or-no question: an answer hides the popup and, 0.3 s later,
// runs that answer's closure; an allowed tap outside hides it and then the
// route. Only the first answer counts.
class CoachPopupVC : public Components::ViewControllerWithHideableLocalState<AppState, CoachPopupView, CoachPopupLocalState>,
                     public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeIdentifier = screenName(Screen::coachPopup);
    using ViewControllerWithHideableLocalState::ViewControllerWithHideableLocalState;

    std::string routeId() const override { return routeIdentifier; }
    Sardel::RouteTable routeTable() override;
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    void answer(bool confirmed);
    void tapOutside();

protected:
    void setupInteraction() override;

private:
    using Sardel::RoutableWithConfiguration::hide;
    // Hides the popup, then runs `then` 0.3 s later on the main queue if
    // this controller still exists. False when it was hidden already.
    bool hide(std::function<void(CoachPopupVC&)> then);
    std::weak_ptr<CoachPopupVC> weakSelf();
};

} // namespace CoachPopup
