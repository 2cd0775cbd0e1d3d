#pragma once

#include "Mivell/Sources/Common/Utilities/BuildNumber.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Common/Witnesses/UIApplicationWitness.hpp"
#include "Mivell/Sources/Components/Analytics/AnalyticsManager.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingTasks/AutomaticTasks/BuiltInTrackingTasks.hpp"
#include "Mivell/Sources/Components/Launch/MivellRootInstaller.hpp"
#include "Mivell/Sources/Components/Launch/Observers.hpp"
#include "Mivell/Sources/Components/Launch/ReportPersistenceProblem.hpp"
#include "Mivell/Sources/Components/Migration/LogMigrationError.hpp"
#include "Mivell/Sources/Common/Bridge/MivellDependencies.hpp"
#include "Mivell/Sources/Common/Bridge/MivellManagerProvider.hpp"
#include "Platform/Foundation/System/Bundle.hpp"
#include "Platform/Foundation/Coding/JSONEncoder.hpp"
#include "Platform/Foundation/System/UserDefaults.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStore.hpp"
#include "VornicPersistence/Sources/PersistStore/PersistStoreMiddlewareStorage.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Mivell {

// The one non-generic delegate class the platform sees: its four entry points
// must be overridden by MivellAppDelegate and stop the program otherwise.
class TypeErasedMivellAppDelegate : public UIKit::UIApplicationDelegate {
public:
    bool open(UIKit::UIApplication&, const Foundation::URL&, const OpenURLOptions&) override;
    bool continueUserActivity(UIKit::UIApplication&, const UIKit::NSUserActivity&) override;
    void didRegisterForRemoteNotifications(UIKit::UIApplication&, const Foundation::Data& deviceToken) override;
    void didFailToRegisterForRemoteNotifications(UIKit::UIApplication&, const Foundation::Error& error) override;
};

namespace detail {
// The window the store's dependencies give through the framework manager.
std::shared_ptr<UIKit::UIWindow> managerWindow(const MivellManagerProvider& provider);
// Sizes the window to the screen when it has no size yet, then makes it key.
void showWindow(UIKit::UIWindow& window);
std::shared_ptr<Sardel::Navigator> navigatorOf(const Sardel::NavigationProvider& provider);
} // namespace detail

// The app's delegate base for its state S and its dependencies D (a manager
// provider and a navigation provider). setUp makes the store (with its
// persistence when configured), makes the window key and visible, keeps the
// store and starts navigation at the first screen.
template <class S, class D>
class MivellAppDelegate : public TypeErasedMivellAppDelegate, public AnyMivellAppDelegate {
public:
    using Store = Vornic::Store<S, D>;

    struct PersistenceConfiguration {
        // The key that encrypts the persisted state, handed in by the app (made
        // per install and kept in the keychain); never stored here or logged.
        std::string encryptionKey;
        std::vector<VornicPersistence::Migration> migrations;
        std::optional<VornicPersistence::MigrationOutcomeHandler> migrationOutcomeHandler;
        std::function<S()> stateInitForNoRawBackupStored;
    };

    struct VornicStoreConfigurations {
        std::vector<Vornic::Interceptor> appInterceptors;
        std::vector<Vornic::DispatchableType> appDidLoadDispatchables;
        typename Store::DependenciesFactory dependenciesInitializer;
        // None: the state is not persisted.
        std::optional<PersistenceConfiguration> persistenceConfiguration;
    };

    struct SardelConfigurations {
        std::string startingScreen;
        std::shared_ptr<Sardel::RootInstaller> rootInstaller;
    };

    // One launch step, named: "windowKey", "storeKept", "navigationStarted".
    std::function<void(std::string_view step)> launchTrace;
    // The user defaults the persisted state is kept in (the standard ones).
    std::shared_ptr<Foundation::UserDefaults> persistenceDefaults;

    std::shared_ptr<Store> store;

    std::shared_ptr<UIKit::UIWindow> window() const {
        if (!store) return nullptr;
        return detail::managerWindow(*store->dependencies());
    }
    std::shared_ptr<Vornic::AnyStore> anyStore() const override { return store; }

