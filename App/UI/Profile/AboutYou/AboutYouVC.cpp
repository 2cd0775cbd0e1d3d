/*
 * Connects the About You page to the store. Taps on the three rows dispatch a Show for the
 * matching edit sheet, and the close button dispatches CloseAboutYou; the controller presents
 * nothing itself, leaving that to its route table.
 */
#include "App/UI/Profile/AboutYou/AboutYouVC.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/EditSheets/EditSheets.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "App/UI/Shared/Styles/ScreenStyles.hpp"
#include "Platform/Prestal/Prestal.hpp"

AboutYouVC::AboutYouVC(std::shared_ptr<Vornic::AnyStore> store, bool connected)
    : ViewController(std::move(store), connected) {
    modalPresentationStyle = UIKit::UIModalPresentationStyle::fullScreen;
}

Sardel::RouteTable AboutYouVC::routeTable() { return RouteTableHook::tableFor(Screen::aboutYou, *this, anyStore()); }

void AboutYouVC::setupInteraction() {
    auto view = modellableView();
    // The view stores these closures, so a strong capture would let the view keep its own
    // controller alive.
    std::weak_ptr<AboutYouVC> weak = std::static_pointer_cast<AboutYouVC>(shared_from_this());
    auto show = [weak](const char* route) {
        // The route is captured as a bare pointer, so it has to be a string that outlives the
        // view, as a static routeID does.
        return [weak, route] {
            if (auto self = weak.lock()) (void)self->anyStore()->dispatch(Sardel::Show(route, true));
        };
    };
    view->didTapChangeName = show(ChangeNameVC::routeID);
    view->didTapChangeBirthYear = show(ChangeBirthYearVC::routeID);
    view->didTapChangeGender = show(ChangeGenderVC::routeID);
    view->didTapCloseButton = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(ProfileLogic::CloseAboutYou());
    };
}
