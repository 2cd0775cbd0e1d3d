#pragma once

// The consent screens on the headless phone: a real store over a state with
// the framework slice, a host screen that shows both consent routes, the
// event-tracking client that records what the consent code sends, and an
// interceptor that records every action (and can make one fail).
#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerVC.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsVC.hpp"
#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentRoutes.hpp"
#include "Mivell/Sources/Common/Utilities/DebugEventsManager.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Tests/Legal/LegalTestSupport.hpp"
#include "Tools/TestSupport/RecordedActions.hpp"
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace ConsentScreensTests {

using LegalTests::TestState;
using Category = Mivell::TrackingConsentState::TrackerCategory;
using Consent = Mivell::TrackingConsentState::TrackerConsent;
namespace TC = Mivell::Legal::TrackingConsent;

// The build's folder with the framework's resource bundle.
std::filesystem::path buildBinFolder();

// The test state seen through the consent feature, in a fixed palette with a
// drawn banner picture and the configuration the test sets.
class TestConsent final : public Mivell::AnyStateWithTrackingConsent {
public:
    TestConsent(std::shared_ptr<const TestState> state, Mivell::TrackingConsentConfig config)
        : state_(std::move(state)), config_(config) {}
    const Mivell::AnyMivellState& anyMivell() const override { return state_->mivell; }
    Mivell::TrackingConsentStyle trackingConsentStyle() const override { return style(); }
    Mivell::TrackingConsentConfig trackingConsentConfig() const override { return config_; }
    static Mivell::TrackingConsentStyle style();

private:
    std::shared_ptr<const TestState> state_;
    Mivell::TrackingConsentConfig config_;
};

// The system objects as the phone has them (the alerts reach the window
// through them); the store's dispatch and state are not read here.
struct SystemDependencies final : Mivell::MivellDependencies {
    Vornic::DispatchFunction dispatch() const override { return {}; }
    Vornic::AnyState currentState() const override { return nullptr; }
};

// The framework manager of these tests: the recording client, and debug
// events kept by message.
struct ConsentManager final : Mivell::InternalMivellManager {
    SystemDependencies system;
    const Mivell::MivellDependencies& dependencies() const override { return system; }
    std::shared_ptr<LegalTests::LegalTavlo> recording = std::make_shared<LegalTests::LegalTavlo>();
    std::shared_ptr<std::vector<std::string>> debugMessages = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<std::mutex> debugMutex = std::make_shared<std::mutex>();
    std::shared_ptr<Tavlo::TavloManager> tavlo() const override { return recording; }
    Mivell::DebugEventsManager debugEvents() const override;
};

struct Dependencies : ScreenTestTools::NavigatorDependencies, Mivell::MivellManagerProvider {
    std::shared_ptr<ConsentManager> manager = std::make_shared<ConsentManager>();
    std::shared_ptr<Mivell::MivellManager> mivellManager() const override { return manager; }
};
using Store = Vornic::Store<TestState, Dependencies>;

// Everything dispatched, in order; actions of a type in `failing` fail.
struct Recorded : TestSupport::RecordedActions {
    std::vector<const std::type_info*> failing;
    // The type names of the recorded actions that are one of `Ts`, in order.
    template <class... Ts>
    std::vector<std::string> names() {
        std::lock_guard lock(mutex);
        std::vector<std::string> out;
        for (const auto& action : actions)
            ((dynamic_cast<const Ts*>(action.get()) ? out.push_back(Foundation::typeName<Ts>()) : void()), ...);
        return out;
    }
};

// The screen under the consent screens ("host"): it shows both routes.
using HostVC = ScreenTestTools::RouteHost;

struct App : ScreenTestTools::NavigatedApp {
    App(TestState initial, std::shared_ptr<Mivell::TrackingConsentConfig> config);
    std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
    std::shared_ptr<Mivell::TrackingConsentConfig> config;
    Mivell::TrackingConsentAdoption adoption;
    std::shared_ptr<Store> store;
};

// A state after set-up: the privacy notice at "https://legal.test/privacy".
TestState setUpState();
// The configuration the app supplies: close on the left, more transparent,
// definitive bottom actions.
Mivell::TrackingConsentConfig appConfig();

class ConsentScreens : public ::testing::Test {
protected:
    // A phone of `width` × 812 points with a 44-point top and a 34-point
    // bottom safe area.
    explicit ConsentScreens(UIKit::CGFloat width = 375) : runner(ScreenTestTools::notchedPhone(width)), driver(runner) {}
    void SetUp() override;
    void TearDown() override;

    UIKit::Runner runner;
    UIKit::Driver driver;
    std::shared_ptr<Mivell::TrackingConsentConfig> config = std::make_shared<Mivell::TrackingConsentConfig>(appConfig());
    std::shared_ptr<App> app;
    std::shared_ptr<Foundation::Bundle> previousBundle;

    void launch(TestState state = setUpState());
    // Registers two trackers, "analytics.firebase" and "profiling.qfx", whose
    // behaviours record their calls.
    void registerTwoTrackers();
    std::mutex behaviourMutex;
    std::vector<std::pair<std::string, bool>> behaviourCalls;

    // Shows a route with `context` and waits until it is on screen.
    void show(const std::string& route, std::any context);
    // Runs main-queue work (moving the clock by 0.05 s when idle) until the
    // condition holds.
    bool waitFor(const std::function<bool()>& condition) { return ScreenTestTools::waitFor(runner, condition); }
    // The front-most presented controller.
    std::shared_ptr<UIKit::UIViewController> front() const {
        auto window = UIKit::UIWindow::keyWindow();
        return ScreenTestTools::topPresented(window ? window->rootViewController() : nullptr);
    }
    template <class VC>
    std::shared_ptr<VC> frontAs() const { return std::dynamic_pointer_cast<VC>(front()); }
    std::shared_ptr<const TestState> state() const { return app->store->getState(); }
    LegalTests::LegalTavlo& tavlo() { return *app->store->dependencies()->manager->recording; }
    void tapView(const UIKit::UIView& view) { driver.tap(driver.screenCenter(view)); }
    // Compares the screen with the reference picture `name`.png.
    void expectPicture(const std::string& name);
};

} // namespace ConsentScreensTests
