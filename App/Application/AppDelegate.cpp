/*
 * Starts the app and answers the system's questions while it runs. didFinishLaunching registers
 * the routes, describes the store and its persistence, hands both to the framework through setUp,
 * and only then dispatches the first actions to the store. installRoot depends on that order,
 * since it needs a store and the builders registered before it. The two static interceptor sources
 * tie system events and state changes to dispatches, while orientationsFor decides the orientation
 * mask from nothing but its arguments.
 */
#include "App/Application/AppDelegate.hpp"
#include "App/Logic/Shell/Screen.hpp"

#include "App/Application/AppNavigation/AppRoutes.hpp"
#include "App/Application/AppNavigation/ScreenBuilders.hpp"
#include "App/Application/PersistenceKey.hpp"
#include "App/Logic/ClassGeneration/ClassLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Shell/AlertLogic.hpp"
#include "App/Logic/Shell/LifecycleLogic.hpp"
#include "App/Logic/Shell/Migrations.hpp"
#include "Mivell/Sources/Components/Migration/IntoMivell.hpp"
#include "Platform/AVFoundation/AVAudioSession.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/Runtime/Log.hpp"
#include "Platform/Sardel/ViewController.hpp"
#include "Platform/UIKit/Controls/UIAlertController.hpp"
#include "Platform/UIKit/Views/UIApplication.hpp"

// Pairs events with the types to dispatch; no action is built here, only its type is named. The
// 24-hour flag is refreshed on a locale change because the clock format depends on the locale.
std::vector<Vornic::ObserverInterceptor::Observation> AppDelegate::observations() {
    using Observation = Vornic::ObserverInterceptor::Observation;
    using Type = Vornic::DispatchableType;
    return {
        Observation::onStart({Type::of<PushNotificationLogic::CheckPushNotificationPermissionStatus>()}),
        Observation::onNotification(UIKit::UIApplication::willEnterForegroundNotification,
                                    {Type::of<LifecycleLogic::WillEnterForeground>()}),
        Observation::onNotification(UIKit::UIApplication::currentLocaleDidChangeNotification,
                                    {Type::of<LifecycleLogic::UpdateIs24HourFormat>()}),
        Observation::onNotification(UIKit::UIApplication::keyboardWillShowNotification,
                                    {Type::of<KeyboardLogic::KeyboardWillShow>()}),
        Observation::onNotification(UIKit::UIApplication::keyboardWillHideNotification,
                                    {Type::of<KeyboardLogic::KeyboardWillHide>()}),
    };
}

Vornic::Interceptor AppDelegate::playbackStateObserver() {
    return [](const Vornic::AnySideEffectContext& context, Vornic::DispatchStep next) -> Vornic::DispatchStep {
        return [context, next = std::move(next)](const Vornic::DispatchablePtr& action) -> Vornic::DispatchOutcome {
            // Only state updaters can change what is compared below, so other dispatchables go
            // straight on without the state being read.
            if (action->asStateUpdater() == nullptr) return next(action);
            // Read before next runs: afterwards the context gives the new state, and there would
            // be nothing to compare it with.
            Vornic::AnyState oldState = context.getAnyState();
            Vornic::DispatchOutcome outcome = next(action);
            // A failed update is handed back as it is, with no comparison and no playback
            // dispatch.
            if (!outcome) return outcome;
            auto old = Vornic::stateAs<AppState>(oldState);
            auto now = Vornic::stateAs<AppState>(context.getAnyState());
            // Three conditions must hold before anything is dispatched: both states are an
            // AppState, the change is relevant, and make gives an update for the old state. The
            // outcome returned is that of the original action in each case.
            if (old && now && BackgroundAudioLogic::UpdatePlaybackState::isRelevantChange(*old, *now))
                if (auto update = BackgroundAudioLogic::UpdatePlaybackState::make(oldState))
                    context.dispatch(std::make_shared<const BackgroundAudioLogic::UpdatePlaybackState>(*update));
            return outcome;
        };
    };
}

