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
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ClassSettingsTests {

using ContentID = Mivell::Models::RemoteContents::ID;

struct Dependencies : Vornic::SideEffectDependencyContainer, Sardel::NavigationProvider, LogicDependenciesProvider {
    std::shared_ptr<Sardel::Navigator> shared = std::make_shared<Sardel::Navigator>();
    LogicDependencies logic;
    std::shared_ptr<Sardel::Navigator> navigator() const override { return shared; }
    const LogicDependencies& logicDependencies() const override { return logic; }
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
    // How many navigation requests of `kind` named `id` went out.
    int navigations(bool show, const std::string& id);
};

// The screen under the sheets: the root, with the family's routes.
class Host : public UIKit::UIViewController, public Sardel::RoutableWithConfiguration {
public:
    Host(std::shared_ptr<Vornic::AnyStore> store, std::string id) : store(std::move(store)), id(std::move(id)) {}
    std::shared_ptr<Vornic::AnyStore> store;
    std::string id;
    std::string routeId() const override { return id; }
    Sardel::RouteTable routeTable() override;
};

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
    // Whether the course class generation fails.
    std::shared_ptr<std::atomic<bool>> generationFails = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Store> store;
    std::shared_ptr<UIKit::UIWindow> window;
    std::string root = "host";
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override;
    std::shared_ptr<Sardel::Navigator> navigator() const { return store->dependencies()->navigator(); }
};

Mivell::Resource<Models::Focus> focus(const std::string& id, const std::string& name);
Models::ZaveClass zaveClass(const std::string& focusId, Models::ClassDuration duration);
// A state with three courses and, when `progress` is given, a current course
// at that progress whose classes 0...progress exist (the one at `progress` of
// `nextLength`).
AppState courseState(std::optional<int> progress = 2, Models::ClassDuration nextLength = Models::ClassDuration::m15);

// 375 × 812 points, scale 2, 44 points of top and 34 of bottom safe area.
UIKit::PhoneModel phone();

class ClassSettingsScreens : public ::testing::Test {
protected:
    UIKit::Runner runner{phone()};
    UIKit::Driver driver{runner};
    std::shared_ptr<App> app;

    // Launches with the host as the root `root`.
    void launch(AppState state = courseState(), const std::string& root = "host");
    // Runs ready main-queue work until `condition` holds, moving the clock by
    // 0.05 s only when nothing else is ready (and `moveClock`).
    bool waitFor(const std::function<bool()>& condition, bool moveClock = false);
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
    std::shared_ptr<UIKit::UIViewController> top() const;
    void tapView(const UIKit::UIView& view) { driver.tap(driver.screenCenter(view)); }
    // The picture of the key window matches the reference `name`.
    void expectPicture(const char* name);
};

} // namespace ClassSettingsTests
