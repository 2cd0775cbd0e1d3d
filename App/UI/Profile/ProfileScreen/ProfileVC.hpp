#pragma once

#include "App/State/AppState.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileView.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <memory>
#include <optional>

// The profile tab's screen; it changes no state itself, its entries dispatch.
class ProfileVC : public Sardel::ViewController<AppState, ProfileView> {
public:
    explicit ProfileVC(std::shared_ptr<Vornic::AnyStore> store, bool connected = true);

    // What a tap on an entry dispatches.
    static Vornic::DispatchablePtr actionFor(TappableProfileCellVM::CellType type);

    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

protected:
    void setupInteraction() override;
};
