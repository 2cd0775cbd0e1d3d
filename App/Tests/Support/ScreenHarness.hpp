#pragma once

// A phone showing one screen over a real store of the app state. Every
// dispatched action but the state updaters is recorded and none runs (they
// belong to the logic), so a test reads what the screen asked for.
#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace ScreenHarness {

struct Dependencies : Vornic::SideEffectDependencyContainer {};
using Store = Vornic::Store<AppState, Dependencies>;

using Recorded = TestSupport::RecordedActions;

// A store over `initial` that records into `recorded` and runs only the state
// updaters; it has its first state when it returns.
std::shared_ptr<Store> makeStore(AppState initial, std::shared_ptr<Recorded> recorded);

// Changes the store's state and lets the screens hear of it.
void setState(Store& store, AppState next);

// Puts `root` as the key window's root at launch.
struct HostApp : UIKit::UIApplicationDelegate {
    std::shared_ptr<UIKit::UIViewController> root;
    std::shared_ptr<UIKit::UIWindow> window;
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override;
};

// The app's bundle (images, fonts, texts) and its navigation (the screens'
// builders and the route tables every routable screen reads) for the whole test.
void useAppBundle();

// A stand-in screen under the route id `id` that answers the app's route
// table of `handler` (the tab bar's, the class screen's) over `store`.
class AppRouteHost : public UIKit::UIViewController, public Sardel::RoutableWithConfiguration {
public:
    AppRouteHost(std::string id, Screen handler, std::shared_ptr<Vornic::AnyStore> store)
        : id_(std::move(id)), handler_(handler), store_(std::move(store)) {}
    std::string routeId() const override { return id_; }
    Sardel::RouteTable routeTable() override;

private:
    std::string id_;
    Screen handler_;
    std::shared_ptr<Vornic::AnyStore> store_;
};

// Uses the app's bundle for every test of the program:
// ::testing::AddGlobalTestEnvironment(new ScreenHarness::AppBundle).
struct AppBundle : ::testing::Environment {
    void SetUp() override { useAppBundle(); }
};

// A phone at scale 1 with `topInset` points of top and 34 of bottom safe area.
UIKit::PhoneModel phone(UIKit::CGFloat topInset = 47);

// Actions of type T the screen dispatched, in order.
template <class T>
std::vector<std::shared_ptr<const T>> dispatched(Recorded& recorded) {
    return recorded.all<T>();
}

// The actions of type T once `count` of them have arrived (the store takes
// dispatches on its own executor), or the ones there when waiting gave up.
template <class T>
std::vector<std::shared_ptr<const T>> awaitDispatched(Recorded& recorded, std::size_t count) {
    TestSupport::pumpMainQueueUntil([&] { return recorded.all<T>().size() >= count; });
    return recorded.all<T>();
}

#ifdef ZAVE_REFERENCES_DIR
// The screen matches References/<name> of the test binary.
inline void expectPicture(const UIKit::Driver& driver, const char* name) {
    ScreenTestTools::expectPicture(driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / name);
}
#endif

// The recording store, the phone and the app whose root is the screen.
struct Phone {
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Store> store;
    std::unique_ptr<UIKit::Runner> runner;
    std::unique_ptr<UIKit::Driver> driver;
    std::shared_ptr<HostApp> app = std::make_shared<HostApp>();

    Phone() = default;
    Phone(AppState initial, UIKit::PhoneModel model) { start(std::move(initial), model); }
    // Uses the app's bundle, makes the store over `initial` and a phone of
    // `model` (not launched yet).
    void start(AppState initial, UIKit::PhoneModel model);
    // Launches with `root` as the window's root and lets it appear.
    void launch(std::shared_ptr<UIKit::UIViewController> root);
};

// A test with one screen on the phone: start(), build the screen over
// `store`, launch() it.
struct PhoneTest : ::testing::Test, Phone {};

} // namespace ScreenHarness