    // The interceptors of the store in their order, named.
    struct NamedInterceptor {
        std::string name;  // "persistence", "observers", "app" or "analytics"
        Vornic::Interceptor interceptor;
    };
    static std::vector<NamedInterceptor> interceptors(const VornicStoreConfigurations& configurations,
                                                      std::optional<Vornic::Interceptor> persistence,
                                                      Foundation::NotificationCenter& center) {
        std::vector<NamedInterceptor> list;
        if (persistence) list.push_back({"persistence", std::move(*persistence)});
        list.push_back({"observers", Observers::observers(configurations.appDidLoadDispatchables, center)});
        for (const auto& app : configurations.appInterceptors) list.push_back({"app", app});
        // Innermost: hands the analytics manager every dispatch that went
        // through, with the states before and after it.
        list.push_back({"analytics", analyticsInterceptor()});
        return list;
    }

    // Called once by the app from its finished-launching entry point, on the main thread.
    void setUp(VornicStoreConfigurations vornic, SardelConfigurations sardel) {
        const Varnet::Varnet varnet(Foundation::Bundle::main());
        std::optional<Vornic::Interceptor> persistence;
        typename Store::StateInitializer initializer = [] { return S(); };
        if (vornic.persistenceConfiguration) {
            if constexpr (requires(const S& state) { Foundation::JSONEncoder().encodeToString(state); }) {
                auto& configured = *vornic.persistenceConfiguration;
                auto defaults = persistenceDefaults ? persistenceDefaults : Foundation::UserDefaults::standard();
                std::function<S()> fresh = configured.stateInitForNoRawBackupStored;
                if (!fresh) fresh = [] { return S(); };
                persistStore_ = std::make_shared<VornicPersistence::PersistStore<S>>(
                    std::make_shared<VornicPersistence::UserDefaultsStorage>(defaults), configured.encryptionKey,
                    buildNumber(varnet), configured.migrations, configured.migrationOutcomeHandler, std::move(fresh));
                persistence = pausable(persistStore_->vornicInterceptor());
                initializer = persistStore_->vornicStateInitializer();
            } else {
                Logger::fatal("A persisted state must be encodable and decodable", Logger::MivellCategory::generic);
            }
        }
        std::vector<Vornic::Interceptor> chain;
        for (auto& named : interceptors(vornic, std::move(persistence), Foundation::NotificationCenter::defaultCenter()))
            chain.push_back(std::move(named.interceptor));
        Vornic::Configuration configuration;
        configuration.stateInitializationExecutor = Vornic::Executor::main();
        configuration.listenerExecutor = Vornic::Executor::main();
        auto made = std::make_shared<Store>(std::move(chain), std::move(initializer), vornic.dependenciesInitializer,
                                            std::move(configuration));
        auto window = detail::managerWindow(*made->dependencies());
        detail::showWindow(*window);
        trace("windowKey");
        std::vector<Migration::Error> heldReports;
        {
            std::lock_guard lock(heldMigrationErrorsMutex_);
            store = made;
            heldReports = std::exchange(heldMigrationErrors_, {});
        }
        trace("storeKept");
        for (auto& error : heldReports)
            made->dispatch(std::make_shared<const Migration::LogMigrationError>(std::move(error)));
        if (persistStore_)
            persistStore_->setProblemReporter([weak = std::weak_ptr<Store>(made)](const std::string& message) {
                if (auto live = weak.lock()) live->dispatch(std::make_shared<const ReportPersistenceProblem>(message));
            });
        auto rootInstaller = std::make_shared<MivellRootInstaller>(sardel.rootInstaller, made, window, UIApplicationWitness::live());
        detail::navigatorOf(*made->dependencies())->start(rootInstaller, window, sardel.startingScreen);
        trace("navigationStarted");
    }

