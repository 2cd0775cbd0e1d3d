/*
 * Builds the profile family's view controllers and the instructions that present or hide them. A
 * present instruction does its work in a closure that runs later with the navigation context, from
 * which some routes read the local state their screen opens with. Those closures hold their own
 * copy of the store pointer, so they stay valid after the route table's call returns. The edit
 * sheets differ: they are built at once and take their starting value from the presenting page.
 */
#include "App/UI/Profile/ProfileRoutes.hpp"

#include "App/UI/Profile/AboutYou/AboutYouVC.hpp"
#include "App/UI/Profile/ChangeCoach/ChangeCoachVC.hpp"
#include "App/UI/Profile/EditSheets/EditSheets.hpp"
#include "App/UI/Profile/PickerPopup/PickerPopupVC.hpp"
#include "App/UI/Profile/ProfileScreen/ProfileVC.hpp"
#include "App/UI/Profile/RemindersPopup/RemindersPopupVC.hpp"
#include "App/UI/Profile/RemindersSettings/RemindersSettingsVC.hpp"
#include "App/Logic/Shell/RouteContext.hpp"
#include "Platform/Runtime/FatalError.hpp"
#include "Platform/Runtime/FatalErrorWithLocation.hpp"

#include <string>

namespace ProfileRoutes {

std::shared_ptr<UIKit::UIViewController> makeProfile(std::shared_ptr<Vornic::AnyStore> store) {
    return std::make_shared<ProfileVC>(std::move(store), true);
}

Sardel::NavigationInstruction showRemindersSettings(const std::shared_ptr<Vornic::AnyStore>& store) {
    // The store is captured by value because the parameter is a reference that may be gone by the
    // time the closure runs.
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto& local = RouteContext::as<RemindersSettingsLocalState>(context, Screen::remindersSettings);
        return std::make_shared<RemindersSettingsVC>(store, local, false);
    });
}

Sardel::NavigationInstruction showPickerPopup(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto& local = RouteContext::as<PickerPopupLocalState>(context, Screen::pickerPopup);
        return std::make_shared<PickerPopupVC>(store, local, false);
    });
}

Sardel::NavigationInstruction showRemindersPopup(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any& context) {
        const auto& local = RouteContext::as<RemindersPopupLS>(context, Screen::remindersPopup);
        return std::make_shared<RemindersPopupVC>(store, local, false);
    });
}

// Takes a weak pointer so that a stored instruction doesn't keep a closed popup alive. On every
// path the completion is either called here or handed to dismiss.
Sardel::NavigationInstruction popupHidesItself(std::weak_ptr<UIKit::UIViewController> popup) {
    return Sardel::NavigationInstruction::custom(
        [popup](const std::string&, const std::string&, bool, const std::any&, Sardel::Completion completion) {
            // The result is null when the popup is gone or is another kind of controller. There is
            // nothing to hide then, but the caller waiting on the completion must still be told.
            auto self = std::dynamic_pointer_cast<RemindersPopupVC>(popup.lock());
            if (!self) {
                if (completion) completion();
                return;
            }
            std::weak_ptr<RemindersPopupVC> weak = self;
            // The presenter is looked up after the slide has ended, since the popup may have been
            // dismissed or released in the meantime.
            self->hideAnimated([weak, completion] {
                auto shown = weak.lock();
                auto presenter = shown ? shown->presentingViewController() : nullptr;
                if (!presenter) {
                    if (completion) completion();
                    return;
                }
                // The sheet has already slid out, so a second animation here would be seen as an
                // extra transition.
                presenter->dismiss(false, completion);
            });
        });
}

Sardel::NavigationInstruction showAboutYou(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any&) {
        auto page = std::make_shared<AboutYouVC>(store, false);
        page->modalPresentationStyle = UIKit::UIModalPresentationStyle::fullScreen;
        return page;
    });
}

Sardel::NavigationInstruction showChangeCoach(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present(
        [store](const std::any&) { return std::make_shared<ChangeCoachVC>(store, ChangeCoachLS{}, false); });
}

// Returns the sheet without presenting it. A presenter that is null or not the about-you page is
// accepted, and the sheet then opens with no value.
std::shared_ptr<UIKit::UIViewController> makeEditSheet(Screen sheet, const std::shared_ptr<Vornic::AnyStore>& store,
                                                       UIKit::UIViewController* presenter) {
    // The sheets open with the value the about-you page shows.
    auto* page = dynamic_cast<AboutYouVC*>(presenter);
    std::optional<AboutYouVM> vm;
    // The model is read only from a page whose view is loaded, and it is copied, so the sheet's
    // starting value doesn't follow later changes of the page.
    if (page && page->isViewLoaded()) vm = page->viewModel();
    std::shared_ptr<Sardel::AnyViewController> screen;
    switch (sheet) {
    case Screen::changeName:
        screen = std::make_shared<ChangeNameVC>(store, ChangeNameLS{vm ? vm->name : std::nullopt}, false);
        break;
    case Screen::changeGender:
        screen = std::make_shared<ChangeGenderVC>(store, ChangeGenderLS{vm ? vm->gender : std::nullopt}, false);
        break;
    case Screen::changeBirthYear:
        screen =
            std::make_shared<ChangeBirthYearVC>(store, ChangeBirthYearLS{vm ? vm->birthYear : std::nullopt}, false);
        break;
    // Passing a screen other than the three above is a programming error and stops the app.
    default: Runtime::fatalErrorWithLocation("Not an edit sheet: " + routeId(sheet));
    }
    // The cast is made at run time from the common Sardel base to the UIKit one, and would give
    // null if a sheet were not a UIViewController.
    return std::dynamic_pointer_cast<UIKit::UIViewController>(screen);
}

} // namespace ProfileRoutes
