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
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace OnboardingScreensTests {

using Step = Models::OnboardingData::OnboardingState;
using ContentID = Mivell::Models::RemoteContents::ID;

class AppBundle : public ::testing::Environment {
public:
    void SetUp() override {
        Foundation::Bundle::setMain(Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR));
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

// The alert handed to the presenter, kept for the test to answer.
struct RecordedAlert final : Vornic::ReturningSideEffect<void> {
    explicit RecordedAlert(PushNotificationLogic::Alert alert) : alert(std::move(alert)) {}
    PushNotificationLogic::Alert alert;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

struct ReplaceState final : Vornic::StateUpdater<AppState> {
    explicit ReplaceState(std::function<void(AppState&)> change) : change(std::move(change)) {}
    std::function<void(AppState&)> change;
    void updateState(AppState& state) const override { change(state); }
};

struct Dependencies : Vornic::SideEffectDependencyContainer,
                      Sardel::NavigationProvider,
                      OnboardingLogic::DependenciesProvider,
                      PushNotificationLogic::DependenciesProvider {
    std::shared_ptr<Sardel::Navigator> shared = std::make_shared<Sardel::Navigator>();
    OnboardingLogic::Dependencies onboarding;
    PushNotificationLogic::Dependencies push;
    std::shared_ptr<Sardel::Navigator> navigator() const override { return shared; }
    const OnboardingLogic::Dependencies& onboardingDependencies() const override { return onboarding; }
    const PushNotificationLogic::Dependencies& pushNotificationDependencies() const override { return push; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// Everything dispatched, in order.
struct Recorded {
    std::mutex mutex;
    std::vector<Vornic::DispatchablePtr> actions;
    template <class T>
    std::vector<std::shared_ptr<const T>> all() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<const T>> out;
        for (const auto& action : actions)
            if (auto typed = std::dynamic_pointer_cast<const T>(action)) out.push_back(typed);
        return out;
    }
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

// Installs the roots "onboarding" (the welcome screen) and "pickCoach".
class Installer : public Sardel::RootInstaller {
public:
    Installer(std::shared_ptr<Vornic::AnyStore> store, std::shared_ptr<UIKit::UIWindow> window)
        : store(std::move(store)), window(std::move(window)) {}
    bool installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) override;
    std::shared_ptr<Vornic::AnyStore> store;
    std::shared_ptr<UIKit::UIWindow> window;
};

struct App : UIKit::UIApplicationDelegate {
    explicit App(AppState initial);
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Store> store;
    std::shared_ptr<UIKit::UIWindow> window;
    std::string root = "onboarding";
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override;
    std::shared_ptr<Sardel::Navigator> navigator() const { return store->dependencies()->navigator(); }
};

// The phone of the pictures: 375 × 812 points with a 44-point top and a
// 34-point bottom safe area.
UIKit::PhoneModel phone();

class OnboardingScreens : public ::testing::Test {
protected:
    UIKit::Runner runner{phone()};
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
    bool waitFor(const std::function<bool()>& condition, bool moveClock = true);
    std::shared_ptr<UIKit::UIViewController> root() const;
    std::shared_ptr<Onboarding::OnboardingChatVC> chat() const;
    std::shared_ptr<const AppState> state() const { return Vornic::stateAs<AppState>(app->store->getAnyState()); }
    Step reachedStep() const { return state()->userData.onboarding.onboardingState(); }
    void change(std::function<void(AppState&)> edit);
    // Taps the centre of a view on screen.
    void tapView(const UIKit::UIView& view);
};

} // namespace OnboardingScreensTests
