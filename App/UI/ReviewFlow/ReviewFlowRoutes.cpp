/*
 * Builds the navigation instructions that put a review step on screen and take the whole flow
 * down. The steps are modally presented controllers and no list of them is kept here, so hiding
 * finds the lowest one by walking the presentation chain from the key window's root.
 */
#include "App/UI/ReviewFlow/ReviewFlowRoutes.hpp"

#include "App/Logic/Shell/RouteContext.hpp"
#include "App/UI/ReviewFlow/ReviewFlow/ReviewFlowVC.hpp"

namespace ReviewFlow {

Sardel::NavigationInstruction showReviewFlowInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    // Held weakly, so that an instruction kept in a route table doesn't keep the store alive; the
    // lock is taken at each presentation.
    std::weak_ptr<Vornic::AnyStore> weak = store;
    return Sardel::NavigationInstruction::present([weak](const std::any& context) -> std::shared_ptr<UIKit::UIViewController> {
        const auto& step = RouteContext::as<ReviewFlowLogic::Context>(context, Screen::reviewFlow);
        auto strong = weak.lock();
        if (!strong) Runtime::fatalError("The store of the review flow is gone");
        auto controller = std::make_shared<ReviewFlowVC>(strong, ReviewFlowLocalState{step, {}}, false);
        // Each step covers the screen under it, the transition fading between them.
        controller->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
        Prestal::setEnabled(*controller, true);
        Prestal::setDelegate(*controller, makeReviewFlowTransitionDelegate(controller));
        return controller;
    });
}

Sardel::NavigationInstruction hideReviewFlowInstruction() {
    return Sardel::NavigationInstruction::custom([](const std::string&, const std::string&, bool animated, const std::any&,
                                                    Sardel::Completion completion) {
        // The first step's presenter takes every step down with it.
        auto window = UIKit::UIWindow::keyWindow();
        std::shared_ptr<UIKit::UIViewController> controller = window ? window->rootViewController() : nullptr;
        // Stops at the step nearest the root: with root, A, step 1 and step 2 presented in turn it
        // finds step 1, and dismissing from A removes both steps.
        while (controller && !std::dynamic_pointer_cast<ReviewFlowVC>(controller))
            controller = controller->presentedViewController();
        auto presenter = controller ? controller->presentingViewController() : nullptr;
        // With no step on screen there is nothing to dismiss, but the completion still runs, so a
        // caller waiting for it can go on.
        if (!presenter) {
            if (completion) completion();
            return;
        }
        presenter->dismiss(animated, [completion] {
            if (completion) completion();
        });
    });
}

} // namespace ReviewFlow
