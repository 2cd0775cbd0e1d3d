#pragma once

#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/DayPickerView.hpp"
#include "App/Shared/Components/PanDismisserDelegate.hpp"
#include "App/Shared/Components/TimePickerView.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/SardelElements/Button.hpp"
#include "Platform/UIKit/Controls/UIActivityIndicatorView.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Views/UILabel.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

class RemindersPopupVC : public Sardel::ViewControllerWithLocalState<AppState, RemindersPopupView, RemindersPopupLS>,
                         public Sardel::RoutableWithConfiguration {
public:
    static constexpr const char* routeID = screenName(Screen::remindersPopup);

    RemindersPopupVC(std::shared_ptr<Vornic::AnyStore> store, RemindersPopupLS localState, bool connected = true);

    std::string routeId() const override { return routeID; }
    // Hiding the popup slides it out, then dismisses it without animation
    // from whichever screen presented it (the tab bar, or the staff menu).
    Sardel::RouteTable routeTable() override;

    void viewDidAppear(bool animated) override;
    // Slides the sheet out; `completion` runs on the main queue 0.3 s later.
    void hideAnimated(std::function<void()> completion);

protected:
    void setupInteraction() override;

private:
    bool closing_ = false;
};