    // The error callback of the migrations the app hands to the persistence.
    // With a store the report goes out through the framework's action, without
    // waiting. The stored state is restored while setUp makes the store, before
    // the store is kept here: a report made then is held and goes out as soon
    // as the store is kept.
    void logMigrationError(const Migration::Error& error) {
        std::shared_ptr<Store> kept;
        {
            std::lock_guard lock(heldMigrationErrorsMutex_);
            if (!store) {
                heldMigrationErrors_.push_back(error);
                return;
            }
            kept = store;
        }
        kept->dispatch(std::make_shared<const Migration::LogMigrationError>(error));
    }

    // The persisted state is written out now; after a pause no change is
    // written until a resume (a storage wipe stays wiped while paused). A
    // pause returns once the saves already queued are written, so none of
    // them lands after a wipe that follows; a resume saves the state in
    // memory at once.
    void flushPersistentStore() override {
        if (persistStore_) persistStore_->flush();
    }
    void pausePersistentStore() override {
        persistencePaused_->store(true);
        if (persistStore_) persistStore_->pause();
    }
    void resumePersistentStore() override {
        persistencePaused_->store(false);
        // Only a state that can be coded is persisted (see setUp).
        if constexpr (requires(const S& state) { Foundation::JSONEncoder().encodeToString(state); })
            if (persistStore_) persistStore_->resume(store ? store->getState() : nullptr);
    }
    bool isPersistencePaused() const { return persistencePaused_->load(); }

    // Hooks for the app.
    virtual void didRegisterForRemoteNotificationsHook(UIKit::UIApplication&, const Foundation::Data&) {}
    virtual void didFailToRegisterForRemoteNotificationsHook(UIKit::UIApplication&, const Foundation::Error&) {}
    virtual bool openHook(UIKit::UIApplication&, const Foundation::URL&, const OpenURLOptions&) { return true; }
    virtual bool continueUserActivityHook(UIKit::UIApplication&, const UIKit::NSUserActivity&) { return true; }

    bool open(UIKit::UIApplication& application, const Foundation::URL& url, const OpenURLOptions& options) override {
        Logger::log("Trying to open url: " + url.absoluteString(), Logger::MivellCategory::generic, Runtime::Log::Level::debug);
        if (store) store->dispatch(ThirdParties::TrackAppOpenedFromURL(url.absoluteString()));
        return openHook(application, url, options);
    }
    bool continueUserActivity(UIKit::UIApplication& application, const UIKit::NSUserActivity& activity) override {
        Logger::log("Continuing user activity " + activity.activityType, Logger::MivellCategory::generic, Runtime::Log::Level::debug);
        return continueUserActivityHook(application, activity);
    }
    void didRegisterForRemoteNotifications(UIKit::UIApplication& application, const Foundation::Data& deviceToken) override {
        Logger::log("Registered for remote notifications", Logger::MivellCategory::notification, Runtime::Log::Level::debug);
        didRegisterForRemoteNotificationsHook(application, deviceToken);
    }
    void didFailToRegisterForRemoteNotifications(UIKit::UIApplication& application, const Foundation::Error& error) override {
        Logger::log("Failed to register for remote notification with device token: " + error.localizedDescription(),
                    Logger::MivellCategory::notification, Runtime::Log::Level::debug);
        didFailToRegisterForRemoteNotificationsHook(application, error);
    }

private:
    void trace(std::string_view step) const {
        if (launchTrace) launchTrace(step);
    }
    // The persistence interceptor, passed by while persistence is paused.
    Vornic::Interceptor pausable(Vornic::Interceptor persistence) const {
        return [persistence = std::move(persistence), paused = persistencePaused_](const Vornic::AnySideEffectContext& context,
                                                                                 Vornic::DispatchStep next) -> Vornic::DispatchStep {
            Vornic::DispatchStep saving = persistence(context, next);
            return [paused, saving = std::move(saving), next = std::move(next)](const Vornic::DispatchablePtr& action) {
                return paused->load() ? next(action) : saving(action);
            };
        };
    }
    std::shared_ptr<VornicPersistence::PersistStore<S>> persistStore_;
    std::mutex heldMigrationErrorsMutex_;
    std::vector<Migration::Error> heldMigrationErrors_;
    std::shared_ptr<std::atomic<bool>> persistencePaused_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace Mivell
