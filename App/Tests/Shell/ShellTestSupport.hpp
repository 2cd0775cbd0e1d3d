#pragma once

// Hosting the shell's screens on the played phone over a store of the app
// state whose outside actions the test stands in for.
#include "App/Logic/CoachMessages/CoachMessageLogic.hpp"
#include "App/Logic/Shell/LoadingLogic.hpp"
#include "App/State/AppState.hpp"
#include "App/Tests/Support/ScreenHarness.hpp"
#include "App/UI/Shell/MainTabbar/MainTabbar.hpp"
#include "Platform/PhoneEmulator/Driver.hpp"
#include "Platform/PhoneEmulator/Runner.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"
#include "Tools/TestSupport/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace ShellTests {

// Puts the controller that `make` builds as the key window's root at launch.
struct HostDelegate final : UIKit::UIApplicationDelegate {
    std::function<std::shared_ptr<UIKit::UIViewController>()> make;
    std::shared_ptr<UIKit::UIWindow> window;
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIKit::UIWindow>(UIKit::CGRect(0, 0, 390, 844));
        window->setRootViewController(make());
        window->makeKeyAndVisible();
        return true;
    }
};

struct Deps final : Vornic::SideEffectDependencyContainer {};
using Store = Vornic::Store<AppState, Deps>;

// The store, recording every action's type; the loading stage, the coach and
// the tab analytics are stood in for (the loading stage fails while
// `failLoading` holds).
struct HostedStore {
    struct Record {
        std::mutex mutex;
        std::vector<std::string> actions;
        std::vector<NavigationMetrics::TrackTabChanged> tabChanges;
        std::atomic<bool> failLoading{false};
    };
    std::shared_ptr<Record> record = std::make_shared<Record>();
    std::shared_ptr<Store> store;

    explicit HostedStore(AppState initial = AppState()) {
        auto shared = record;
        Vornic::Interceptor standIn = [shared](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
            return [shared, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
                const Vornic::Dispatchable& dispatched = *action;
                const auto& type = typeid(dispatched);
                {
                    std::lock_guard lock(shared->mutex);
                    shared->actions.push_back(type.name());
                    if (auto change = dynamic_cast<const NavigationMetrics::TrackTabChanged*>(action.get()))
                        shared->tabChanges.push_back(*change);
                }
                if (type == typeid(LoadingLogic::LoadApp)) {
                    if (shared->failLoading) return tl::unexpected(Foundation::Error("Tests", 1, "no content"));
                    return std::any();
                }
                if (type == typeid(CoachMessageLogic::TriggerEvent) ||
                    type == typeid(CoachMessageLogic::ShowGenericMessageIfNeeded))
                    return std::any();
                return next(action);
            };
        };
        store = std::make_shared<Store>(std::vector<Vornic::Interceptor>{standIn}, [initial] { return initial; },
                                        [](Vornic::DispatchFunction, Store::GetState) { return std::make_shared<Deps>(); });
    }

    template <class A>
    std::size_t count() {
        std::lock_guard lock(record->mutex);
        return static_cast<std::size_t>(std::count(record->actions.begin(), record->actions.end(), typeid(A).name()));
    }
    // The count once it reached `atLeast` (or after the wait gave up); the
    // store records on its own threads.
    template <class A>
    std::size_t countReaching(std::size_t atLeast) {
        TestSupport::eventually(
            [&] {
                TestSupport::drainMainQueue();
                return count<A>() >= atLeast;
            },
            2.0);
        return count<A>();
    }
    template <class A>
    void apply(A&& action) {
        auto done = store->dispatch(std::forward<A>(action));
        TestSupport::eventually([&] {
            TestSupport::drainMainQueue();
            return !done.isPending();
        });
    }
};

using ScreenHarness::useAppBundle;

inline std::filesystem::path reference(const std::string& name) {
    return std::filesystem::path(ZAVE_REFERENCES_DIR) / (name + ".png");
}

// The played phone whose key window's root is the controller that `make`
// builds at launch, over a hosted store.
struct PlayedRoot : ::testing::Test {
    HostedStore hosted;
    UIKit::Runner runner;
    UIKit::Driver driver{runner};

    void launch(std::function<std::shared_ptr<UIKit::UIViewController>()> make) {
        useAppBundle();
        auto host = std::make_shared<HostDelegate>();
        host->make = std::move(make);
        ASSERT_TRUE(runner.launch(host));
        settle();
    }
    void settle() {
        TestSupport::drainMainQueue();
        runner.settle();
    }
};

} // namespace ShellTests
