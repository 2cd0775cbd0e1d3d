#pragma once

// A phone showing one screen over a real store of the app state. Every
// dispatched action is recorded and none runs (they belong to the logic), so
// a test reads what the screen asked for.
#include "App/State/AppState.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/UIKit/Driver.hpp"
#include "Platform/UIKit/Runner.hpp"
#include "Platform/UIKit/UIScreen.hpp"
#include "Platform/UIKit/UIWindow.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Tools/TestSupport/MainQueuePump.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace ScreenHarness {

struct Dependencies : Vornic::SideEffectDependencyContainer {};
using Store = Vornic::Store<AppState, Dependencies>;

struct Recorded {
    std::mutex mutex;
    std::vector<Vornic::DispatchablePtr> actions;
};

inline std::shared_ptr<Store> makeStore(AppState initial, std::shared_ptr<Recorded> recorded) {
    Vornic::Interceptor recorder = [recorded](const Vornic::AnySideEffectContext&, Vornic::DispatchStep next) {
        return [recorded, next](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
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
    EXPECT_TRUE(TestSupport::pumpMainQueueUntil([&] { return store->hasState(); }));
    return store;
}

// Puts a whole new state in the store.
struct ReplaceState final : Vornic::StateUpdater<AppState> {
    explicit ReplaceState(AppState next) : next(std::move(next)) {}
    AppState next;
    void updateState(AppState& state) const override { state = next; }
};

// Changes the store's state and lets the screens hear of it.
template <class S>
void setState(S& store, AppState next) {
    auto done = store.dispatch(ReplaceState(std::move(next)));
    TestSupport::pumpMainQueueUntil([&] { return !done.isPending(); });
    TestSupport::drainMainQueue();
}

struct HostApp : UIKit::UIApplicationDelegate {
    std::shared_ptr<UIKit::UIViewController> root;
    std::shared_ptr<UIKit::UIWindow> window;
    bool didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) override {
        window = std::make_shared<UIKit::UIWindow>(UIKit::UIScreen::main().bounds());
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        return true;
    }
};

// The app's bundle (images, fonts, texts) for the whole test.
inline void useAppBundle() { Foundation::Bundle::setMain(Foundation::Bundle::atPath(ZAVE_APP_BUNDLE_DIR)); }

inline UIKit::PhoneModel phone(UIKit::CGFloat topInset = 47) {
    UIKit::PhoneModel model;
    model.safeArea = {topInset, 0, 34, 0};
    model.scale = 1;
    return model;
}

// Actions of type T the screen dispatched, in order.
template <class T>
std::vector<std::shared_ptr<const T>> dispatched(Recorded& recorded) {
    std::lock_guard lock(recorded.mutex);
    std::vector<std::shared_ptr<const T>> found;
    for (const auto& action : recorded.actions)
        if (auto typed = std::dynamic_pointer_cast<const T>(action)) found.push_back(typed);
    return found;
}

// The actions of type T once `count` of them have arrived (the store takes
// dispatches on its own executor), or the ones there when waiting gave up.
template <class T>
std::vector<std::shared_ptr<const T>> awaitDispatched(Recorded& recorded, std::size_t count) {
    TestSupport::pumpMainQueueUntil([&] { return dispatched<T>(recorded).size() >= count; });
    return dispatched<T>(recorded);
}

inline void expectPicture(const UIKit::Driver& driver, const char* name) {
    auto path = std::filesystem::path(ZAVE_REFERENCES_DIR) / name;
    auto result = driver.compareWithReference(path, 1, 0.002);
    EXPECT_TRUE(result.matches) << name << " differs in " << result.difference * 100 << "% of pixels; the new picture is "
                                << result.written;
}

} // namespace ScreenHarness
