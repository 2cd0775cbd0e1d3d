#pragma once

#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"
#include "Hestora/Sources/Helpers/HestoraId.hpp"
#include "Mivell/Sources/Common/Bridge/MivellSideEffectContext.hpp"
#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"
#include "Mivell/Sources/Common/Models/SecretMenu/SecretMenuAlert.hpp"
#include "Mivell/Sources/Common/State/SecretMenuItem.hpp"
#include "Platform/Foundation/Coding/JSONSerialization.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Vornic/Dispatched.hpp"

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Mivell {

class SecretMenuManager;

namespace Models::SecretMenu {

// What the app adds to the secret menu and what its cleaners remove besides
// the app's own storage.
struct Dependencies {
    std::function<std::shared_ptr<const Vornic::State>()> getState;
    // Dispatches into the store; the activation never waits for the outcome.
    std::function<Vornic::Dispatched<std::any>(Vornic::DispatchablePtr)> anyDispatch;
    bool isProduction = true;
    std::function<ItemList(const std::function<std::shared_ptr<const Vornic::State>()>&)> universalItems;
    std::function<ItemList(const std::function<std::shared_ptr<const Vornic::State>()>&)> quillfernerItems;
    std::function<ItemList(const std::function<std::shared_ptr<const Vornic::State>()>&)> appSpecificItems;
    std::set<std::string> additionalFilePathsToClean;
    std::set<std::string> additionalUserDefaultsSuiteNamesToClean;
    bool supportFAB = true;
};

} // namespace Models::SecretMenu

// One pending local notification as the staff list shows it.
struct ScheduledNotificationSummary {
    std::optional<Foundation::Date> nextTriggerDate;
    std::string title;
    std::string body;
};

enum class CustomerSupportRequestType { customerSupport, privacySupport };

// What the secret menu's actions reach of the framework manager and of the
// components beside it. The framework manager offers it through
// SecretMenuServicesProvider; tests build it with their own peers. Actions of
// other components are made by the factories here, so that a row dispatches
// the component's own action.
struct SecretMenuServices {
    // The app's secret-menu delegate, as the framework holds it.
    Models::SecretMenu::Dependencies delegate;
    std::vector<std::string> mercantaDevelopmentTags;

    // Bundle and build.
    std::function<std::optional<std::string>()> shortVersion;
    std::function<std::optional<std::string>()> buildNumber;
    std::function<std::string()> appName;
    // "debug", "testFlight" or "appStore".
    std::function<std::string()> bundleEnvironment;

    // Identifier service and event-tracking client.
    std::function<std::vector<Hestora::Hestora::Id>()> allIDs;
    std::function<Hestora::IDFAAuthorizationStatus()> trackingAuthorizationStatus;
    std::function<Foundation::AnyJSON()> trackingUserInfo;

    // Configuration read by the staff rows.
    // The backend addresses the staff may switch to, when configured.
    std::optional<Foundation::URL> stagingBackendURL;
    std::optional<Foundation::URL> preProductionBackendURL;
    std::vector<TrackingServiceKind> trackingServices;
    bool hasNotificationLogger = false;

    // Presenting: alerts wait until shown; the copy-or-share alert is not awaited.
    std::function<tl::expected<void, Foundation::Error>(const SecretMenuAlert&)> presentAlert;
    std::function<void(const std::string& title, const std::string& message, const std::string& content)>
        presentCopyOrShareAlert;
    // Shows and hides the menu screen ("mivellSecretMenu"); not awaited.
    std::function<void(Models::SecretMenu::AccessLevel, const std::string& title,
                       std::function<Models::SecretMenu::ItemList()> items)> showMenu;
    std::function<void()> hideMenu;

    // Actions of neighbouring components.
    std::function<Vornic::DispatchablePtr(CustomerSupportRequestType)> openCustomerSupportEmail;
    std::function<Vornic::DispatchablePtr()> triggerShowSurvey;
    std::function<Vornic::DispatchablePtr()> triggerShowReview;
    std::function<Vornic::DispatchablePtr()> triggerShowNativeReview;
    std::function<Vornic::DispatchablePtr()> presentForceUpdate;
    std::function<Vornic::DispatchablePtr()> deleteAllScheduledNotifications;
    std::function<Vornic::DispatchablePtr()> toggleFirstPartyAnalytics;
    std::function<tl::expected<std::vector<ScheduledNotificationSummary>, Foundation::Error>(
        const MivellSideEffectContext&)> fetchScheduledNotifications;
    // Asks for alert permission and answers the status the user chose.
    std::function<tl::expected<UserNotificationState::AuthorizationStatus, Foundation::Error>(const MivellSideEffectContext&)>
        askUserForNotificationPermission;
    std::function<tl::expected<void, Foundation::Error>(const MivellSideEffectContext&)> requestTrackingPermissions;

    // The floating button's manager, once the menu is installed.
    std::function<std::shared_ptr<SecretMenuManager>()> secretMenuManager;

    // Storage the cleaners may touch: the sandbox root and the keychain
    // services of this app. Nothing outside them is removed.
    std::function<std::filesystem::path()> sandboxRoot;
    std::set<std::string> keychainServices;
    // Writes the persisted state out now; stops writing it (after a wipe, so
    // that the wipe is not undone before the restart); writes it again (the
    // restart was declined, so the app's state is saved as it changes).
    std::function<void()> flushPersistentStore;
    std::function<void()> pausePersistentStore;
    std::function<void()> resumePersistentStore;
    // Stops the program with the message (the framework's fatal path).
    std::function<void(const std::string&)> stopProgram;
};

// Implemented by the framework manager that offers the secret menu's services.
class SecretMenuServicesProvider {
public:
    virtual ~SecretMenuServicesProvider() = default;
    virtual std::shared_ptr<const SecretMenuServices> secretMenuServices() const = 0;
};

// The services of the context's framework manager; a manager without them
// stops the program with "The framework manager offers no secret-menu services".
std::shared_ptr<const SecretMenuServices> secretMenuServices(const MivellSideEffectContext& context);

} // namespace Mivell
