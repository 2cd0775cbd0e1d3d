/*
 * Declares the controller that shows the popup as a route and keeps the unsaved edits in its local
 * state. The view reports taps and picker changes through callbacks set in `setupInteraction`, and
 * state changes come back to it as a new view model.
 */
#pragma once

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "App/Shared/Components/ViewControllerWithHideableLocalState.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/SardelElements/TextButton.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

class PickerPopupVC
    : public Components::ViewControllerWithHideableLocalState<AppState, PickerPopupView, PickerPopupLocalState>,
      public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeID = screenName(Screen::pickerPopup);

    PickerPopupVC(std::shared_ptr<Vornic::AnyStore> store, PickerPopupLocalState localState, bool connected = true);

    std::string routeId() const override { return routeID; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;

private:
    // Hides the card, then dispatches what `action` makes 0.3 s later; once
    // closing, further requests are ignored.
    void hideThen(std::function<Vornic::DispatchablePtr()> action);
    // Set by the first `hideThen` and not cleared again, so a popup that is shown anew needs a new
    // controller.
    bool closing_ = false;
};
