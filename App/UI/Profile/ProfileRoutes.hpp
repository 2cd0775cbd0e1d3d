#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/Views/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The profile family's screens for the app's tab bar and route tables.
namespace ProfileRoutes {

// The profile tab, made once by the tab bar, connected to the store.
std::shared_ptr<UIKit::UIViewController> makeProfile(std::shared_ptr<Vornic::AnyStore> store);

// Show "remindersSettings": presents the reminder settings modally; the
// context must be a ProfileLogic::RemindersSettingsLocalState.
Sardel::NavigationInstruction showRemindersSettings(const std::shared_ptr<Vornic::AnyStore>& store);
// Show "pickerPopup": presents the picker card over the current context; the
// context must be a ProfileLogic::PickerPopupLocalState.
Sardel::NavigationInstruction showPickerPopup(const std::shared_ptr<Vornic::AnyStore>& store);
// Show "remindersPopup": presents the reminders sheet over the current
// context; the context must be a RemindersLogic::RemindersPopupLS.
Sardel::NavigationInstruction showRemindersPopup(const std::shared_ptr<Vornic::AnyStore>& store);
// Hide "remindersPopup" by the popup itself, wherever it stands: its sheet
// slides out, then it is dismissed without animation.
Sardel::NavigationInstruction popupHidesItself(std::weak_ptr<UIKit::UIViewController> popup);
// Show "aboutYou": presents a new about-you page, unconnected, covering the
// full screen (the page under it is taken away while it is shown).
Sardel::NavigationInstruction showAboutYou(const std::shared_ptr<Vornic::AnyStore>& store);

// Show "changeCoach": presents a new coach change screen modally.
Sardel::NavigationInstruction showChangeCoach(const std::shared_ptr<Vornic::AnyStore>& store);

// Show "changeName", "changeGender" or "changeBirthYear": the sheet, opened
// with the value the about-you page (`presenter`) shows.
std::shared_ptr<UIKit::UIViewController> makeEditSheet(Screen sheet, const std::shared_ptr<Vornic::AnyStore>& store,
                                                       UIKit::UIViewController* presenter);

} // namespace ProfileRoutes
