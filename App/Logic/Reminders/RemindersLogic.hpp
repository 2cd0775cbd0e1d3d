#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/Calendar.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

// The reminder preferences and the popup in which the user sets them.
namespace RemindersLogic {

inline constexpr std::string_view popupRouteID = toString(Screen::remindersPopup);

// The context the reminders popup opens with.
struct RemindersPopupLS {
    bool shouldUIBeVisible = false;
    std::int64_t selectedReminderHours = 0;
    std::int64_t selectedReminderMinutes = 0;
    std::set<std::int64_t> selectedReminderWeekDays;
    std::vector<std::int64_t> orderedWeekDays;
    friend bool operator==(const RemindersPopupLS&, const RemindersPopupLS&) = default;
};

// The first day of the week in `calendar`'s region (1 Sunday ... 7 Saturday).
int firstWeekday(const Foundation::Calendar& calendar);
// The weekdays 1 to 7 in week order, starting at `calendar`'s first weekday.
std::vector<std::int64_t> orderedWeekDays(const Foundation::Calendar& calendar);

// The four reminder preferences the popup edits.
struct ReminderChoice {
    ReminderChoice(bool isReminderOn, std::int64_t hours, std::int64_t minutes, std::set<std::int64_t> weekDays)
        : isReminderOn(isReminderOn), selectedReminderHours(hours), selectedReminderMinutes(minutes),
          selectedReminderWeekDays(std::move(weekDays)) {}
    bool isReminderOn;
    std::int64_t selectedReminderHours;
    std::int64_t selectedReminderMinutes;
    std::set<std::int64_t> selectedReminderWeekDays;
};

// Opens the popup, without animation, with the stored preferences.
struct GoToRemindersPopup final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Stores the chosen values, closes the popup, then asks for the permission
// and schedules the reminders when it is granted.
struct SaveAndHideRemindersPopup final : Vornic::ReturningSideEffect<void>, ReminderChoice {
    using ReminderChoice::ReminderChoice;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Closes the popup; the preferences stay as they were.
struct DismissRemindersPopup final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Stores the values and starts the scheduling without waiting for it.
struct ConfirmReminderPreferences final : Vornic::ReturningSideEffect<void>, ReminderChoice {
    using ReminderChoice::ReminderChoice;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

// Reminders off at 18:00 on the weekdays 1, 3 and 5 days from now.
struct InitializeReminderPreferences final : Vornic::ReturningSideEffect<void> {
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

struct SetRemindersEnabled final : Vornic::StateUpdater<AppState> {
    explicit SetRemindersEnabled(bool remindersEnabled) : remindersEnabled(remindersEnabled) {}
    bool remindersEnabled;
    void updateState(AppState& state) const override;
};

// Sets the four preferences; the table of scheduled reminders stays until the
// next scheduling replaces it.
struct UpdateReminderPreferences final : Vornic::StateUpdater<AppState>, ReminderChoice {
    using ReminderChoice::ReminderChoice;
    explicit UpdateReminderPreferences(ReminderChoice choice) : ReminderChoice(std::move(choice)) {}
    void updateState(AppState& state) const override;
};

} // namespace RemindersLogic
