/*
 * Builds the navigation instruction that presents the legal-update screen, creating a new
 * controller from the route's context and the store each time the instruction runs.
 */
#include "App/UI/LegalUpdate/LegalUpdateRoutes.hpp"

#include "App/Logic/Shell/RouteContext.hpp"
#include "App/UI/LegalUpdate/LegalUpdateVC.hpp"

namespace LegalUpdate {

Sardel::NavigationInstruction showLegalUpdateInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    // A strong capture would keep the store alive for as long as the instruction exists.
    std::weak_ptr<Vornic::AnyStore> weak = store;
    return Sardel::NavigationInstruction::present([weak](const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
        const auto& local = RouteContext::as<LegalUpdateLS>(context, Screen::legalUpdate);
        auto strong = weak.lock();
        // The controller can't be built without a store, so a store already destroyed ends the
        // program here.
        if (!strong) Runtime::fatalError("The store of the legal-update screen is gone");
        auto controller = std::make_shared<LegalUpdateVC>(strong, local, false);
        controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
        return controller;
    });
}

} // namespace LegalUpdate
