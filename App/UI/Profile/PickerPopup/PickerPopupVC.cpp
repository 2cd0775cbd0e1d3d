/*
 * Connects the popup's callbacks to the controller's local state and to the store. Turning the
 * time wheel or tapping a day changes local state alone, and the store receives the edited values
 * when Save is tapped. Save and Cancel both leave through `hideThen`, which starts the fade and
 * dispatches the closing action afterwards.
 */
#include "App/UI/Profile/PickerPopup/PickerPopupVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

PickerPopupVC::PickerPopupVC(std::shared_ptr<Vornic::AnyStore> store, PickerPopupLocalState localState, bool connected)
    : ViewControllerWithHideableLocalState(std::move(store), std::move(localState), connected) {
    // Keeps the presenting screen in place underneath, so that it shows through the
    // half-transparent overlay.
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

Sardel::RouteTable PickerPopupVC::routeTable() {
    return RouteTableHook::tableFor(Screen::pickerPopup, *this, anyStore());
}

void PickerPopupVC::hideThen(std::function<Vornic::DispatchablePtr()> action) {
    // A second tap during the 0.3 s wait would otherwise queue a second closing action. The flag
    // is not set back, so one controller closes at most once.
    if (closing_) return;
    closing_ = true;
    updateLocalState([](PickerPopupLocalState& state) { state.shouldUIBeVisible = false; });
    // The block holds the store itself, not the controller, so the action still goes out if the
    // controller is released during the wait. The delay equals the length of the view's alpha
    // fade.
    auto store = anyStore();
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.3,
                                               [store, action = std::move(action)] { (void)store->dispatch(action()); });
}

void PickerPopupVC::setupInteraction() {
    auto view = modellableView();
    // The view stores these callbacks, so a strong pointer here would let the view keep its
    // controller alive. `shared_from_this` needs a controller already owned by a `shared_ptr`, so
    // this cannot run from the constructor.
    std::weak_ptr<PickerPopupVC> weak = std::static_pointer_cast<PickerPopupVC>(shared_from_this());
    view->didTapCancel = [weak] {
        if (auto self = weak.lock())
            self->hideThen([] { return std::make_shared<const ProfileLogic::ClosePickerPopup>(); });
    };
    view->didSaveRemindersPreferences = [weak] {
        auto self = weak.lock();
        if (!self) return;
        // A copy taken at the tap: a wheel that is still turning while the card fades no longer
        // affects what is saved.
        const auto local = self->localState();
        self->hideThen([local] {
            return std::make_shared<const ProfileLogic::SaveAndClosePickerPopup>(
                local.selectedReminderHours, local.selectedReminderMinutes, local.selectedReminderWeekDays);
        });
    };
    view->didChangeTimePickerSelection = [weak](const Components::TimePickerSelection& selection) {
        if (auto self = weak.lock())
            self->updateLocalState([&](PickerPopupLocalState& state) {
                ReminderTimeRules::applyTimeSelection(selection, state.selectedReminderHours,
                                                      state.selectedReminderMinutes);
            });
    };
    view->didChangeWeekDaySelection = [weak](int day) {
        if (auto self = weak.lock())
            self->updateLocalState(
                [&](PickerPopupLocalState& state) { ReminderTimeRules::toggleWeekDay(state.selectedReminderWeekDays, day); });
    };
}
