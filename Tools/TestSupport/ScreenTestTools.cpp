/*
 * Helpers that bring an app up on an emulated phone and watch it from a test. Launching waits for
 * the store's state, starts the app and settles the screen; the app delegate in turn opens a
 * window and starts a navigator, which is given an installer for the root screen. Waiting
 * alternates between draining the main queue and moving the manual clock. The interceptor records
 * actions on their way through the store.
 */
#include "Tools/TestSupport/ScreenTestTools.hpp"

#include "Platform/Dispatch/MainClock.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace ScreenTestTools {

UIKit::PhoneModel notchedPhone(UIKit::CGFloat width, UIKit::CGFloat height) {
    UIKit::PhoneModel model;
    model.screenSize = {width, height};
    model.scale = 2;
    model.safeArea = {44, 0, 34, 0};
    return model;
}

bool waitFor(UIKit::Runner& runner, const std::function<bool()>& condition, bool moveClock) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (TestSupport::drainMainQueue() == 0) {
            // The clock moves just when the queue was empty and something is pending on it;
            // otherwise the thread yields so that other threads can bring work.
            if (moveClock && Dispatch::MainClock::pendingCount() > 0) runner.advance(0.05);
            else std::this_thread::yield();
        }
        if (std::chrono::steady_clock::now() > deadline) return false;
    }
    // Settling happens on success alone; a wait that times out leaves the screen as it is.
    runner.settle();
    return true;
}

void runLeftWork(UIKit::Runner& runner) {
    for (int i = 0; i < 20; ++i) {
        TestSupport::drainMainQueue();
        runner.advance(0.1);
    }
}

bool launch(UIKit::Runner& runner, const Vornic::AnyStore& store, std::shared_ptr<UIKit::UIApplicationDelegate> app,
            bool moveClock) {
    // The state must be there before the app launches, so a timeout ends here and the app is never
    // started.
    if (!waitFor(runner, [&] { return store.hasState(); }, moveClock)) {
        ADD_FAILURE() << "the store has no state";
        return false;
    }
    if (!runner.launch(std::move(app))) {
        ADD_FAILURE() << "the app did not launch";
        return false;
    }
    runner.settle();
    return true;
}

std::shared_ptr<UIKit::UIViewController> topPresented(std::shared_ptr<UIKit::UIViewController> root) {
    auto controller = std::move(root);
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

void expectPicture(const UIKit::Driver& driver, const std::filesystem::path& reference) {
    const auto result = driver.compareWithReference(reference, 1, 0.002);
    EXPECT_TRUE(result.matches) << reference.filename().string() << " differs in " << result.difference * 100
                                << "% of pixels; the new picture is " << result.written;
}

Vornic::Interceptor recordingInterceptor(std::shared_ptr<TestSupport::RecordedActions> recorded, StandIn standIn) {
    return [recorded, standIn](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [recorded, standIn, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            {
                // The lock ends before the action goes on: running it may dispatch another action
                // through this interceptor, and taking the same mutex again would deadlock.
                std::lock_guard lock(recorded->mutex);
                recorded->actions.push_back(action);
            }
            if (standIn)
                if (auto outcome = standIn(action)) return *outcome;
            return next(action);
        };
    };
}

bool RootInstaller::installRoot(const std::string& identifier, const std::any&, Sardel::Completion completion) {
    auto controller = make_(identifier);
    // An unknown identifier changes nothing: the window keeps its root and the completion is not
    // called.
    if (!controller) return false;
    window_->setRootViewController(controller);
    // Connecting comes after the controller is in the window and before the completion reports it
    // installed; a controller of another kind skips this step.
    if (auto screen = std::dynamic_pointer_cast<Sardel::AnyViewController>(controller)) screen->setConnected(true);
    completion();
    return true;
}

bool NavigatedApp::didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) {
    window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
    window->makeKeyAndVisible();
    // The window must exist by now, as the installer and the navigator both receive it;
    // `navigator`, `makeRoot` and `root` have to be set before launch.
    return navigator()->start(std::make_shared<RootInstaller>(window, makeRoot), window, root);
}

} // namespace ScreenTestTools
