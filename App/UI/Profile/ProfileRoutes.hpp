#pragma once

#include "Platform/Sardel/Navigation.hpp"
#include "Platform/UIKit/UIViewController.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The profile family's screens for the app's tab bar and route tables.
namespace ProfileRoutes {

using RouteEntry = std::pair<Sardel::NavigationRequest, Sardel::NavigationInstruction>;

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
// Hide "remindersPopup", for the controller that presented it: slides the
// sheet out, then dismisses it without animation.
Sardel::NavigationInstruction hideRemindersPopup(std::weak_ptr<UIKit::UIViewController> presenter);

// Show "aboutYou": presents a new about-you page over the full screen.
Sardel::NavigationInstruction showAboutYou(const std::shared_ptr<Vornic::AnyStore>& store);

// Show "changeCoach": presents a new coach change screen modally.
Sardel::NavigationInstruction showChangeCoach(const std::shared_ptr<Vornic::AnyStore>& store);

// The entries above for the tab bar's table ("remindersPopup" hidden by `presenter`).
std::vector<RouteEntry> tabbarRoutes(const std::shared_ptr<Vornic::AnyStore>& store,
                                     std::weak_ptr<UIKit::UIViewController> presenter);

} // namespace ProfileRoutes
