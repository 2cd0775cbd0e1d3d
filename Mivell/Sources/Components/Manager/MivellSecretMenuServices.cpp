/*
 * Builds the record of callables through which the secret menu reaches the rest of the framework.
 * The helpers at the top translate between the two sides: JSON values, alerts, environment names
 * and action factories. makeSecretMenuServices then copies plain settings into the record and
 * fills the rest with closures that do their work when the menu calls them. Some closures send
 * actions through the store's dispatch, some ask a service they share, and those that need the
 * manager itself look it up through a weak pointer.
 */
#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"
#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/ForceUpdater/ForceUpdater.hpp"
#include "Mivell/Sources/Components/Legal/TrackingConsentDispatchables.hpp"
#include "Mivell/Sources/Components/Manager/MivellManager.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Mivell/Sources/Components/SecretMenu/SecretMenuActivation.hpp"
#include "Mivell/Sources/Components/SecretMenu/Screens/SecretMenuPresentation.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Hestora/Sources/HestoraManager.hpp"
#include "Mornel/Sources/Concurrency/MainThread.hpp"
#include "Platform/Runtime/Sandbox.hpp"
#include "Stovra/Sources/SecretsStorage/SecretsStorage.hpp"
#include "Tavlo/Sources/Core/TavloManager.hpp"
#include "Varnet/Sources/Varnet.hpp"

