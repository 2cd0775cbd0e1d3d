/*
 * Builds the onboarding's first controller and the instructions that bring up its other screens.
 * Each instruction's closure keeps the store pointer and creates its controller only when the
 * navigation runs. The picker and the chat are made unconnected, prepared, connected here and then
 * given to Prestal as the new root together with the completion. The welcome and biography
 * controllers are instead returned still unconnected to whoever asked for them.
 */
#include "App/UI/Onboarding/OnboardingRoutes.hpp"

#include "App/UI/Onboarding/MeetOndessa/MeetOndessaVC.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatVC.hpp"
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"
#include "App/UI/Onboarding/Welcome/OnboardingVC.hpp"
#include "Platform/UIKit/Views/UIWindow.hpp"
#include "App/Logic/Shell/RouteContext.hpp"

namespace Onboarding {

std::shared_ptr<UIKit::UIViewController> makeOnboardingRoot(const std::shared_ptr<Vornic::AnyStore>& store) {
    return std::make_shared<OnboardingVC>(store, false);
}

Sardel::NavigationInstruction showOnboardingPickCoachInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::custom(
        [store](const std::string&, const std::string&, bool, const std::any&, Sardel::Completion completion) {
            auto picker = std::make_shared<OnboardingPickCoachVC>(store, false);
            Prestal::setEnabled(*picker, true);
            picker->setConnected(true);
            // With no key window, or a root that is not a Sardel::AnyViewController, nothing is
            // disconnected and the replacement still goes ahead.
            if (auto window = UIKit::UIWindow::keyWindow())
                if (auto old = std::dynamic_pointer_cast<Sardel::AnyViewController>(window->rootViewController()))
                    old->setConnected(false);
            Prestal::replaceRoot(picker, std::move(completion));
        });
}

Sardel::NavigationInstruction showOnboardingChatInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::custom(
        [store](const std::string&, const std::string&, bool, const std::any& context, Sardel::Completion completion) {
            // Read before any screen is touched, so a context of the wrong kind changes nothing on
            // screen.
            const Step step = RouteContext::as<Step>(context, Screen::onboardingChat);
            auto window = UIKit::UIWindow::keyWindow();
            auto from = window ? window->rootViewController() : nullptr;
            if (auto chat = std::dynamic_pointer_cast<OnboardingChatVC>(from)) chat->setConnected(false);
            auto chat = std::make_shared<OnboardingChatVC>(store, OnboardingChatLocalState{}, false);
            Prestal::setEnabled(*chat, true);
            Prestal::setDelegate(*chat, makeChatTransitionDelegate(chat));
            // Set while the chat is still unconnected, so the step is already in place when the
            // store's state first arrives.
            chat->setLocalState(OnboardingChatLocalState{step, "", std::nullopt});
            chat->setConnected(true);
            // The new screen is drawn at its step before the views are paired.
            if (window) {
                // A new view has no useful size yet; with the window's bounds the forced layout
                // yields the frames it will have on screen.
                chat->view()->setFrame(window->bounds());
                chat->view()->layoutIfNeeded();
            }
            // The library describes the views before it asks the delegate, and
            // calls a root change "other": the chat prepares the forward change
            // first so that its marks are part of it.
            chat->prepareTransition(from, chat, Prestal::TransitionKind::forward);
            Prestal::replaceRoot(chat, std::move(completion));
        });
}

Sardel::NavigationInstruction showMeetOndessaInstruction(const std::shared_ptr<Vornic::AnyStore>& store) {
    return Sardel::NavigationInstruction::present([store](const std::any&) {
        auto page = std::make_shared<MeetOndessaVC>(store, MeetOndessaLS{}, false);
        // Over full screen, UIKit leaves the presenting screen's views in place beneath the page.
        page->modalPresentationStyle = UIKit::UIModalPresentationStyle::overFullScreen;
        return page;
    });
}

} // namespace Onboarding
