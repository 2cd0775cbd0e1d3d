#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Shell/AppSetup/AppSetupVM.hpp"
#include "App/UI/Shell/AppSetup/AppSetupView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

// The first screen of every launch: the framework's set-up progress and its
// errors. When the set-up is ready it starts the loading stage once; when
// that stage fails the screen shows the error and a retry.
class AppSetupVC final : public Sardel::ViewControllerWithLocalState<AppState, AppSetupView, AppSetupLS>,
                         public Sardel::RoutableWithConfiguration {
public:
    AppSetupVC(std::shared_ptr<Vornic::AnyStore> store, AppSetupLS localState = {}, bool connected = true);

    bool appStarted() const { return appStarted_; }

    std::string routeId() const override { return ::routeId(Screen::appSetup); }
    Sardel::RouteTable routeTable() override { return {}; }
    bool prefersStatusBarHidden() const override { return true; }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }

    // The error kept for the new view model, given the one before it.
    static std::optional<Mivell::Models::AppSetup::Error> keptError(const std::optional<AppSetupVM>& old,
                                                                     const AppSetupVM& current,
                                                                     std::optional<Mivell::Models::AppSetup::Error> kept);

protected:
    void setupInteraction() override;
    void didUpdate(const std::optional<AppSetupVM>& oldModel) override;
    void viewDidAppear(bool animated) override;

private:
    void updateLastError(const std::optional<AppSetupVM>& old);
    void startAppIfReady(const std::optional<AppSetupVM>& model);
    void loadApp();

    bool appStarted_ = false;
};
