/*
 * Builds the surroundings of a consent-screen test: a store that records its actions, a root
 * controller with the consent routes, and the bundle that serves their resources. SetUp swaps the
 * main bundle before anything is launched, and launch then creates the App that the other helpers
 * reach through its store. The fixture and the App share one configuration object, which is read
 * afresh at each adoption, so a test can change it while a screen is open. Helpers that dispatch
 * wait for the outcome first and check for success second.
 */
#include "Mivell/Tests/ConsentScreens/ConsentScreensSupport.hpp"

#include "Platform/UIKit/Drawing/UIGraphicsImageContext.hpp"

#include <optional>

namespace ConsentScreensTests {

std::filesystem::path buildBinFolder() {
    const char* binary = std::getenv("ZAVE_TEST_BINARY_DIR");
    // Without the variable, the folder is found from the running executable: /b/tests/run gives
    // /b, and the result is /b/bin. The executable must therefore sit one folder below the build
    // folder.
    const std::filesystem::path build =
        binary ? std::filesystem::path(binary) : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return build / "bin";
}

namespace {
// A banner picture: two bands of colour, 375 × 200 points.
std::shared_ptr<UIKit::UIImage> bannerPicture() {
    // Drawn at the first call only; later styles share the same image.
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
    // Capturing the shared pointers rather than the manager lets the tracker outlive it, and
    // copies of the tracker still lock the same mutex.
    manager.track = [messages = debugMessages, mutex = debugMutex](auto, const std::string& message, auto&&...) {
        std::lock_guard lock(*mutex);
        messages->push_back(message);
    };
    return manager;
}

App::App(TestState initial, std::shared_ptr<Mivell::TrackingConsentConfig> config_) : config(std::move(config_)) {
    auto log = recorded;
    // An empty optional means no forced outcome, while an error is taken as the action's own
    // result. The list is read at each action, so a test can fill it after launch.
    auto failing = [log](const Vornic::DispatchablePtr& action) -> std::optional<Vornic::DispatchOutcome> {
        std::lock_guard lock(log->mutex);
        const auto& sent = *action;
        // The comparison is on the exact dynamic type, so listing a base type does not fail the
        // actions derived from it.
        for (const auto* type : log->failing)
            if (typeid(sent) == *type) return tl::unexpected(Foundation::Error("Test.Failing", 1, "The request failed"));
        return std::nullopt;
    };
    store = std::make_shared<Store>(
        std::vector<Vornic::Interceptor>{ScreenTestTools::recordingInterceptor(recorded, failing)}, [initial] { return initial; },
        [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Dependencies>(); });
    auto shared = config;
    // Dereferences the shared configuration at every call; a copy taken here would hide a test's
    // later changes to it.
    adoption = [shared](const Vornic::AnyState& state) -> std::shared_ptr<const Mivell::AnyStateWithTrackingConsent> {
        if (!state) return nullptr;
        return std::make_shared<const TestConsent>(Vornic::stateAs<TestState>(state), *shared);
    };
    navigator = [store = store] { return store->dependencies()->navigator(); };
    root = "host";
    makeRoot = [store = store, adoption = adoption](const std::string& identifier) -> std::shared_ptr<UIKit::UIViewController> {
        if (identifier != "host") return nullptr;
        return std::make_shared<HostVC>("host", [store, adoption] {
            return ScreenTestTools::routeTable(Mivell::TrackingConsentScreenRoutes::routes(store, adoption));
        });
    };
}

TestState setUpState() {
    TestState state;
    state.mivell.legal().privacyNotice = LegalTests::notice("3", "3", false);
    return state;
}

// The values are positional. The second, false, puts the banner's close button on the left.
Mivell::TrackingConsentConfig appConfig() { return {true, false, true, true, true}; }

void ConsentScreens::SetUp() {
    previousBundle = Foundation::Bundle::main();
    Foundation::Bundle::setMain(Foundation::Bundle::atPath(buildBinFolder()));
}

// The leftover work runs before the bundle is put back, so it still finds the resources of the
// test that queued it.
void ConsentScreens::TearDown() {
    // Work this test left on the main queue runs now, not in the next test.
    ScreenTestTools::runLeftWork(runner);
    Foundation::Bundle::setMain(previousBundle);
}

void ConsentScreens::launch(TestState state) {
    app = std::make_shared<App>(std::move(state), config);
    ASSERT_TRUE(ScreenTestTools::launch(runner, *app->store, app, true));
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
    // Waiting runs the main queue until the promise settles; a rejected one also ends the wait,
    // which is why fulfilment is checked separately.
    ASSERT_TRUE(waitFor([&] { return !done.isPending(); }));
    ASSERT_TRUE(done.isFulfilled());
}

void ConsentScreens::show(const std::string& route, std::any context) {
    auto done = app->store->dispatch(std::make_shared<const Sardel::Show>(route, false, std::move(context)));
    ASSERT_TRUE(waitFor([&] { return !done.isPending(); }));
    ASSERT_TRUE(done.isFulfilled()) << route;
    runner.settle();
}

void ConsentScreens::expectPicture(const std::string& name) {
    runner.settle();
    ScreenTestTools::expectPicture(driver, std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png"));
}

} // namespace ConsentScreensTests
