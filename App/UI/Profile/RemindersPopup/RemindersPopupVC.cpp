/*
 * Controls the reminder popup: it turns taps and picker changes from the view into local state
 * edits or store actions. Time and day edits stay in the local state until save, which sends them
 * in one action; closing sends only a dismissal and the edits are dropped. Visibility is part of
 * the same local state: viewDidAppear switches it on and hideAnimated switches it off, and the
 * view animates the difference.
 */
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/PickerPopup/ReminderTimeRules.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

RemindersPopupVC::RemindersPopupVC(std::shared_ptr<Vornic::AnyStore> store, RemindersPopupLS localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {
    // Keeps the presenting screen in place behind the popup, so that the blur has something to
    // show through.
    modalPresentationStyle = UIKit::UIModalPresentationStyle::overCurrentContext;
}

void RemindersPopupVC::viewDidAppear(bool animated) {
    ViewControllerWithLocalState::viewDidAppear(animated);
    // The sheet is raised only once the controller is on screen, so the slide-in is visible.
    updateLocalState([](RemindersPopupLS& state) { state.shouldUIBeVisible = true; });
}

void RemindersPopupVC::hideAnimated(std::function<void()> completion) {
    updateLocalState([](RemindersPopupLS& state) { state.shouldUIBeVisible = false; });
    // The 0.3 s wait equals the length of the view's slide animation; a shorter one would run the
    // completion while the sheet is still moving. The block owns the completion and does not need
    // the controller.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.3, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

Sardel::RouteTable RemindersPopupVC::routeTable() {
    return RouteTableHook::tableFor(Screen::remindersPopup, *this, anyStore());
}

void RemindersPopupVC::setupInteraction() {
    auto view = modellableView();
    // The view stores these closures, so a strong reference to the controller would keep both
    // alive.
    std::weak_ptr<RemindersPopupVC> weak = std::static_pointer_cast<RemindersPopupVC>(shared_from_this());
    // The first close or save ends the popup; later taps while it goes are ignored.
    view->didTapOnClose = [weak] {
        auto self = weak.lock();
        if (!self || self->closing_) return;
        self->closing_ = true;
        (void)self->anyStore()->dispatch(RemindersLogic::DismissRemindersPopup());
    };
    view->didSaveRemindersPreferences = [weak] {
        auto self = weak.lock();
        if (!self || self->closing_) return;
        self->closing_ = true;
        // A copy of the edited values, taken at the moment of the tap.
        const auto local = self->localState();
        (void)self->anyStore()->dispatch(RemindersLogic::SaveAndHideRemindersPopup(
            true, local.selectedReminderHours, local.selectedReminderMinutes, local.selectedReminderWeekDays));
    };
    view->didChangeTimePickerSelection = [weak](const Components::TimePickerSelection& selection) {
        if (auto self = weak.lock())
            self->updateLocalState([&](RemindersPopupLS& state) {
                // Hours and minutes are changed in place, in one local state update.
                ReminderTimeRules::applyTimeSelection(selection, state.selectedReminderHours,
                                                      state.selectedReminderMinutes);
            });
    };
    view->didChangeWeekDaySelection = [weak](int day) {
        if (auto self = weak.lock())
            self->updateLocalState(
                [&](RemindersPopupLS& state) { ReminderTimeRules::toggleWeekDay(state.selectedReminderWeekDays, day); });
    };
}
