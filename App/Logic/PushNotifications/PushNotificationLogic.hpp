#pragma once

#include "App/State/AppState.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationCenterManager.hpp"
#include "Oclund/Sources/DateProvider/TimeProvider.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The reminder notifications: the permission, the alert that explains how to
// grant it, and the scheduling of one notification per reminder date of the
// next 30 days, rotating through the downloaded texts.
namespace PushNotificationLogic {

using AuthorizationStatus = Mivell::Models::UserNotification::AuthorizationStatus;
using NotificationRequest = Mivell::Models::UserNotification::NotificationRequest;
using ScheduledTable = std::map<Foundation::Date, Models::ContentID>;

inline constexpr const char* errorDomain = "PushNotificationLogic";
enum ErrorCode { notificationCentreMissing = 1, alertPresenterMissing = 2 };

// An alert with its options in order; an option's closure runs when it is
// tapped and may be empty.
struct Alert {
    enum class Style { defaultStyle, cancel, destructive };
    struct Option {
        std::string text;
        Style style = Style::defaultStyle;
        std::function<void()> closure;
    };
    std::string title;
    std::string message;
    std::vector<Option> options;
};

// What the notification actions need besides the store.
struct Dependencies {
    // The present moment and the user's calendar.
    Oclund::TimeProvider clock = Oclund::TimeProvider::live();
    // The framework's notification component; none until it is set up.
    std::shared_ptr<Mivell::UserNotificationCenterManager> notifications;
    // A new identifier for each scheduled request (a UUID text).
    std::function<std::string()> newIdentifier;
    // A uniformly drawn index in 0 ..< count (count is at least 1).
    std::function<std::size_t(std::size_t count)> randomIndex;
    // The action that queues an alert on the top screen; none without a presenter.
    std::function<Vornic::DispatchablePtr(Alert)> showAlert;
    // The action that opens the app's page of the system settings.
    std::function<Vornic::DispatchablePtr()> openSystemSettings;
    // Asks the person for the permission: authorized or denied (the
    // framework's action, which analytics sees).
    std::function<tl::expected<AuthorizationStatus, Foundation::Error>(const Vornic::AnySideEffectContext&)> askPermission;

    // The live clock, random UUIDs, the system's random source, the
    // profile's settings page and the framework's permission request; the notification component and the alert
    // presenter are the app's to set.
    static Dependencies live();
};

// Implemented by the store's dependencies to hand the notification actions
// their own; a store whose dependencies do not implement it gets live().
struct DependenciesProvider {
    virtual ~DependenciesProvider() = default;
    virtual const Dependencies& pushNotificationDependencies() const = 0;
};

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context);

// Where the next schedule starts in `notifications` (at least one), given the
// previous table: at the earliest pending date's text while one is pending,
// else after the latest date's text; at a random text without a table or when
// the text is no longer in the content.
std::size_t rotationStartIndex(const std::vector<Models::ContentID>& notifications, const ScheduledTable& scheduled,
                               const Foundation::Date& now, const std::function<std::size_t(std::size_t)>& randomIndex);

// A downloaded notification text with the user's name in each "%@"; nothing
// else in the text is read as a format.
std::string personalised(const std::string& text, const std::string& name);

// --- Side effects -----------------------------------------------------------

// Brings the reminders in line with the permission the framework holds; also
// made and dispatched by the store's observers when it starts.
struct CheckPushNotificationPermissionStatus final : Vornic::ReturningSideEffect<void>,
                                                     Vornic::OnStartObserverDispatchable {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Asks for the permission when it was never asked; then explains a denial,
// or, with `scheduleNotificationsIfAuthorized`, switches reminders on and
// schedules them when granted.
struct RequestPushNotificationPermissionsIfNeeded final : Vornic::ReturningSideEffect<void> {
    explicit RequestPushNotificationPermissionsIfNeeded(bool scheduleNotificationsIfAuthorized)
        : scheduleNotificationsIfAuthorized(scheduleNotificationsIfAuthorized) {}
    bool scheduleNotificationsIfAuthorized;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The alert that asks to enable notifications in the settings; waits until it
// is queued. A failure of either closure is dropped.
struct ShowNotificationPermissionRequiredAlert final : Vornic::ReturningSideEffect<void> {
    using Closure = std::function<tl::expected<void, Foundation::Error>()>;
    ShowNotificationPermissionRequiredAlert(Closure yesActionClosure = {}, Closure noActionClosure = {})
        : yesActionClosure(std::move(yesActionClosure)), noActionClosure(std::move(noActionClosure)) {}
    Closure yesActionClosure;
    Closure noActionClosure;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Replaces the pending reminders by those of the next 30 days. The pending
// ones are removed before any new one is added.
struct ScheduleReminderNotificationsIfNeeded final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// --- State updaters ---------------------------------------------------------

// Switches reminders off unless the permission is authorized.
struct UpdatePushNotificationAuthStatus final : Vornic::StateUpdater<AppState> {
    explicit UpdatePushNotificationAuthStatus(AuthorizationStatus pushNotificationStatus)
        : pushNotificationStatus(pushNotificationStatus) {}
    AuthorizationStatus pushNotificationStatus;
    void updateState(AppState& state) const override;
};

// Replaces the table of scheduled reminders.
struct UpdateScheduledNotifications final : Vornic::StateUpdater<AppState> {
    explicit UpdateScheduledNotifications(ScheduledTable scheduledNotifications)
        : scheduledNotifications(std::move(scheduledNotifications)) {}
    ScheduledTable scheduledNotifications;
    void updateState(AppState& state) const override;
};

} // namespace PushNotificationLogic
