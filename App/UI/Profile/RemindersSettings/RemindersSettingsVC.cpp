/*
 * Connects the reminder settings screen to the store. The switch changes local state at once and
 * the store half a second later, while the time and day rows only ask for a picker popup. After
 * each model update it compares notification permissions and turns the switch off locally when
 * they were lost or refused.
 */
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVC.hpp"

#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"
#include "Platform/UIKit/Drawing/UIScreen.hpp"

namespace {

using CellType = ProfileCellWithDataVM::CellType;

} // namespace

RemindersSettingsVC::RemindersSettingsVC(std::shared_ptr<Vornic::AnyStore> store,
                                         RemindersSettingsLocalState localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {}

Sardel::RouteTable RemindersSettingsVC::routeTable() {
    return RouteTableHook::tableFor(Screen::remindersSettings, *this, anyStore());
}

void RemindersSettingsVC::setupInteraction() {
    auto view = modellableView();
    // Weak, because the view keeps the closures below for as long as it lives.
    std::weak_ptr<RemindersSettingsVC> weak = std::static_pointer_cast<RemindersSettingsVC>(shared_from_this());
    view->didTapOnClose = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(ProfileLogic::HideRemindersSettings());
    };
    view->didToggleReminders = [weak](bool on) {
        auto self = weak.lock();
        if (!self) return;
        // Updated before the delay so that the switch and the rows follow the tap immediately.
        self->updateLocalState([on](RemindersSettingsLocalState& state) { state.remindersEnabled = on; });
        // The user's change is sent even when the screen is closed before the
        // delay ends: the block holds the store, not the controller.
        Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.5, [store = self->anyStore(), on] {
            (void)store->dispatch(ProfileLogic::UpdateReminderNotificationsIfAuthorized(on));
        });
    };
    view->didTapOnCell = [weak](CellType type) {
        // Any cell type other than time opens the week day picker.
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(ProfileLogic::GoToPickerPopup(
                type == CellType::time ? ProfileLogic::PickerType::time : ProfileLogic::PickerType::weekDays));
    };
}

// Reacts to a change between two models, not to a state, so the first model never triggers it.
// This also ends the cycle: the update caused by the local change below sees the same permission
// on both sides. Going from undecided to denied sets only refused; going from authorized to denied
// sets both, and the switch is still changed once.
void RemindersSettingsVC::didUpdate(const std::optional<RemindersSettingsVM>& oldModel) {
    const auto& vm = viewModel();
    // A permission withdrawn, or refused when the switch asked for it, turns
    // the switch back off: reminders cannot be on without it.
    const bool lost = vm && oldModel && oldModel->areNotificationsEnabled && !vm->areNotificationsEnabled;
    const bool refused = vm && oldModel && !oldModel->areNotificationsDenied && vm->areNotificationsDenied;
    if (lost || refused)
        updateLocalState([](RemindersSettingsLocalState& state) { state.remindersEnabled = false; });
}
