#include "Mivell/Tests/ConsentScreens/ConsentScreensSupport.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/UIKit/UIGraphicsImageContext.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <chrono>
#include <thread>

namespace ConsentScreensTests {

std::filesystem::path buildBinFolder() {
    const char* binary = std::getenv("ZAVE_TEST_BINARY_DIR");
    const std::filesystem::path build =
        binary ? std::filesystem::path(binary) : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return build / "bin";
}

namespace {
// A banner picture: two bands of colour, 375 × 200 points.
std::shared_ptr<UIKit::UIImage> bannerPicture() {
    static const auto picture = [] {
        UIKit::UIGraphicsImageContext context({375, 200}, true, 2);
        context.drawLinearGradient({UIKit::UIColor(0.46, 0.35, 1, 1), UIKit::UIColor(1, 0.65, 0.3, 1)}, {}, {0, 0},
                                   {375, 200}, {});
        return context.image();
    }();
    return picture;
}
} // namespace

Mivell::TrackingConsentStyle TestConsent::style() {
    Mivell::TrackingConsentStyle::Palette palette(UIKit::UIColor(0.46, 0.35, 1, 1), UIKit::UIColor::white(),
                                                  UIKit::UIColor(0.97, 0.97, 0.98, 1), UIKit::UIColor(0.56, 0.54, 0.68, 1),
                                                  UIKit::UIColor(0.3, 0.3, 0.35, 1), UIKit::UIColor::black());
    return Mivell::TrackingConsentStyle(std::move(palette), {}, Mivell::TrackingConsentStyle::Images(bannerPicture()));
}

Mivell::DebugEventsManager ConsentManager::debugEvents() const {
    Mivell::DebugEventsManager manager;
    manager.track = [messages = debugMessages, mutex = debugMutex](auto, const std::string& message, auto&&...) {
        std::lock_guard lock(*mutex);
        messages->push_back(message);
    };
    return manager;
}

Sardel::RouteTable HostVC::routeTable() {
    Sardel::RouteTable table;
    for (auto& [request, instruction] : Mivell::TrackingConsentScreenRoutes::routes(store_, adoption_))
        table.add(request, instruction);
    return table;
}

App::App(TestState initial, std::shared_ptr<Mivell::TrackingConsentConfig> config_) : config(std::move(config_)) {
    auto log = recorded;
    Vornic::Interceptor recorder = [log](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [log, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            bool fails = false;
            {
                std::lock_guard lock(log->mutex);
                log->actions.push_back(action);
                const auto& sent = *action;
                for (const auto* type : log->failing) fails = fails || typeid(sent) == *type;
            }
            if (fails) return tl::unexpected(Foundation::Error("Test.Failing", 1, "The request failed"));
            return next(action);
        };
    };
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
    auto shared = config;
    adoption = [shared](const Vornic::AnyState& state) -> std::shared_ptr<const Mivell::AnyStateWithTrackingConsent> {
        if (!state) return nullptr;
        return std::make_shared<const TestConsent>(Vornic::stateAs<TestState>(state), *shared);
    };
}

namespace {
class Installer : public Sardel::RootInstaller {
public:
    Installer(std::shared_ptr<Vornic::AnyStore> store, Mivell::TrackingConsentAdoption adoption,
              std::shared_ptr<UIKit::UIWindow> window)
        : store(std::move(store)), adoption(std::move(adoption)), window(std::move(window)) {}
    bool installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) override {
        if (identifier != "host") return false;
        window->setRootViewController(std::make_shared<HostVC>(store, adoption));
        completion();
        return true;
    }
    std::shared_ptr<Vornic::AnyStore> store;
    Mivell::TrackingConsentAdoption adoption;
    std::shared_ptr<UIKit::UIWindow> window;
};
} // namespace

bool App::didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) {
    window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    window->makeKeyAndVisible();
    return store->dependencies()->navigator()->start(std::make_shared<Installer>(store, adoption, window), window, "host");
}

UIKit::PhoneModel phone(UIKit::CGFloat width) {
    UIKit::PhoneModel model;
    model.screenSize = {width, 812};
    model.scale = 2;
    model.safeArea = {44, 0, 34, 0};
    return model;
}

TestState setUpState() {
    TestState state;
    state.mivell.legal().privacyNotice = LegalTests::notice("3", "3", false);
    return state;
}

Mivell::TrackingConsentConfig appConfig() { return {true, false, true, true, true}; }

void ConsentScreens::SetUp() {
    previousBundle = Foundation::Bundle::main();
    Foundation::Bundle::setMain(Foundation::Bundle::atPath(buildBinFolder()));
}

void ConsentScreens::TearDown() {
    // Work this test left on the main queue runs now, not in the next test.
    for (int i = 0; i < 20; ++i) {
        TestSupport::drainMainQueue();
        runner.advance(0.1);
    }
    Foundation::Bundle::setMain(previousBundle);
}

void ConsentScreens::launch(TestState state) {
    app = std::make_shared<App>(std::move(state), config);
    ASSERT_TRUE(waitFor([&] { return app->store->hasState(); }));
    ASSERT_TRUE(runner.launch(app));
    runner.settle();
}

void ConsentScreens::registerTwoTrackers() {
    auto behaviour = [this](std::string id) {
        return [this, id](bool on) {
            std::lock_guard lock(behaviourMutex);
            behaviourCalls.emplace_back(id, on);
        };
    };
    std::vector<TC::TrackerToRegister> trackers{
        {{"analytics.firebase", "Analytics kit", Category::analytics, "Measures use.", "14 months"}, behaviour("analytics.firebase")},
        {{"profiling.qfx", "Our tracking", Category::profiling, "Tailors offers.", "2 years"}, behaviour("profiling.qfx")}};
    auto done = app->store->dispatch(TC::RegisterTrackers::_RegisterTrackers(
        std::move(trackers), {}, TC::RegisterTrackers::StrategyWhenAddingNewTrackers::askInsteadOfFallbackingToDeny));
    ASSERT_TRUE(waitFor([&] { return !done.isPending(); }));
    ASSERT_TRUE(done.isFulfilled());
}

bool ConsentScreens::waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (TestSupport::drainMainQueue() == 0) {
            if (Dispatch::MainClock::pendingCount() > 0) runner.advance(0.05);
            else std::this_thread::yield();
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    runner.settle();
    return true;
}

std::shared_ptr<UIKit::UIViewController> ConsentScreens::front() const {
    auto window = UIKit::UIWindow::keyWindow();
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

void ConsentScreens::show(const std::string& route, std::any context) {
    auto done = app->store->dispatch(std::make_shared<const Sardel::Show>(route, false, std::move(context)));
    ASSERT_TRUE(waitFor([&] { return !done.isPending(); }));
    ASSERT_TRUE(done.isFulfilled()) << route;
    runner.settle();
}

void ConsentScreens::expectPicture(const std::string& name) {
    runner.settle();
    auto result = driver.compareWithReference(std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png"), 1, 0.002);
    EXPECT_TRUE(result.matches) << name << " differs by " << result.difference << "; new picture: " << result.written;
}

} // namespace ConsentScreensTests
