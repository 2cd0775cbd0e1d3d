#pragma once

#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"
#include "Mivell/Sources/Common/Models/RemoteContents/RemoteContentReading.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Vornic/DispatchableType.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Mivell {

class AnyTrackingTask;
class TrackingService;
class ThirdPartyServiceManager;

// A tracking service that receives analytics events besides the event-tracking
// client: one the app gives, the console logger or the notification logger.
struct TrackingServiceKind {
    enum class Kind { custom, consoleLogger, notificationLogger };
    Kind kind;
    std::shared_ptr<TrackingService> customService;  // for custom

    static TrackingServiceKind custom(std::shared_ptr<TrackingService> service) { return {Kind::custom, std::move(service)}; }
    static TrackingServiceKind consoleLogger() { return {Kind::consoleLogger, nullptr}; }
    static TrackingServiceKind notificationLogger() { return {Kind::notificationLogger, nullptr}; }
};

namespace Models::ThirdParties {
// An outside service to set up: one the app gives, or the outside analytics kit.
struct ServiceKind {
    enum class Kind { custom, analyticsKit };
    Kind kind;
    std::shared_ptr<ThirdPartyServiceManager> customManager;  // for custom

    static ServiceKind custom(std::shared_ptr<ThirdPartyServiceManager> manager) { return {Kind::custom, std::move(manager)}; }
    static ServiceKind analyticsKit() { return {Kind::analyticsKit, nullptr}; }
};
} // namespace Models::ThirdParties

namespace Models::UserNotification {
enum class AuthorizationOptions { badge, sound, alert, providesAppNotificationSettings, provisional };
enum class PresentationOptions { badge, sound, alert };
} // namespace Models::UserNotification

namespace Models::CustomerSupport {
struct CustomerSupportAlertDialogModel {
    std::string title;
    std::string message;
    std::string okButton;
    std::string copyEmailButton;
};
} // namespace Models::CustomerSupport

namespace Models::ForceUpdater {
struct AlertTexts {
    std::string title;
    std::string message;
};
struct ButtonTitles {
    std::string goToStoreButtonTitle;
    std::string cancelButtonTitle;
};
} // namespace Models::ForceUpdater

struct BaseMivellConfigurations {
    std::string appStoreID;
    std::string qfxID;
    // Forces production or not; absent: production means installed from the store.
    std::optional<bool> isProduction;
    std::optional<std::string> fallbackAppName;
};

struct AugurelConfigurations {
    Foundation::URL productionBackendURL;
    std::optional<Foundation::URL> stagingBackendURL;
    std::optional<Foundation::URL> preProductionBackendURL;
    std::string kestrinKey;
};

struct AnalyticsConfigurations {
    std::map<std::string, std::function<std::optional<std::string>()>> customIdentifier;
    bool installedBeforeTavlo = false;
    std::vector<TrackingServiceKind> trackingServices;
    std::vector<std::shared_ptr<AnyTrackingTask>> trackingTasks;
    std::string kestrinKey;

    // In the initialiser's order: the installed-before flag comes first.
    static AnalyticsConfigurations make(bool installedBeforeTavlo,
                                        std::map<std::string, std::function<std::optional<std::string>()>> customIdentifier,
                                        std::vector<TrackingServiceKind> trackingServices,
                                        std::vector<std::shared_ptr<AnyTrackingTask>> trackingTasks, std::string kestrinKey) {
        return {std::move(customIdentifier), installedBeforeTavlo, std::move(trackingServices), std::move(trackingTasks),
                std::move(kestrinKey)};
    }
};

struct AppSetupConfigurations {
    std::vector<Models::AppSetup::CustomStepConfiguration> customSteps;
};

// The app's actions that show its survey, its own review question and the
// platform's review prompt.
struct ReviewConfigurations {
    std::optional<Vornic::DispatchableType> showSurveyDispatchable;
    std::optional<Vornic::DispatchableType> showReviewDispatchable;
    std::optional<Vornic::DispatchableType> showNativeReviewDispatchable;
};

