#pragma once

// Screens on the played phone in tests: a plain host screen whose route table
// the test gives, the installer and the app delegate that start a navigator
// on a key window, a store interceptor that records each action (and lets the
// test stand in for some), waiting on the main queue and the manual clock,
// and comparing the screen with a reference picture.
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ScreenTestTools {

// A phone of `width` × `height` points at scale 2, with a 44-point top and a
// 34-point bottom safe area.
UIKit::PhoneModel notchedPhone(UIKit::CGFloat width = 375, UIKit::CGFloat height = 812);

// Runs ready main-queue work until `condition` holds, for at most 20 s of real
// time; the manual clock moves by 0.05 s only when nothing else is ready (and
// `moveClock`). Settles the screen once the condition holds.
bool waitFor(UIKit::Runner& runner, const std::function<bool()>& condition, bool moveClock = true);

// Runs what a test left on the main queue (two seconds of manual time) so that
// it does not run in the next test.
void runLeftWork(UIKit::Runner& runner);

// Waits for `store`'s first state (as waitFor does), then launches `app` on
// `runner` and settles; false (with the failure added) when either does not
// happen.
bool launch(UIKit::Runner& runner, const Vornic::AnyStore& store, std::shared_ptr<UIKit::UIApplicationDelegate> app,
            bool moveClock = false);

// The controller at the top of the presentations over `root`.
std::shared_ptr<UIKit::UIViewController> topPresented(std::shared_ptr<UIKit::UIViewController> root);

// The screen matches the reference picture at `reference` (drawn at scale 1,
// 0.2 % of pixels may differ); a failure names the new picture written.
void expectPicture(const UIKit::Driver& driver, const std::filesystem::path& reference);

// What the recording interceptor does with an action once recorded: an
// outcome stands in for the action; none lets it run.
using StandIn = std::function<std::optional<Vornic::DispatchOutcome>(const Vornic::DispatchablePtr&)>;

// Records every action dispatched, in order, into `recorded`, then runs it
// unless `standIn` answers for it.
Vornic::Interceptor recordingInterceptor(std::shared_ptr<TestSupport::RecordedActions> recorded, StandIn standIn = {});

// Store dependencies that give the screens a navigator of their own.
struct NavigatorDependencies : Vornic::SideEffectDependencyContainer, Sardel::NavigationProvider {
    std::shared_ptr<Sardel::Navigator> shared = std::make_shared<Sardel::Navigator>();
    std::shared_ptr<Sardel::Navigator> navigator() const override { return shared; }
};

// A plain screen under the ones a test shows: the route `id`, with the routes
// `routes` makes.
class RouteHost : public UIKit::UIViewController, public Sardel::RoutableWithConfiguration {
public:
    RouteHost(std::string id, std::function<Sardel::RouteTable()> routes) : id_(std::move(id)), routes_(std::move(routes)) {}
    std::string routeId() const override { return id_; }
    Sardel::RouteTable routeTable() override { return routes_(); }

private:
    std::string id_;
    std::function<Sardel::RouteTable()> routes_;
};

// A route table of (request, instruction) entries.
template <class Entries>
Sardel::RouteTable routeTable(Entries entries) {
    Sardel::RouteTable table;
    for (auto& [request, instruction] : entries) table.add(request, instruction);
    return table;
}

// Makes the root controller of an identifier, or none for one the test does
// not have.
using RootMaker = std::function<std::shared_ptr<UIKit::UIViewController>(const std::string& identifier)>;

// Puts the controller `make` builds as the window's root; a store-connected
// screen is then connected, as the app's own installer does.
class RootInstaller : public Sardel::RootInstaller {
public:
    RootInstaller(std::shared_ptr<UIKit::UIWindow> window, RootMaker make) : window_(std::move(window)), make_(std::move(make)) {}
    bool installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) override;

private:
    std::shared_ptr<UIKit::UIWindow> window_;
    RootMaker make_;
};

// At launch opens a key window the size of the screen and starts the navigator
// on it at the root `root`, made by `makeRoot`.
struct NavigatedApp : UIKit::UIApplicationDelegate {
    std::function<std::shared_ptr<Sardel::Navigator>()> navigator;
    RootMaker makeRoot;
    std::string root;
    std::shared_ptr<UIKit::UIWindow> window;
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override;
};

} // namespace ScreenTestTools
