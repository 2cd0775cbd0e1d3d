#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"

#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVC.hpp"

namespace ReviewFlow {

Sardel::NavigationInstruction showReviewFlowInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    std::weak_ptr<Vornic::AnyStore> weak = store;
    return Sardel::NavigationInstruction::present([weak](const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
        const auto& step = Sardel::contextAs<ReviewFlowLogic::Context>(context, "Context should be a ReviewFlowLogic.Context");
        auto strong = weak.lock();
        if (!strong) Runtime::fatalError("The store of the review flow is gone");
        auto controller = std::make_shared<ReviewFlowVC>(strong, ReviewFlowLocalState{step, {}}, false);
        controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
        Prestal::setEnabled(*controller, true);
        Prestal::setDelegate(*controller, makeReviewFlowTransitionDelegate(controller));
        controller->setConnected(true);
        return controller;
    });
}

Sardel::NavigationInstruction hideReviewFlowInstruction() {
    return Sardel::NavigationInstruction::custom([](const std::string&, const std::string&, bool animated, const std::any&,
                                                    Sardel::Completion completion) {
        // The first step's presenter takes every step down with it.
        auto window = UIKit::UIWindow::keyWindow();
        std::shared_ptr<UIKit::UIViewController> controller = window ? window->rootViewController() : nullptr;
        while (controller && !std::dynamic_pointer_cast<ReviewFlowVC>(controller))
            controller = controller->presentedViewController();
        auto presenter = controller ? controller->presentingViewController() : nullptr;
        if (!presenter) {
            if (completion) completion();
            return;
        }
        presenter->dismiss(animated, [completion] {
            if (completion) completion();
        });
    });
}

std::vector<std::pair<Sardel::NavigationRequest, Sardel::NavigationInstruction>> reviewFlowRoutes(
    const std::shared_ptr<Vornic::AnyStore>& store) {
    return {{Sardel::NavigationRequest::show("reviewFlow"), showReviewFlowInstruction(store)},
            {Sardel::NavigationRequest::hide("reviewFlow"), hideReviewFlowInstruction()}};
}

} // namespace ReviewFlow