bool AppDelegate::didFinishLaunching(UIKit::UIApplication&, const LaunchOptions&) {
    // Comes first because installRoot stops the app when it finds no builder for a route, and
    // setUp is given the first route to show.
    AppRoutes::registerAllRoutes();
    const std::string& key = PersistenceKey::current();
    // The handler holds the delegate weakly, so the configuration doesn't keep it alive. The cast
    // is needed because weak_from_this gives a pointer to a base type.
    Mivell::Migration::IntoMivellConfiguration intoMivell{
        "mivell",
        std::string(AppVornicMigrationManager::toString(AppVornicMigrationManager::OldCodingKeys::reviewState)),
        [weak = weak_from_this()](const Mivell::Migration::Error& error) {
            // Reported through the framework (held until the store is kept);
            // only a report that outlives the delegate is logged here.
            if (auto self = std::dynamic_pointer_cast<AppDelegate>(weak.lock())) {
                self->logMigrationError(error);
                return;
            }
            Runtime::Log::write(Runtime::Log::Level::error, "Zave", "Migration",
                                "Moving the earlier state into the framework failed: " +
                                    (error.messages.empty() ? std::string("no detail") : error.messages.front()));
        }};
    std::vector<VornicPersistence::Migration> migrations{
        Mivell::Migration::IntoMivell<Backend::Settings, AppResourceContainer>::make(std::move(intoMivell))};

    // Static, so that the observer outlives this call: the store goes on using the interceptor
    // taken from it. It is built once per process, on the first launch call.
    static Vornic::ObserverInterceptor observer(observations(), Foundation::NotificationCenter::defaultCenter());
    VornicStoreConfigurations vornic;
    vornic.appInterceptors = {observer.interceptor(), playbackStateObserver()};
    vornic.dependenciesInitializer = [](Vornic::DispatchFunction dispatch, Store::GetState getState) {
        return std::make_shared<DependenciesContainer>(std::move(dispatch), std::move(getState));
    };
    vornic.persistenceConfiguration = PersistenceConfiguration{key, std::move(migrations), std::nullopt,
                                                               [] { return AppState(); }};
    // Names the app setup screen as the first route and this delegate as the installer of roots.
    // shared_from_this requires the delegate to be owned by a shared_ptr already, or it throws.
    SardelConfigurations sardel{routeId(Screen::appSetup),
                                std::dynamic_pointer_cast<Sardel::RootInstaller>(shared_from_this())};
    setUp(std::move(vornic), std::move(sardel));
    trace("setUp");
    // Without a store the style and both dispatches are skipped and their three steps are not
    // traced; the trace then goes from "setUp" to "audioSession".
    if (store) {
        if (auto shown = window()) {
            shown->setOverrideUserInterfaceStyle(UIKit::UIUserInterfaceStyle::light);
        }
        trace("lightStyle");
        store->dispatch(ClassLogic::GenerateDailyClassIfNeeded());
        trace("generateDailyClass");
        // The store is tested again, so this dispatch is skipped if the store is gone after the
        // previous one.
        if (store) store->dispatch(StartMigrationIfNeeded());
        trace("startMigration");
    }
    auto session = AVFoundation::AVAudioSession::sharedInstance();
    // The session is activated only once it has accepted the playback category. A refusal doesn't
    // stop the launch: the step is traced and true is returned either way.
    if (session->setCategory(AVFoundation::AVAudioSession::Category::playback)) (void)session->setActive(true);
    trace("audioSession");
    return true;
}

void AppDelegate::resumePersistentStore() {
    // The key has to be kept before the base class resumes saving. If keeping it fails, the error
    // is logged and the store is resumed all the same.
    if (auto kept = PersistenceKey::keepCurrent(); !kept)
        Runtime::Log::write(Runtime::Log::Level::error, "Zave", "Persistence", kept.error());
    MivellAppDelegate::resumePersistentStore();
}

bool AppDelegate::installRoot(const std::string& identifier, const std::any& context, Sardel::Completion completion) {
    if (!store) Runtime::fatalError("The store should never be nil when installing root VC with ID: " + identifier);
    std::shared_ptr<UIKit::UIViewController> controller;
    // The controller stays null when the identifier names no screen, when the screen has no root
    // builder, or when the builder rejects the context; all three end in the fatal error below.
    // The request's presenter is null because a root is presented by nobody.
    if (auto screen = screenFromString(identifier))
        if (auto builder = ScreenBuilders::find(*screen, ScreenBuilders::Form::root))
            controller = builder({store, context, nullptr});
    if (!controller)
        Runtime::fatalErrorWithLocation("Cannot handle this routing navigation here", "App/Application/AppDelegate", 129);
    window()->setRootViewController(controller);
    // Screens are created unconnected; once a screen is the root it follows the store.
    if (auto screen = std::dynamic_pointer_cast<Sardel::AnyViewController>(controller)) screen->setConnected(true);
    if (completion) completion();
    return true;
}

// The tests run from the most specific to the general, with portrait as the answer for what is
// left. A pose detail, for example, gets all orientations while isFullScreen() is true and
// portrait otherwise.
UIKit::UIInterfaceOrientationMask AppDelegate::orientationsFor(const UIKit::UIViewController* top, bool hasWindow) {
    using Mask = UIKit::UIInterfaceOrientationMask;
    if (!hasWindow) return Mask::portrait();
    if (!top) return Mask::portrait();
    if (const auto* routable = dynamic_cast<const Sardel::Routable*>(top)) {
        const std::string id = routable->routeId();
        if (id == toString(Screen::live) || id == toString(Screen::classFeedback)) return Mask::landscape();
        if (id == toString(Screen::poseDetail)) {
            const auto* capable = dynamic_cast<const FullScreenCapable*>(top);
            return capable && capable->isFullScreen() ? Mask::all() : Mask::portrait();
        }
    }
    // Also reached by routable screens that matched no identifier above.
    if (dynamic_cast<const UIKit::UIAlertController*>(top)) return Mask::all();
    return Mask::portrait();
}

UIKit::UIInterfaceOrientationMask AppDelegate::supportedInterfaceOrientations(UIKit::UIApplication&,
                                                                              const UIKit::UIWindow* shown) {
    // The window is only tested for null; the controller comes from AlertLogic. The local pointer
    // keeps that controller alive while the mask is worked out.
    if (!shown) return orientationsFor(nullptr, false);
    auto top = AlertLogic::topViewController();
    return orientationsFor(top.get(), true);
}
