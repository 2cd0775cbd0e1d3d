#pragma once

// The feedback chat on the headless phone in landscape: a real store whose
// navigation runs through the chat's own route, so that each answer (the
// logic's actions, run for real) presents the next step over the last. The
// class screen below is a stand-in that only presents the first step. What
// the chat hands to the rest of the app (completing the feedback, leaving)
// is recorded and not run.
#include "App/Logic/ClassFeedback/ClassFeedbackLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/ClassFeedback/ClassFeedbackRoutes.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace ClassFeedbackHarness {

using Dependencies = ScreenTestTools::NavigatorDependencies;
using Store = Vornic::Store<AppState, Dependencies>;

using Recorded = TestSupport::RecordedActions;

// The class screen below is a stand-in ("live") that only presents the first
// step.
struct App : ScreenTestTools::NavigatedApp {
    explicit App(AppState initial) {
        // Recording the class belongs to the rest of the app; leaving is the
        // tab bar's part.
        auto standIn = [](const Vornic::DispatchablePtr& action) -> std::optional<Vornic::DispatchOutcome> {
            if (dynamic_cast<const ClassFeedbackLogic::CompleteClassFeedback*>(action.get()) ||
                dynamic_cast<const ClassFeedbackLogic::DismissView*>(action.get()))
                return std::any();
            return std::nullopt;
        };
        store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{ScreenTestTools::recordingInterceptor(recorded, standIn)},
                                        [initial] { return initial; },
                                        [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
        navigator = [store = store] { return store->dependencies()->navigator(); };
        root = "live";
        makeRoot = [store = store](const std::string& identifier) -> std::shared_ptr<UIKit::UIViewController> {
            if (identifier != "live") return nullptr;
            return std::make_shared<ScreenHarness::AppRouteHost>("live", Screen::live, store);
        };
    }
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Store> store;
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
