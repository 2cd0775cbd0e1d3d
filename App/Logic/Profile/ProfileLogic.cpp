/*
 * Carries out the profile tab's actions by dispatching other actions and, except when opening the
 * system settings, waiting for them, so that their errors become the action's own result. The
 * reminder screens get a local state built from the store at the moment they are shown. Reminder
 * changes go through RemindersLogic and permission questions through PushNotificationLogic. The
 * review page and outside addresses are opened by functions from Dependencies, which may be unset
 * and are tested before use.
 */
#include "App/Logic/Profile/ProfileLogic.hpp"

#include "App/Logic/Shell/Screen.hpp"
#include "App/Logic/Support/Awaiting.hpp"
#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Reminders/RemindersLogic.hpp"
#include "Platform/Sardel/Navigation.hpp"

#include <algorithm>
#include <cctype>

namespace ProfileLogic {

namespace {

using Status = PushNotificationLogic::AuthorizationStatus;

using LogicSupport::waitFor;

tl::expected<void, Foundation::Error> show(const Vornic::AnySideEffectContext& context, Screen route) {
    return waitFor(context.dispatch(Sardel::Show(routeId(route), true)));
}

tl::expected<void, Foundation::Error> hide(const Vornic::AnySideEffectContext& context, Screen route,
                                           bool animated = true) {
    return waitFor(context.dispatch(Sardel::Hide(routeId(route), animated)));
}

std::vector<std::int64_t> weekOrder(const Vornic::AnySideEffectContext& context) {
    return RemindersLogic::orderedWeekDays(PushNotificationLogic::dependencies(context).clock.calendar());
}

// Ignores case, so "HTTPS" passes; an address without a scheme does not. The lambda takes unsigned
// char because std::tolower is undefined for most negative values.
bool isHttps(const Foundation::URL& url) {
    auto scheme = url.scheme();
    if (!scheme) return false;
    std::string lower = *scheme;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == "https";
}

} // namespace

// Store dependencies that implement DependenciesProvider supply their own set; otherwise the cast
// gives null and one shared live() set, built on first use, is returned. The reference does not
// keep the provider alive.
const Dependencies& dependencies(const Vornic::AnySideEffectContext& context) {
    if (auto provider = std::dynamic_pointer_cast<DependenciesProvider>(context.anyDependencies()))
        return provider->profileDependencies();
    static const Dependencies live = Dependencies::live();
    return live;
}

tl::expected<void, Foundation::Error> GoToAboutYou::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return show(c, Screen::aboutYou);
}
tl::expected<void, Foundation::Error> CloseAboutYou::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return hide(c, Screen::aboutYou);
}
tl::expected<void, Foundation::Error> OpenChangeCoach::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return show(c, Screen::changeCoach);
}
tl::expected<void, Foundation::Error> CloseChangeCoach::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return hide(c, Screen::changeCoach);
}
tl::expected<void, Foundation::Error> OpenMeetOndessa::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return show(c, Screen::meetOndessa);
}
tl::expected<void, Foundation::Error> CloseMeetOndessa::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return hide(c, Screen::meetOndessa);
}
tl::expected<void, Foundation::Error> HideRemindersSettings::sideEffect(const Vornic::AnySideEffectContext& c) const {
    return hide(c, Screen::remindersSettings);
}
tl::expected<void, Foundation::Error> ClosePickerPopup::sideEffect(const Vornic::AnySideEffectContext& c) const {
    // Not animated, like the Show in GoToPickerPopup.
    return hide(c, Screen::pickerPopup, false);
}

tl::expected<void, Foundation::Error> GoToRemindersSettings::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    RemindersSettingsLocalState local{state->userData.reminderPreferences.remindersEnabled &&
                                          state->mivell.userNotification().authorizationStatus == Status::authorized,
                                      weekOrder(context)};
    return waitFor(context.dispatch(Sardel::Show(routeId(Screen::remindersSettings), true, std::move(local))));
}

tl::expected<void, Foundation::Error> GoToPickerPopup::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& preferences = state->userData.reminderPreferences;
    // The popup starts with its UI flagged invisible and with copies of the stored time and days,
    // so editing them does not touch the store; SaveAndClosePickerPopup hands them back.
    PickerPopupLocalState local{false,
                                pickerType,
                                preferences.reminderHours,
                                preferences.reminderMinutes,
                                preferences.reminderWeekDays,
                                weekOrder(context)};
    return waitFor(context.dispatch(Sardel::Show(routeId(Screen::pickerPopup), false, std::move(local))));
}

