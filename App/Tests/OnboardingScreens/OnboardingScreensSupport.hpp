#pragma once

// The onboarding screens on the headless phone: a real store over the app
// state whose navigation runs through the onboarding's own routes, a manual
// clock, and an interceptor that records every action and stands in for the
// parts of the app these screens do not own (the legal request to the
// backend, the first class, loading the main app, the alert).
#include "App/Application/AppNavigation/AppRoutes.hpp"
#include "App/Logic/Legal/LegalLogic.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Tests/Support/RecordedAlert.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace OnboardingScreensTests {

using Step = Models::OnboardingData::OnboardingState;
using ContentID = Mivell::Models::RemoteContents::ID;

class AppBundle : public ::testing::Environment {
public:
    void SetUp() override {
        ScreenHarness::useAppBundle();
        // The chat reads its routes (the next step, the card detail, the
        // coach's popup) from the app's tables.
        AppRoutes::registerAllRoutes();
    }
};

// An action of another part of the app, recorded by name.
struct OutsideAction final : Vornic::ReturningSideEffect<void> {
    explicit OutsideAction(std::string name) : name(std::move(name)) {}
    std::string name;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

using ScreenHarness::RecordedAlert;

struct ReplaceState final : Vornic::StateUpdater<AppState> {
    explicit ReplaceState(std::function<void(AppState&)> change) : change(std::move(change)) {}
    std::function<void(AppState&)> change;
    void updateState(AppState& state) const override { change(state); }
};

struct Dependencies : ScreenTestTools::NavigatorDependencies,
                      OnboardingLogic::DependenciesProvider,
                      PushNotificationLogic::DependenciesProvider {
    OnboardingLogic::Dependencies onboarding;
    PushNotificationLogic::Dependencies push;
    const OnboardingLogic::Dependencies& onboardingDependencies() const override { return onboarding; }
    const PushNotificationLogic::Dependencies& pushNotificationDependencies() const override { return push; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// Everything dispatched, in order.
struct Recorded : TestSupport::RecordedActions {
    std::vector<std::string> outsideNames() {
        std::vector<std::string> names;
        for (const auto& action : all<OutsideAction>()) names.push_back(action->name);
        return names;
    }
};

// The course offered in the chat.
Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name);
// A state after the app set-up: remote settings, terms, two courses.
AppState setUpState();
// `state` with the answers up to (and including) the step.
AppState answeredUpTo(Step step, AppState state = setUpState());

// The roots are "onboarding" (the welcome screen, the first) and "pickCoach".
struct App : ScreenTestTools::NavigatedApp {
    explicit App(AppState initial);
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Store> store;
};

class OnboardingScreens : public ::testing::Test {
protected:
    // The phone of the pictures: 375 × 812 points with a 44-point top and a
    // 34-point bottom safe area.
    UIKit::Runner runner{ScreenTestTools::notchedPhone()};
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app;

    // Launches with `state` at the root "onboarding" or "pickCoach".
    void launch(AppState state, const std::string& root = "onboarding");
    // The chat at `step` with the answers up to it, entered from the coach
    // picker (launched first) or from the chat on screen; the clock has not
    // moved.
    std::shared_ptr<Onboarding::OnboardingChatVC> openChat(Step step, AppState state = setUpState());
    // Runs ready main-queue work until `condition` holds; the clock moves by
    // 0.05 s only when nothing else is ready.
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true) {
        return ScreenTestTools::waitFor(runner, condition, moveClock);
    }
    std::shared_ptr<UIKit::UIViewController> root() const;
    std::shared_ptr<Onboarding::OnboardingChatVC> chat() const;
    std::shared_ptr<const AppState> state() const { return Vornic::stateAs<AppState>(app->store->getAnyState()); }
    Step reachedStep() const { return state()->userData.onboarding.onboardingState(); }
    void change(std::function<void(AppState&)> edit);
    // Taps the centre of a view on screen.
    void tapView(const UIKit::UIView& view);
};

} // namespace OnboardingScreensTests
