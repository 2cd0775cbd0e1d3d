#pragma once

// The class settings screens on the headless phone: a real store over the app
// state with the real settings actions, whose navigation runs from a plain
// host screen through the family's routes; a manual clock drives the main
// queue and the actions' delayed work. Every action is recorded; the class
// generation and the free class request stand in as recorded actions that
// succeed or fail as the test says.
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/LogicDependencies.hpp"
#include "App/State/AppState.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ClassSettingsTests {

using ContentID = Mivell::Models::RemoteContents::ID;

struct Dependencies : ScreenTestTools::NavigatorDependencies, LogicDependenciesProvider {
    LogicDependencies logic;
    const LogicDependencies& logicDependencies() const override { return logic; }
};

using Store = Vornic::Store<AppState, Dependencies>;

// Everything dispatched, in order.
struct Recorded : TestSupport::RecordedActions {
    // How many navigation requests of `kind` named `id` went out.
    int navigations(bool show, const std::string& id);
};

// The root is the screen under the sheets ("host"), with the family's routes.
struct App : ScreenTestTools::NavigatedApp {
    explicit App(AppState initial);
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    // Whether the course class generation fails.
    std::shared_ptr<std::atomic<bool>> generationFails = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Store> store;
};

Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name);
Models::ZaveClass zaveClass(const std::string& focusId, Models::ClassDuration duration);
// A state with three courses and, when `progress` is given, a current course
// at that progress whose classes 0...progress exist (the one at `progress` of
// `nextLength`).
AppState courseState(std::optional<int> progress = 2, Models::ClassDuration nextLength = Models::ClassDuration::m15);

class ClassSettingsScreens : public ::testing::Test {
protected:
    UIKit::Runner runner{ScreenTestTools::notchedPhone()};
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app;

    // Launches with the host as the root `root`.
    void launch(AppState state = courseState(), const std::string& root = "host");
    // Runs ready main-queue work until `condition` holds, moving the clock by
    // 0.05 s only when nothing else is ready (and `moveClock`).
    bool waitFor(const std::function<bool()>& condition, bool moveClock = false) {
        return ScreenTestTools::waitFor(runner, condition, moveClock);
    }
    // Dispatches and waits until it has settled.
    template <class A>
    bool send(A action) {
        auto done = app->store->dispatch(std::move(action));
        return waitFor([&] { return !done.isPending(); });
    }
    std::shared_ptr<const AppState> state() const { return Vornic::stateAs<AppState>(app->store->getAnyState()); }
    std::vector<std::string> routes() const { return app->navigator()->currentRoutableIdentifiers(); }
    // Opens the customisation sheet through its action and waits until it is up.
    void openCustomize(CourseSettingsLogic::SettingsType type);
    // Opens the customisation sheet and on it the confirmation of `type`.
    void openConfirmation(CourseSettingsLogic::SettingsType type, Models::DifficultyType difficulty,
                          Models::ClassDuration duration);
    // The controller presented at the top of the host's chain.
    std::shared_ptr<UIKit::UIViewController> top() const {
        return ScreenTestTools::topPresented(app->window ? app->window->rootViewController() : nullptr);
    }
    void tapView(const UIKit::UIView& view) { driver.tap(driver.screenCenter(view)); }
    // The picture of the key window matches the reference `name`.
    void expectPicture(const char* name);
};

} // namespace ClassSettingsTests