struct RemoteContentsConfigurations {
    std::int64_t minDeployVersionSupported = 0;
    std::optional<std::int64_t> forceMercantaDeploymentID;
    std::vector<RegisteredResource> registeredResources;
    // Dispatched when a high-priority download completes.
    std::vector<Vornic::DispatchableType> remoteContentsLinkable;
};

struct ThirdPartiesConfigurations {
    bool simulateProductionForThirdParties = false;
    std::vector<Models::ThirdParties::ServiceKind> enabledServices;
};

// An app action type that delivered notifications lead to: for each kind of
// notification it takes, how to make a fresh action of it from that
// notification (the notification component's request, response or optional
// request, handed over as std::any); empty for the kinds it does not take.
// Made with Mivell::userNotificationLinkable<T>() of the notification component.
struct UserNotificationLinkableType {
    std::string name;
    std::function<Vornic::DispatchablePtr(const std::any& notification)> makeForIncomingNotification;
    std::function<Vornic::DispatchablePtr(const std::any& response)> makeForHandledNotification;
    std::function<Vornic::DispatchablePtr(const std::any& notification)> makeForNotificationSettings;
};

struct UserNotificationConfigurations {
    std::vector<UserNotificationLinkableType> userNotificationLinkables;
    std::vector<Models::UserNotification::AuthorizationOptions> userNotificationAuthorizationOptions;
    std::vector<Models::UserNotification::PresentationOptions> userNotificationPresentationOptions;
};

struct CustomerSupportConfigurations {
    std::string emailIntroMessage;
    std::string emailOutroMessage;
    Models::CustomerSupport::CustomerSupportAlertDialogModel alertDialogModel;
    std::string supportEmail;
    std::string privacyEmail;

    // Without an outro, which is then empty.
    static CustomerSupportConfigurations withoutOutro(std::string emailIntroMessage,
                                                      Models::CustomerSupport::CustomerSupportAlertDialogModel alertDialogModel,
                                                      std::string supportEmail, std::string privacyEmail) {
        return {std::move(emailIntroMessage), {}, std::move(alertDialogModel), std::move(supportEmail), std::move(privacyEmail)};
    }
};

struct ForceUpdaterConfigurations {
    Models::ForceUpdater::AlertTexts nonBlockingAlertTexts;
    Models::ForceUpdater::AlertTexts blockingAlertTexts;
    Models::ForceUpdater::ButtonTitles alertButtonTexts;
    std::string forceUpdaterAppSetupErrorMessage;

    // Only the blocking alert: the dismissable alert's texts and the cancel
    // title are empty.
    static ForceUpdaterConfigurations blockingOnly(Models::ForceUpdater::AlertTexts blockingAlertTexts,
                                                   std::string goToStoreButtonTitle,
                                                   std::string forceUpdaterAppSetupErrorMessage) {
        return {{}, std::move(blockingAlertTexts), {std::move(goToStoreButtonTitle), {}},
                std::move(forceUpdaterAppSetupErrorMessage)};
    }
};

// The app's configuration of the framework, one record per component, read by
// the framework manager for the life of the process.
class AnyMivellConfigurations {
public:
    virtual ~AnyMivellConfigurations() = default;
    virtual BaseMivellConfigurations baseMivellConfigurations() const = 0;
    virtual AugurelConfigurations augurelConfigurations() const = 0;
    virtual AnalyticsConfigurations analyticsConfigurations() const = 0;
    virtual AppSetupConfigurations appSetupConfigurations() const = 0;
    virtual ReviewConfigurations reviewConfigurations() const = 0;
    virtual RemoteContentsConfigurations remoteContentsConfigurations() const = 0;
    virtual ThirdPartiesConfigurations thirdPartiesConfigurations() const = 0;
    virtual UserNotificationConfigurations userNotificationsConfigurations() const = 0;
    virtual ForceUpdaterConfigurations forceUpdaterConfigurations() const = 0;
    virtual CustomerSupportConfigurations customerSupportConfigurations() const = 0;
};

// The configuration with the app's remote-settings type SS and its typed
// resource container, which the framework builds its state over.
template <class SS, class Container>
class MivellConfigurations : public AnyMivellConfigurations {
public:
    using RemoteConfigurationType = SS;
    using TypedResourceContainerType = Container;
};

} // namespace Mivell
