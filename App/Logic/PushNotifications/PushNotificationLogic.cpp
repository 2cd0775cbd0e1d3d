/*
 * Keeps the scheduled reminders in line with the permission, the user's preferences and the
 * downloaded texts. The permission request leads to the alert on a denial or, if so asked, to
 * switching reminders on and scheduling them. Scheduling works out the dates, gives each a text in
 * rotation, replaces the pending requests and stores the date-to-text table, from which the next
 * run finds where to go on. The side effects read the store and dispatch updaters to change it,
 * while the clock, notification component and alerts come from Dependencies.
 */
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "App/Resources/Localizable.hpp"
#include "Mivell/Sources/Components/UserNotification/UserNotificationDispatchables.hpp"
#include "Platform/Foundation/Values/UUID.hpp"
#include "Platform/Lingrel/Lingrel.hpp"

#include <algorithm>
#include <mutex>
#include <random>

namespace PushNotificationLogic {

namespace {

using Status = AuthorizationStatus;
namespace Notes = Mivell::Models::UserNotification;

using LogicSupport::waitFor;

Foundation::Error missing(ErrorCode code, std::string what) {
    return Foundation::Error(errorDomain, code, std::move(what));
}

// Counts matches that do not overlap: "%@ and %@" gives 2. `part` must not be empty, because the
// search moves on by its length.
std::size_t occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

} // namespace

Dependencies Dependencies::live() {
    Dependencies dependencies;
    dependencies.newIdentifier = [] { return Foundation::UUID().uuidString(); };
    // The generator is shared by all callers, hence the lock. With a `count` of 0, count - 1 would
    // wrap around to the largest value.
    dependencies.randomIndex = [](std::size_t count) {
        static std::mutex mutex;
        static std::mt19937_64 generator{std::random_device{}()};
        std::lock_guard lock(mutex);
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(generator);
    };
    dependencies.openSystemSettings = [] { return std::make_shared<const ProfileLogic::GoToIOSSettings>(); };
    dependencies.askPermission = [](const Vornic::AnySideEffectContext& context) {
        return context.dispatch(Mivell::UserNotification::AskUserForNotificationPermission()).wait();
    };
    return dependencies;
}

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context) {
    // The live set has neither a notification component nor an alert presenter, so scheduling and
    // the alert return errors until a provider supplies them.
    if (auto provider = std::dynamic_pointer_cast<DependenciesProvider>(context.anyDependencies()))
        return provider->pushNotificationDependencies();
    static const Dependencies live = Dependencies::live();
    return live;
}

// With texts A, B, C and an all-past table ending in C, the start is (2 + 1) % 3 = 0, so A
// follows. If B is the next one pending, the start is 1, so B keeps its turn when the schedule is
// replaced. A reminder dated exactly `now` counts as past.
std::size_t rotationStartIndex(const std::vector<Models::ContentID>& notifications, const ScheduledTable& scheduled,
                               const Foundation::Date& now, const std::function<std::size_t(std::size_t)>& randomIndex) {
    const std::size_t count = notifications.size();
    if (scheduled.empty()) return randomIndex(count);
    auto indexOf = [&](const Models::ContentID& id) -> std::optional<std::size_t> {
        auto found = std::find(notifications.begin(), notifications.end(), id);
        if (found == notifications.end()) return std::nullopt;
        return static_cast<std::size_t>(found - notifications.begin());
    };
    // The table is ordered by date.
    if (auto pending = scheduled.upper_bound(now); pending != scheduled.end()) {
        if (auto index = indexOf(pending->second)) return *index;
        return randomIndex(count);
    }
    if (auto index = indexOf(scheduled.rbegin()->second)) return (*index + 1) % count;
    return randomIndex(count);
}

// Builds one argument for each placeholder: a text with two "%@" gets a list of two names, one
// without any gets an empty list.
std::string personalised(const std::string& text, const std::string& name) {
    // Every "%@" takes the name; Lingrel keeps every other sequence as it is.
    return Lingrel::format(text, std::vector<std::string>(occurrences(text, "%@"), name));
}

tl::expected<void, Foundation::Error> CheckPushNotificationPermissionStatus::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    // The updater can only switch reminders off, so an authorized status changes nothing.
    context.dispatch(UpdatePushNotificationAuthStatus(state->mivell.userNotification().authorizationStatus));
    return {};
}

