/*
 * Runs one screen on an emulated phone over a real store whose interceptor lets state updaters
 * through and keeps other actions for the test. Phone::start installs the bundle and navigation
 * before it makes the store, the runner and the driver; Phone::launch relies on that and hands the
 * root to HostApp, which shows it in a window. Tests then change the state through setState, which
 * works the main queue until the change is in.
 */
#include "App/Tests/Support/ScreenHarness.hpp"

#include "App/Application/AppNavigation/AppRoutes.hpp"
#include "App/Application/AppNavigation/RouteTables.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

#include <any>
#include <mutex>

namespace ScreenHarness {

namespace {

// Puts a whole new state in the store.
struct ReplaceState final : Vornic::StateUpdater<AppState> {
    explicit ReplaceState(AppState next) : next(std::move(next)) {}
    AppState next;
    void updateState(AppState& state) const override { state = next; }
};

} // namespace

std::shared_ptr<Store> makeStore(AppState initial, std::shared_ptr<Recorded> recorded) {
    Vornic::Interceptor recorder = [recorded](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [recorded, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            // Anything but an updater stops here: it is recorded and answered with an empty
            // outcome, so its side effect never runs.
            if (dynamic_cast<const Vornic::AnyStateUpdater*>(action.get())) return next(action);
            std::lock_guard lock(recorded->mutex);
            recorded->actions.push_back(action);
            return std::any();
        };
    };
    auto store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{recorder}, [initial] { return initial; },
                                         [](Vornic::DispatchFunction, Store::GetState) {
                                             return std::make_shared<Dependencies>();
                                         });
    // A timeout fails the test but still returns the store.
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->hasState(); }));
    return store;
}

void setState(Store& store, AppState next) {
    auto done = store.dispatch(ReplaceState(std::move(next)));
    // The update has to be finished before the queue is drained, or the drain could end before the
    // screens' notifications are posted.
    TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); });
    TestSupport::drainMainQueue();
}

bool HostApp::didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) {
    window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    return true;
}

Sardel::RouteTable AppRouteHost::routeTable() { return RouteTables::table(handler_, *this, store_); }

void useAppBundle() {
    Foundation::Bundle::setMain(Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR));
    AppRoutes::registerScreenBuilders();
    RouteTableHook::maker() = RouteTables::table;
}

UIKit::PhoneModel phone(UIKit::CGFloat topInset) {
    UIKit::PhoneModel model;
    model.safeArea = {topInset, 0, 34, 0};
    model.scale = 1;
    return model;
}

void Phone::start(AppState initial, UIKit::PhoneModel model) {
    useAppBundle();
    store = makeStore(std::move(initial), recorded);
    runner = std::make_unique<UIKit::Runner>(model);
    // The driver works on the runner, so the runner is made first.
    driver = std::make_unique<UIKit::Driver>(*runner);
}

void Phone::launch(std::shared_ptr<UIKit::UIViewController> root) {
    // didFinishLaunching reads the root, so it must be set before the launch; a failed launch
    // returns before settling.
    app->root = std::move(root);
    ASSERT_TRUE(runner->launch(app));
    runner->settle();
}

} // namespace ScreenHarness
