#pragma once

// The feedback chat on the headless phone in landscape: a real store whose
// navigation runs through the chat's own route, so that each answer (the
// logic's actions, run for real) presents the next step over the last. The
// class screen below is a stand-in that only presents the first step. What
// the chat hands to the rest of the app (completing the feedback, leaving)
// is recorded and not run.
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/Tests/Poses/ScreenHarness.hpp"
#include "App/UI/ClassFeedback/ClassFeedbackRoutes.hpp"
#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ClassFeedbackHarness {

struct Dependencies : Vornic::SideEffectDependencyContainer, Sardel::NavigationProvider {
    std::shared_ptr<Sardel::Navigator> shared = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Sardel::Navigator> navigator() const override { return shared; }
};
using Store = Vornic::Store<AppState, Dependencies>;

using Recorded = TestSupport::RecordedActions;

// The class screen's stand-in: it presents the first step.
class ClassScreen : public UIKit::UIViewController, public Sardel::RoutableWithConfiguration {
public:
    explicit ClassScreen(std::shared_ptr<Vornic::AnyStore> store) : store_(std::move(store)) {}
    std::string routeId() const override { return "live"; }
    Sardel::RouteTable routeTable() override {
        Sardel::RouteTable table;
        ClassFeedbackRoutes::addClassFeedbackRoutes(table, store_);
        return table;
    }

private:
    std::shared_ptr<Vornic::AnyStore> store_;
};

class Installer : public Sardel::RootInstaller {
public:
    Installer(std::shared_ptr<Vornic::AnyStore> store, std::shared_ptr<UIKit::UIWindow> window)
        : store(std::move(store)), window(std::move(window)) {}
    bool installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) override {
        if (identifier != "live") return false;
        window->setRootViewController(std::make_shared<ClassScreen>(store));
        completion();
        return true;
    }
    std::shared_ptr<Vornic::AnyStore> store;
    std::shared_ptr<UIKit::UIWindow> window;
};

struct App : UIKit::UIApplicationDelegate {
    explicit App(AppState initial) {
        auto log = recorded;
        Vornic::Interceptor recorder = [log](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return [log, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                {
                    std::lock_guard lock(log->mutex);
                    log->actions.push_back(action);
                }
                // Recording the class belongs to the rest of the app; leaving
                // is the tab bar's part.
                if (dynamic_cast<const ClassFeedbackLogic::CompleteClassFeedback*>(action.get()) ||
                    dynamic_cast<const ClassFeedbackLogic::DismissView*>(action.get()))
                    return std::any();
                return next(action);
            };
        };
        store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
                                        [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
    }
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
        window->makeKeyAndVisible();
        return store->dependencies()->navigator()->start(std::make_shared<Installer>(store, window), window, "live");
    }
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Store> store;
    std::shared_ptr<UIKit::UIWindow> window;
};

// A phone held sideways: 844 × 390 points, the notch on the left.
inline UIKit::PhoneModel landscapePhone() {
    UIKit::PhoneModel model;
    model.screenSize = {844, 390};
    model.scale = 1;
    model.safeArea = {0, 47, 21, 47};
    return model;
}

// A user with a coach and a name, in a class.
inline AppState state(std::optional<std::string> name = "Ada", std::optional<Models::Coach> coach = Models::Coach::thirdCoach) {
    AppState state;
    state.userData.onboarding.name = std::move(name);
    state.userData.onboarding.chosenCoach = coach;
    return state;
}

} // namespace ClassFeedbackHarness