tl::expected<void, Foundation::Error> RequestPushNotificationPermissionsIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    Status status = state->mivell.userNotification().authorizationStatus;
    // The answer replaces the local status, since `state` was read before the question. It goes
    // through the updater first, so that a denial switches reminders off before the alert is
    // dispatched.
    if (status == Status::notDetermined) {
        if (!deps.askPermission)
            return tl::unexpected(missing(notificationCentreMissing, "The notification centre is not set up"));
        auto answer = deps.askPermission(context);
        if (!answer) return tl::unexpected(std::move(answer.error()));
        status = *answer;
        if (auto r = waitFor(context.dispatch(UpdatePushNotificationAuthStatus(status))); !r) return r;
    }
    switch (status) {
    case Status::denied: {
        auto openSettings = deps.openSystemSettings;
        ShowNotificationPermissionRequiredAlert::Closure yes;
        // Without a settings action the closure stays empty, which the alert accepts: a tap then
        // runs nothing.
        if (openSettings)
            yes = [context, openSettings]() -> tl::expected<void, Foundation::Error> {
                context.dispatch(openSettings());
                return {};
            };
        return waitFor(context.dispatch(ShowNotificationPermissionRequiredAlert(std::move(yes))));
    }
    case Status::authorized:
        if (!scheduleNotificationsIfAuthorized) return {};
        // Reminders are switched on before scheduling, which would otherwise find them off and
        // delete the pending ones.
        if (auto r = waitFor(context.dispatch(RemindersLogic::SetRemindersEnabled(true))); !r) return r;
        return waitFor(context.dispatch(ScheduleReminderNotificationsIfNeeded()));
    case Status::notDetermined:
    case Status::provisional:
        return {};
    }
    return {};
}

tl::expected<void, Foundation::Error> ShowNotificationPermissionRequiredAlert::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    if (!deps.showAlert) return tl::unexpected(missing(alertPresenterMissing, "No alert presenter is set up"));
    // Adapts a closure that returns a result to the option's void one. It is copied because the
    // tap may come after this side effect object is gone.
    auto run = [](const Closure& closure) {
        return [closure] {
            if (closure) (void)closure();
        };
    };
    Alert alert{Localizable::Setting::permissionRequiredTitle(),
                Localizable::Setting::permissionRequiredMessage(),
                {{Localizable::Alert::enable(), Alert::Style::cancel, run(yesActionClosure)},
                 {Localizable::Alert::noThanks(), Alert::Style::defaultStyle,
                  run(noActionClosure)}}};
    return waitFor(context.dispatch(deps.showAlert(std::move(alert))));
}

tl::expected<void, Foundation::Error> ScheduleReminderNotificationsIfNeeded::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    if (!deps.notifications)
        return tl::unexpected(missing(notificationCentreMissing, "The notification centre is not set up"));
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& preferences = state->userData.reminderPreferences;
    const auto& texts = state->mivell.remoteContents().resources.sortedNotifications;

    // If any condition fails, the pending reminders are deleted and the call succeeds. The stored
    // table stays, so a later run can still continue the rotation from it. Past this point `texts`
    // is not empty, which randomIndex and the modulo below rely on.
    const bool schedules = state->mivell.userNotification().authorizationStatus == Status::authorized &&
                           preferences.remindersEnabled && !texts.empty();
    if (!schedules) {
        deps.notifications->deleteAllScheduledNotifications();
        return {};
    }

    // Read once, so that the dates and the rotation are measured from the same moment.
    const auto now = deps.clock.time();
    const auto dates = Models::ReminderPreferences::reminderDates(
        now, deps.clock.calendar(), preferences.reminderHours, preferences.reminderMinutes, preferences.reminderWeekDays);
    std::vector<Models::ContentID> ids;
    ids.reserve(texts.size());
    for (const auto& text : texts) ids.push_back(text.id);
    const std::size_t start =
        rotationStartIndex(ids, preferences.scheduledNotificationsForNext30Days, now, deps.randomIndex);
    // Without a name, each "%@" becomes empty text.
    const std::string name = state->userData.onboarding.name.value_or("");

    ScheduledTable table;
    std::vector<NotificationRequest> requests;
    requests.reserve(dates.size());
    for (std::size_t k = 0; k < dates.size(); ++k) {
        // Wraps round the texts: with start 2, three texts and four dates, the indices are 2, 0,
        // 1, 2.
        const auto& resource = texts[(start + k) % texts.size()];
        table[dates[k]] = resource.id;
        requests.push_back(NotificationRequest{
            Notes::ID{deps.newIdentifier()},
            Notes::NotificationContent::make(personalised(resource.appDefined.title, name),
                                             personalised(resource.appDefined.message, name), {}),
            Notes::NotificationTrigger{Notes::NotificationTrigger::Date{dates[k]}}, std::nullopt});
    }
    // The pending reminders go before the new ones are added, in one step that
    // no other scheduling interleaves with. A refused request is not reported.
    (void)deps.notifications->replaceAllScheduledNotifications(requests);
    // Stored for rotationStartIndex to read at the next run; a table left empty by a lack of dates
    // makes that run start at random.
    return waitFor(context.dispatch(UpdateScheduledNotifications(std::move(table))));
}

// Changes only the switch: the status itself is not stored here, and an authorized one leaves the
// switch as it was.
void UpdatePushNotificationAuthStatus::updateState(AppState& state) const {
    if (pushNotificationStatus != Status::authorized) state.userData.reminderPreferences.remindersEnabled = false;
}

void UpdateScheduledNotifications::updateState(AppState& state) const {
    state.userData.reminderPreferences.scheduledNotificationsForNext30Days = scheduledNotifications;
}

} // namespace PushNotificationLogic