namespace Mivell {

namespace {

// Converts by recursion, so nesting is kept: an array holding 1 and an object with a true member
// becomes an AnyJSON array with an integer and an object inside. Each accessor is dereferenced
// without a test because the kind has just been matched.
Foundation::AnyJSON anyJSON(const Mornel::JSONValue& value) {
    using Case = Mornel::JSONValue::Case;
    switch (value.kind()) {
    case Case::null: return Foundation::AnyJSON(nullptr);
    case Case::string: return Foundation::AnyJSON(std::string_view(*value.stringValue()));
    // Widening first gives the constructor a fixed integer type, whatever width intValue holds.
    case Case::int_: return Foundation::AnyJSON(static_cast<long long>(*value.intValue()));
    case Case::double_: return Foundation::AnyJSON(*value.doubleValue());
    case Case::bool_: return Foundation::AnyJSON(*value.boolValue());
    case Case::array: {
        Foundation::AnyJSON::Array elements;
        for (const auto& element : *value.arrayValue()) elements.push_back(anyJSON(element));
        return Foundation::AnyJSON(std::move(elements));
    }
    case Case::object: {
        Foundation::AnyJSON::Object members;
        for (const auto& [key, member] : *value.objectValue()) members.emplace(key, anyJSON(member));
        return Foundation::AnyJSON(std::move(members));
    }
    // A kind without a case above is kept as its description text, so the conversion needs no
    // failure path.
    default: return Foundation::AnyJSON(std::string_view(value.description()));
    }
}

UIKit::UIAlertAction::Style alertStyle(SecretMenuAlert::Style style) {
    switch (style) {
    case SecretMenuAlert::Style::cancel: return UIKit::UIAlertAction::Style::cancel;
    case SecretMenuAlert::Style::destructive: return UIKit::UIAlertAction::Style::destructive;
    // Leaves the switch for the shared return below, which also serves a value outside the enum.
    case SecretMenuAlert::Style::defaultStyle: break;
    }
    return UIKit::UIAlertAction::Style::defaultStyle;
}

// The handler starts as null and stays so when the staff action has none, so the model can tell a
// plain button from one with work to do.
AlertAction alertAction(const SecretMenuAlert::Action& action) {
    AlertAction made{action.title, alertStyle(action.style), action.isEnabled, nullptr};
    // The handler is copied into the closure because the button may be tapped long after the
    // source action is gone. The fields are read at the tap, not when the alert is made, so the
    // handler gets what was typed, in field order: two fields holding "a" and "b" give {"a", "b"}.
    if (action.handler)
        made.handler = [handler = action.handler](UIKit::UIAlertController& alert, UIKit::UIAlertAction&) {
            std::vector<std::string> texts;
            for (const auto& field : alert.textFields()) texts.push_back(field->text);
            handler(texts);
        };
    return made;
}

// A staff tool's alert as the framework's alert model.
AlertModel alertModel(const SecretMenuAlert& alert) {
    // The two empty lists are filled below; the dismissing action stays empty unless the alert
    // brings one.
    AlertModel model{alert.title, alert.message, {}, {}, std::nullopt};
    for (const auto& action : alert.actions) model.customActions.push_back(alertAction(action));
    // Each field is captured by value, since the callback runs when the alert sets up its text
    // field and must not depend on the alert passed in here.
    for (const auto& field : alert.textFields)
        model.customTextFields.push_back([field](UIKit::UIAlertTextField& made) {
            made.text = field.text;
            made.placeholder = field.placeholder;
        });
    if (alert.dismissAction) model.dismissingAction = alertAction(*alert.dismissAction);
    return model;
}

std::string environmentText(Varnet::Varnet::Environment environment) {
    // There is no default case, so a compiler that checks enum switches can point out a newly
    // added environment. The return after the switch covers a value outside the enum.
    switch (environment) {
    case Varnet::Varnet::Environment::debug: return "debug";
    case Varnet::Varnet::Environment::testFlight: return "testFlight";
    case Varnet::Varnet::Environment::appStore: return "appStore";
    }
    return "debug";
}

// Gives a factory rather than an action: nothing is made or dispatched until it is called, and
// each call makes a new action. A must be constructible without arguments.
template <class A>
std::function<Vornic::DispatchablePtr()> making() {
    return [] { return Vornic::DispatchablePtr(std::make_shared<const A>()); };
}

} // namespace

// Needs the configurations and dependencies set first, since both are read at once. The tracking,
// identifier and menu services are copied as they stand at this moment, so wiring that replaces
// one of those members must come before this call.
std::shared_ptr<SecretMenuServices> MivellManagerImpl::makeSecretMenuServices(const Models::SecretMenu::Dependencies& delegate,
                                                                             const SecretMenuDelegate& appDelegate) const {
    auto services = std::make_shared<SecretMenuServices>();
    const MivellDependencies& deps = **dependencies_;
    const auto varnet = deps.varnet();
    const AugurelConfigurations augurel = (*configurations_)->augurelConfigurations();
    services->delegate = delegate;
    services->mercantaDevelopmentTags = appDelegate.mercantaDevelopmentTags;
    services->shortVersion = [varnet] { return varnet->appVersion(); };
    services->buildNumber = [varnet] { return varnet->bundleVersion(); };
    // The manager has a member for such a record, so a strong pointer in these closures could form
    // a cycle that keeps both alive. Each closure locks the pointer when called and has an answer
    // ready for a manager that is gone; for the app name that is an empty string.
    std::weak_ptr<const MivellManagerImpl> weak = weak_from_this();
    services->appName = [weak] {
        auto manager = weak.lock();
        return manager ? manager->appName() : std::string();
    };
    services->bundleEnvironment = [varnet] { return environmentText(varnet->environment()); };
    // Only the identifiers are passed on; the names they are listed under are dropped.
    services->allIDs = [hestora = hestora_] {
        std::vector<Hestora::Hestora::Id> ids;
        for (const auto& [name, id] : hestora->allIds()) ids.push_back(id);
        return ids;
    };
    // Asked on each call, so the menu sees a status that changed after the record was made.
    services->trackingAuthorizationStatus = [hestora = hestora_] { return hestora->idfaAuthorizationStatus(); };
    services->trackingUserInfo = [tavlo = tavlo_] {
        Foundation::AnyJSON::Object info;
        // Two conversions per value: first to the tracking library's JSON form, then through
        // anyJSON to the one the menu shows.
        for (const auto& [key, value] : tavlo->userInfoTavloValue()) info.emplace(key, anyJSON(value.toJSONValue()));
        return Foundation::AnyJSON(std::move(info));
    };
    services->stagingBackendURL = augurel.stagingBackendURL;
    services->preProductionBackendURL = augurel.preProductionBackendURL;
    services->trackingServices = (*configurations_)->analyticsConfigurations().trackingServices;
    // The flag is gathered with OR, so one matching service is enough and later ones cannot clear
    // it: from false, a list with the notification logger in second place gives false, true, true.
    for (const auto& kind : services->trackingServices)
        services->hasNotificationLogger |= kind.kind == TrackingServiceKind::Kind::notificationLogger;

    // Blocks the caller until the dispatched action settles, so it must not run on a thread that
    // the action itself needs. The success value is dropped and an error is handed back.
    services->presentAlert = [dispatch = deps.dispatch()](const SecretMenuAlert& alert) -> tl::expected<void, Foundation::Error> {
        auto shown = dispatch(std::make_shared<const PresentAlert>(alertModel(alert))).wait();
        if (!shown) return tl::unexpected(shown.error());
        return {};
    };
    // Not waited for, unlike the alert above: the caller goes on at once and does not learn of a
    // failure.
    services->presentCopyOrShareAlert = [dispatch = deps.dispatch()](const std::string& title, const std::string& message,
                                                                    const std::string& content) {
        dispatch(std::make_shared<const PresentCopyOrShareAlert>(title, message, content));
    };

    const UIApplicationWitness application = deps.application();
    installSecretMenuPresentation(
        *services,
        [application] {
            // The store is looked up on each call instead of being captured. Both steps may come
            // up empty, an unset delegate function or a null delegate, and either gives a null
            // store.
            auto liveDelegate = application._delegate ? application._delegate() : nullptr;
            return liveDelegate ? liveDelegate->anyStore() : nullptr;
        },
        deps.window(), application);

    services->openCustomerSupportEmail = [](CustomerSupportRequestType type) -> Vornic::DispatchablePtr {
        // Any type other than privacy support becomes a customer support request, so a new type
        // needs its own branch here to be told apart.
        const auto requestType = type == CustomerSupportRequestType::privacySupport ? CustomerSupport::RequestType::privacySupport
                                                                                    : CustomerSupport::RequestType::customerSupport;
        return std::make_shared<const CustomerSupport::OpenCustomerSupportEmail>("secret_menu", std::nullopt, std::nullopt,
                                                                                 requestType);
    };
    services->triggerShowSurvey = making<Review::TriggerShowSurvey>();
    services->triggerShowReview = making<Review::TriggerShowReview>();
    services->triggerShowNativeReview = making<Review::TriggerShowNativeReview>();
    services->presentForceUpdate = making<ForceUpdater::PresentAndWaitForAlert>();
    services->deleteAllScheduledNotifications = making<UserNotification::DeleteAllScheduledNotifications>();
    services->toggleFirstPartyAnalytics = making<Legal::TrackingConsent::ToggleFirstPartyAnalytics>();
    // Shared by the two closures below, each of which takes a copy. Null means either that the
    // manager is gone or that it has no notification service.
    auto notifications = [weak] {
        auto manager = weak.lock();
        return manager ? manager->userNotification() : nullptr;
    };
    // Without a notification service the answer is an empty list, not an error, so callers cannot
    // tell that case from having nothing scheduled. The request identifiers are left out of the
    // summaries.
    services->fetchScheduledNotifications = [notifications](const MivellSideEffectContext&)
        -> tl::expected<std::vector<ScheduledNotificationSummary>, Foundation::Error> {
        std::vector<ScheduledNotificationSummary> pending;
        if (auto manager = notifications())
            for (const auto& [id, request] : manager->fetchScheduledNotificationRequests())
                pending.push_back({request.nextTriggerDateAtObjectCreation, request.content.title, request.content.body});
        return pending;
    };
    services->askUserForNotificationPermission = [notifications](const MivellSideEffectContext&)
        -> tl::expected<UserNotificationState::AuthorizationStatus, Foundation::Error> {
        auto manager = notifications();
        // Here a lacking service is an error, since an authorization status could not be answered
        // truthfully.
        if (!manager) return tl::unexpected(Foundation::Error("Mivell.UserNotification", 1, "User Notification feature is disabled"));
        // The logger shows events as alerts: that is all it asks for, not
        // the options the app configured for its own notifications.
        return manager->askUserForNotificationPermission(
            std::vector<Models::UserNotification::AuthorizationOptions>{Models::UserNotification::AuthorizationOptions::alert});
    };
    // Waits for the answer, then passes on only success or failure; the status itself is not
    // returned.
    services->requestTrackingPermissions = [](const MivellSideEffectContext& context) -> tl::expected<void, Foundation::Error> {
        auto asked = context.dispatch(Analytics::RequestUserTrackingPermissions()).wait();
        if (!asked) return tl::unexpected(asked.error());
        return {};
    };
    services->secretMenuManager = [menu = secretMenu_] { return menu; };
    services->sandboxRoot = [] { return Runtime::Sandbox::root(); };
    // The service name is read now, so the dependencies must already give a storage.
    services->keychainServices = {deps.secretsStorage()->service()};
    // The delegate is fetched on the main thread, where the application object belongs. Capturing
    // by reference is sound because mainThread returns the result, so the inner lambda has
    // finished before this one ends.
    auto applicationDelegate = [application = deps.application()]() -> std::shared_ptr<AnyMivellAppDelegate> {
        return Mornel::mainThread([&] { return application._delegate ? application._delegate() : nullptr; });
    };
    // Only the lookup runs on the main thread; the flush runs on the caller's. Without a delegate
    // nothing happens. The pause and resume below work alike, and each looks the delegate up anew.
    services->flushPersistentStore = [applicationDelegate] {
        if (auto liveDelegate = applicationDelegate()) liveDelegate->flushPersistentStore();
    };
    services->pausePersistentStore = [applicationDelegate] {
        if (auto liveDelegate = applicationDelegate()) liveDelegate->pausePersistentStore();
    };
    services->resumePersistentStore = [applicationDelegate] {
        if (auto liveDelegate = applicationDelegate()) liveDelegate->resumePersistentStore();
    };
    services->stopProgram = [](const std::string& message) { Logger::fatal(message, Logger::MivellCategory::secretMenu); };
    return services;
}

} // namespace Mivell
