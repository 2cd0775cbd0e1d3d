#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Player/Live/LiveLS.hpp"
#include "App/UI/Player/Live/LiveView.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Player {

// The class screen: turns the view's touches and the player's reports into
// actions and changes of its local state; hides the controls 5 s after the
// last interaction; saves the position every second; quits at the end.
// Reports from other threads are handled on the main thread, in their order.
class LiveVC : public Sardel::ViewControllerWithLocalState<AppState, LiveView, LiveLocalState>,
               public Sardel::RoutableWithConfiguration {
public:
    using LiveViewContext = LiveLogic::LiveViewContext;
    static constexpr const char* routeIdentifier = screenName(Screen::live);
    static constexpr double controlsHideDelay = 5.0;

    std::string routeId() const override { return routeIdentifier; }
    // The class feedback opens over the class when it ends.
    Sardel::RouteTable routeTable() override;

    LiveVC(std::shared_ptr<Vornic::AnyStore> store, LiveLocalState localState, bool connected);
    ~LiveVC() override;

    // The local state the route builds from its context.
    static LiveLocalState localStateFor(const LiveViewContext& context);

    bool prefersStatusBarHidden() const override { return true; }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override { return UIKit::UIStatusBarStyle::lightContent; }
    bool prefersHomeIndicatorAutoHidden() const override { return true; }
    UIKit::UIInterfaceOrientationMask supportedInterfaceOrientations() const override {
        return UIKit::UIInterfaceOrientationMask::landscape();
    }
    bool shouldAutorotate() const override { return false; }
    UIKit::UIInterfaceOrientation preferredInterfaceOrientationForPresentation() const override;

    bool isControlsTimerPending() const { return controlsTimer_.has_value(); }

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void setupInteraction() override;
    void didUpdate(const std::optional<LiveVM>& oldModel) override;

private:
    void setupObservers();
    void handleForeground();
    void handleBackground();
    void handleRouteChange();
    void restartControlsTimer();
    void invalidateControlsTimer();
    void controlsTimerFired(std::uint64_t generation);
    void skim(bool forward);
    void timeReport(double timeInSequence, std::int64_t index, double classTime);
    void endOfClass();
    void quit(std::optional<Models::ContentID> sequenceId, double timeLeft, bool markAsComplete);
    bool isResumed() const;
    // Runs `work` with this controller on the main thread: at once when
    // already there, else queued (in order); nothing once it is gone.
    void onMain(std::function<void(LiveVC&)> work);
    std::weak_ptr<LiveVC> weakSelf();

    std::optional<std::uint64_t> controlsTimer_;
    std::uint64_t timerGeneration_ = 0;
    std::shared_ptr<Foundation::NSObject> observer_;
    bool destroying_ = false;
};

} // namespace Player