tl::expected<void, Foundation::Error> SaveAndClosePickerPopup::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // The popup does not choose on or off, so the stored value is passed along unchanged.
    const bool on = Vornic::stateAs<AppState>(context.getAnyState())->userData.reminderPreferences.remindersEnabled;
    // When saving fails, the popup is not closed and the error is returned.
    if (auto r = waitFor(context.dispatch(RemindersLogic::ConfirmReminderPreferences(
            on, selectedReminderHours, selectedReminderMinutes, selectedReminderWeekDays)));
        !r)
        return r;
    return waitFor(context.dispatch(ClosePickerPopup()));
}

// Chooses by the permission held in the store; newValue counts only when that is authorized. An
// undecided permission leads to the request, whose `true` switches reminders on and schedules them
// if granted; a provisional one leads to nothing.
tl::expected<void, Foundation::Error> UpdateReminderNotificationsIfAuthorized::sideEffect(
    const Vornic::AnySideEffectContext& context) const {
    switch (Vornic::stateAs<AppState>(context.getAnyState())->mivell.userNotification().authorizationStatus) {
    case Status::notDetermined:
        return waitFor(context.dispatch(PushNotificationLogic::RequestPushNotificationPermissionsIfNeeded(true)));
    case Status::denied:
        // The closure runs on a tap, possibly after this side effect has returned, so it holds its
        // own copy of the context.
        return waitFor(context.dispatch(PushNotificationLogic::ShowNotificationPermissionRequiredAlert(
            [context]() -> tl::expected<void, Foundation::Error> {
                context.dispatch(GoToIOSSettings());
                return {};
            })));
    case Status::authorized:
        // The switch has to be set first because scheduling reads remindersEnabled from the state:
        // when it is false, the pending reminders are deleted.
        if (auto r = waitFor(context.dispatch(RemindersLogic::SetRemindersEnabled(newValue))); !r) return r;
        return waitFor(context.dispatch(PushNotificationLogic::ScheduleReminderNotificationsIfNeeded()));
    case Status::provisional:
        return {};
    }
    return {};
}

// Runs the onboarding updater directly on the same state, so both ways of naming the user stay
// alike.
void ChangeUserName::updateState(AppState& state) const { OnboardingLogic::SetName(name).updateState(state); }

tl::expected<void, Foundation::Error> LeaveReview::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    // live() leaves this function empty, and calling an empty std::function throws, so the gap is
    // reported as notSetUp instead.
    if (!deps.openAppStoreReview)
        return tl::unexpected(Foundation::Error(errorDomain, notSetUp, "The review is not set up"));
    deps.openAppStoreReview();
    return {};
}

tl::expected<void, Foundation::Error> OpenInstagramPage::sideEffect(const Vornic::AnySideEffectContext& context) const {
    auto state = Vornic::stateAs<AppState>(context.getAnyState());
    const auto& settings = state->mivell.remoteConfiguration().remoteConfiguration;
    // These cases succeed before the opener is looked at, so notSetUp is reported only when there
    // is an address to open.
    if (!settings || !isHttps(settings->instagramURL)) return {};
    const auto& deps = dependencies(context);
    if (!deps.openURL) return tl::unexpected(Foundation::Error(errorDomain, notSetUp, "Opening addresses is not set up"));
    return waitFor(context.dispatch(deps.openURL(settings->instagramURL)));
}

tl::expected<void, Foundation::Error> GoToIOSSettings::sideEffect(const Vornic::AnySideEffectContext& context) const {
    const auto& deps = dependencies(context);
    auto url = Foundation::URL::string(deps.settingsURLString);
    // An address that does not parse or has no scheme is skipped without an error; the default
    // "app-settings:" has one.
    if (!url || !url->scheme()) return {};
    if (!deps.openURL) return tl::unexpected(Foundation::Error(errorDomain, notSetUp, "Opening addresses is not set up"));
    context.dispatch(deps.openURL(*url));
    return {};
}

} // namespace ProfileLogic
