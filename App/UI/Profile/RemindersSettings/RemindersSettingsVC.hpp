/*
 * Declares the controller of the reminder settings screen, which pairs the app state with a local
 * state holding the switch position. Interaction is wired once in setupInteraction, and didUpdate
 * keeps the switch in line with the notification permission.
 */
#pragma once

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/Screen.hpp"
#include "App/Shared/Components/DateHelpers.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/Cells/ProfileCells.hpp"
#include "App/UI/Profile/RemindersSettings/RemindersSettingsView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIButton.hpp"
#include "Platform/UIKit/Lists/UICollectionView.hpp"
#include "Platform/UIKit/Lists/UICollectionViewFlowLayout.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>

class RemindersSettingsVC
    : public Sardel::ViewControllerWithLocalState<AppState, RemindersSettingsView, RemindersSettingsLocalState>,
      public Sardel::RoutableWithConfiguration {
public:
    // Derived from the same Screen value that routeTable passes on, so both name one screen.
    static constexpr const char* routeID = screenName(Screen::remindersSettings);

    RemindersSettingsVC(std::shared_ptr<Vornic::AnyStore> store, RemindersSettingsLocalState localState,
                        bool connected = true);

    std::string routeId() const override { return routeID; }
    Sardel::RouteTable routeTable() override;

protected:
    void setupInteraction() override;
    // Needs the previous model to recognise a permission change; without one it does nothing.
    void didUpdate(const std::optional<RemindersSettingsVM>& oldModel) override;
};
