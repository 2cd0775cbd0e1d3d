#pragma once

#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Foundation/Values/URL.hpp"
#include "Platform/Vornic/Dispatchable.hpp"
#include "Platform/Vornic/SideEffectContext.hpp"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The profile tab's actions: its sub-screens, renaming, the reminder switch
// and picker, the store review, the social page and the system settings.
namespace ProfileLogic {

inline constexpr const char* errorDomain = "ProfileLogic";
enum ErrorCode { notSetUp = 1 };

// Which picker the reminder picker popup shows.
enum class PickerType { time, weekDays };

struct RemindersSettingsLocalState {
    bool remindersEnabled = false;
    std::vector<std::int64_t> orderedWeekDays;
    friend bool operator==(const RemindersSettingsLocalState&, const RemindersSettingsLocalState&) = default;
};

struct PickerPopupLocalState {
    bool shouldUIBeVisible = false;
    PickerType type = PickerType::time;
    std::int64_t selectedReminderHours = 0;
    std::int64_t selectedReminderMinutes = 0;
    std::set<std::int64_t> selectedReminderWeekDays;
    std::vector<std::int64_t> orderedWeekDays;
    friend bool operator==(const PickerPopupLocalState&, const PickerPopupLocalState&) = default;
};

// What the profile's side effects need besides the store.
struct Dependencies {
    // The framework's action that opens `url`.
    std::function<Vornic::DispatchablePtr(Foundation::URL url)> openURL;
    // Opens the store's write-a-review page of the app.
    std::function<void()> openAppStoreReview;
    // The address of the app's page in the system settings.
    std::string settingsURLString = "app-settings:";

    static Dependencies live() { return Dependencies{}; }
};

struct DependenciesProvider {
    virtual ~DependenciesProvider() = default;
    virtual const Dependencies& profileDependencies() const = 0;
};

const Dependencies& dependencies(const Vornic::AnySideEffectContext& context);

// Shows or hides a sub-screen of the profile, animated.
struct GoToAboutYou final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct CloseAboutYou final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct OpenChangeCoach final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct CloseChangeCoach final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct OpenMeetOndessa final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct CloseMeetOndessa final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The reminder settings, with the switch on only when reminders are on and
// notifications authorized.
struct GoToRemindersSettings final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct HideRemindersSettings final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct GoToPickerPopup final : Vornic::ReturningSideEffect<void> {
    explicit GoToPickerPopup(PickerType pickerType) : pickerType(pickerType) {}
    PickerType pickerType;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};
struct ClosePickerPopup final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Saves time and days with the stored on/off value, then closes the popup.
struct SaveAndClosePickerPopup final : Vornic::ReturningSideEffect<void> {
    SaveAndClosePickerPopup(std::int64_t hours, std::int64_t minutes, std::set<std::int64_t> weekDays)
        : selectedReminderHours(hours), selectedReminderMinutes(minutes), selectedReminderWeekDays(std::move(weekDays)) {}
    std::int64_t selectedReminderHours;
    std::int64_t selectedReminderMinutes;
    std::set<std::int64_t> selectedReminderWeekDays;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// The reminder switch, by the notification permission.
struct UpdateReminderNotificationsIfAuthorized final : Vornic::ReturningSideEffect<void> {
    explicit UpdateReminderNotificationsIfAuthorized(bool newValue) : newValue(newValue) {}
    bool newValue;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Renames the user as the onboarding's name answer does.
struct ChangeUserName final : Vornic::StateUpdater<AppState> {
    explicit ChangeUserName(std::string name) : name(std::move(name)) {}
    std::string name;
    void updateState(AppState& state) const override;
};

struct LeaveReview final : Vornic::ReturningSideEffect<void> {
    explicit LeaveReview(bool isFromReviewFlow) : isFromReviewFlow(isFromReviewFlow) {}
    bool isFromReviewFlow;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Opens the product's social page from the remote settings; nothing without
// settings or when the address is not https.
struct OpenInstagramPage final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Opens the app's page of the system settings; nothing when its address is unusable.
struct GoToIOSSettings final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace ProfileLogic
