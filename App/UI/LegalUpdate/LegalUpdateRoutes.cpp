#include "App/UI/LegalUpdate/LegalUpdateRoutes.hpp"

#include "App/UI/LegalUpdate/LegalUpdateVC.hpp"

namespace LegalUpdate {

Sardel::NavigationInstruction showLegalUpdateInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    std::weak_ptr<Vornic::AnyStore> weak = store;
    return Sardel::NavigationInstruction::present([weak](const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
        const auto& local = Sardel::contextAs<LegalUpdateLS>(context, "Context should be a LegalUpdateLS");
        auto strong = weak.lock();
        if (!strong) Runtime::fatalError("The store of the legal-update screen is gone");
        auto controller = std::make_shared<LegalUpdateVC>(strong, local, false);
        controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
        controller->setConnected(true);
        return controller;
    });
}

} // namespace LegalUpdate
