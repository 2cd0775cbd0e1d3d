// The dependencies container as the store makes it. It starts the framework,
// which starts once per process, so the container is made in a child process
// of the test binary.
#include "App/Application/AppDelegate.hpp"
#include "App/Application/AppSettings.hpp"
#include "App/Application/DependenciesContainer.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"
#include "Platform/Vornic/Store.hpp"
#include "Quivet/Sources/Manager/Networking/QuivetNetrove.hpp"
#include "Tools/TestSupport/ChildTest.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <variant>
#include <vector>

namespace {

// The actions dispatched through the container, in order, and how many of
// them while the container was being made.
struct Recorded {
    std::mutex mutex;
    std::vector<std::string> actions;
    std::size_t duringConstruction = 0;
    bool constructing = false;
};

std::string nameOf(const Vornic::DispatchablePtr& action) {
    const Vornic::Dispatchable& dispatched = *action;
    return typeid(dispatched) == typeid(ReachabilityManager::Logic::ReachabilityChanged) ? "ReachabilityChanged"
                                                                                         : typeid(dispatched).name();
}

} // namespace

TEST(DependenciesContainer, MadeByTheStoreItReportsReachabilityFirstAndSharesItsServices) {
    EXPECT_EQ(TestSupport::runChildTest("DependenciesContainerChild.DISABLED_MadeByTheStore", {}), 0);
}

TEST(DependenciesContainerChild, DISABLED_MadeByTheStore) {
    const Foundation::PropertyListDictionary info{{"CFBundleIdentifier", "app.zave"},
                                                  {"ZaveBackendURL", "https://127.0.0.1:9"},
                                                  {"ZaveKestrinKey", "test-key"}};
    const auto settings = AppSettings::read(info, [](const char*) -> std::optional<std::string> { return std::nullopt; });
    ASSERT_TRUE(settings) << settings.error();

    // The framework starts only under the app's delegate; the launch itself
    // is not run, the store below is made here.
    UIKit::UIApplication::shared().setDelegate(std::make_shared<AppDelegate>());
    // The container's dispatch function, recorded as it is called: the
    // container's own dispatches and the framework's, which it hands over.
    auto recorded = std::make_shared<Recorded>();
    const AppSettings* configured = &*settings;
    auto store = std::make_shared<AppStore>(
        std::vector<Vornic::Interceptor>{}, [] { return AppState(); },
        [recorded, configured](Vornic::DispatchFunction dispatch, AppStore::GetState getState) {
            Vornic::DispatchFunction recording = [recorded, dispatch](Vornic::DispatchablePtr action) {
                {
                    std::lock_guard lock(recorded->mutex);
                    recorded->actions.push_back(nameOf(action));
                    if (recorded->constructing) ++recorded->duringConstruction;
                }
                return dispatch(std::move(action));
            };
            {
                std::lock_guard lock(recorded->mutex);
                recorded->constructing = true;
            }
            auto container = std::make_shared<DependenciesContainer>(std::move(recording), std::move(getState), configured);
            std::lock_guard lock(recorded->mutex);
            recorded->constructing = false;
            return container;
        });
    auto container = store->dependencies();
    ASSERT_NE(container, nullptr);

    {
        std::lock_guard lock(recorded->mutex);
        // The first status goes out while the container is made, before the
        // framework's start dispatches anything of its own.
        ASSERT_GE(recorded->duringConstruction, 2u) << "the framework's start dispatched nothing while it was made";
        EXPECT_EQ(recorded->actions.front(), "ReachabilityChanged");
        EXPECT_EQ(std::count(recorded->actions.begin(), recorded->actions.begin() + recorded->duringConstruction,
                             "ReachabilityChanged"),
                  1);
    }

    // Made on first use, then kept: every read gives the same object, and the
    // framework works on the container's own keychain storage.
    EXPECT_EQ(container->classGenerator(), container->classGenerator());
    EXPECT_NE(container->classGenerator(), nullptr);
    EXPECT_EQ(container->reachabilityManager(), container->reachabilityManager());
    EXPECT_EQ(container->cache(), container->cache());
    const auto dependencies = container->mivellDependencies();
    ASSERT_NE(dependencies, nullptr);
    EXPECT_EQ(container->secretsStorage(), container->secretsStorage());
    EXPECT_EQ(dependencies->secretsStorage(), container->secretsStorage());
    EXPECT_EQ(dependencies->kvStorage(), container->kvStorage);
    EXPECT_EQ(dependencies->turnstilesStorage, container->turnstilesStorage);
    EXPECT_EQ(dependencies->varnet(), container->varnet);

    // The monitoring client knows the app as "Zave", in production.
    EXPECT_EQ(dependencies->monitoringAppID, "Zave");
    EXPECT_TRUE(std::holds_alternative<Quivet::Environment::Production>(dependencies->monitoringEnvironment.value()));

    // The shared application, and the app's delegate of the content's media.
    EXPECT_EQ(container->uiApplication, UIKit::UIApplication::sharedObject());
    EXPECT_NE(dependencies->remoteContentsDelegate(), nullptr);

    // The framework asks the app's own support delegate, which adds nothing:
    // a support payload holds exactly the user, the app and the device.
    const auto supportDelegate = dependencies->customerSupportsDelegate();
    EXPECT_NE(std::dynamic_pointer_cast<const AppCustomerSupportDelegate>(supportDelegate), nullptr);
    EXPECT_EQ(container->mivell->dependencies().customerSupportsDelegate(), supportDelegate);
    const auto payload = Mivell::CustomerSupport::supportPayload(
        "profile", container->mivell->emailEnvironment(container).payloadSources);
    EXPECT_FALSE(payload.custom);
    const auto json = Foundation::JSONEncoder().encode(payload);
    ASSERT_TRUE(json);
    const auto object = Foundation::JSONSerialization::jsonObject(*json);
    ASSERT_TRUE(object && object->objectValue());
    std::vector<std::string> keys;
    for (const auto& [key, value] : *object->objectValue()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"app", "device", "user"}));
}
