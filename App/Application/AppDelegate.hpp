#pragma once

#include "App/Application/DependenciesContainer.hpp"
#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/Launch/MivellAppDelegate.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/ObserverInterceptor.hpp"

#include <functional>
#include <string>
#include <string_view>

// A screen that may turn to any orientation while it shows full screen.
class FullScreenCapable {
public:
    virtual ~FullScreenCapable() = default;
    virtual bool isFullScreen() const = 0;
};

// The application delegate: hands the framework the store's configuration
// (persistence under the state key, the observer of the system's events, the
// dependencies container) and the first screen, installs the roots the
// navigation asks for, and answers the supported orientations.
class AppDelegate final : public Mivell::MivellAppDelegate<AppState, DependenciesContainer>, public Sardel::RootInstaller {
public:
    // Told each step of the launch: "setUp", "lightStyle", "generateDailyClass",
    // "startMigration", "audioSession".
    std::function<void(std::string_view)> appLaunchTrace;

    bool didFinishLaunching(UIKit::UIApplication& application, const LaunchOptions& options) override;
    // No outside links kit is part of this build: a link with the app's
    // scheme is not recognised, and a universal link is taken and dropped.
    bool openHook(UIKit::UIApplication&, const Foundation::URL&, const OpenURLOptions&) override { return false; }
    bool continueUserActivityHook(UIKit::UIApplication&, const UIKit::NSUserActivity&) override { return true; }
    bool installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) override;
    UIKit::UIInterfaceOrientationMask supportedInterfaceOrientations(UIKit::UIApplication& application,
                                                                     const UIKit::UIWindow* window) override;
    // After a storage wipe the user chose not to restart from, the app goes
    // on with its state in memory: the state's key, which the wipe took from
    // the keychain, is kept there again before the state is saved under it,
    // so that the next launch opens it.
    void resumePersistentStore() override;

    // The store's observations of the system: store start, foreground,
    // locale change and the keyboard.
    static std::vector<Vornic::ObserverInterceptor::Observation> observations();
    // After every state update that shows or hides the class screen or starts
    // or stops its video, dispatches the lock screen's playback update.
    static Vornic::Interceptor playbackStateObserver();
    // The mask for the window's top controller (none: no window).
    static UIKit::UIInterfaceOrientationMask orientationsFor(const UIKit::UIViewController* top, bool hasWindow);

private:
    void trace(std::string_view step) const {
        if (appLaunchTrace) appLaunchTrace(step);
    }
};
