/*
 * Connects the legal-update screen to the app: its routes come from the shared table hook, and a
 * tap on Continue becomes an action dispatched to the store.
 */
#include "App/UI/LegalUpdate/LegalUpdateVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "Platform/AttributedText/AttributedText.hpp"
#include "Platform/UIKit/Drawing/UIImage.hpp"

#include <algorithm>

namespace LegalUpdate {

Sardel::RouteTable LegalUpdateVC::routeTable() {
    return RouteTableHook::tableFor(Screen::legalUpdate, *this, anyStore());
}

void LegalUpdateVC::setupInteraction() {
    // shared_from_this() needs an existing shared owner, so this can't run from the constructor.
    // The closure is stored in the view and holds the controller weakly to avoid an ownership
    // cycle.
    std::weak_ptr<LegalUpdateVC> weak = std::static_pointer_cast<LegalUpdateVC>(shared_from_this());
    modellableView()->didTapContinueButton = [weak] {
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(std::make_shared<const LegalLogic::SendLegalUpdateAndShowNextLegalScreenIfNeeded>());
    };
}

} // namespace LegalUpdate
