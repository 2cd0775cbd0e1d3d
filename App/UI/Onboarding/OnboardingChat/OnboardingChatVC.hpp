#pragma once

#include "App/Logic/Shell/Screen.hpp"
#include "App/UI/Onboarding/OnboardingChat/OnboardingChatView.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <any>
#include <functional>
#include <memory>

namespace Onboarding {

// The onboarding chat at one step. Turns the view's closures into local
// state or actions, keeps the scroll position in step with the layout, and
// prepares the animated change from one step's screen to the next.
class OnboardingChatVC : public Sardel::ViewControllerWithLocalState<AppState, OnboardingChatView, OnboardingChatLocalState>,
                         public Sardel::RoutableWithConfiguration {
public:
    OnboardingChatVC(std::shared_ptr<Vornic::AnyStore> store, OnboardingChatLocalState localState, bool connected = true);

    bool prefersStatusBarHidden() const override { return false; }
    UIKit::UIStatusBarStyle preferredStatusBarStyle() const override;

    std::string routeId() const override { return ::routeId(Screen::onboardingChat); }
    // The app's table: the next step, and the course card detail and the
    // coach's popup over the chat.
    Sardel::RouteTable routeTable() override;

    void viewDidLayoutSubviews() override;

    void handleTapOnMessage(int position);
    void showCourseDetail(const ContentID& courseId);

    // The transition library's calls for this screen.
    void prepareTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                           const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind);
    void completeTransition(const std::shared_ptr<UIKit::UIViewController>& from,
                            const std::shared_ptr<UIKit::UIViewController>& to, Prestal::TransitionKind kind);
    // The app screens' default: fade, no delay, 0.3 s.
    static Prestal::HandlerWithTimings defaultTransition() { return {Prestal::Handler::fade(), 0, 0.3}; }

    // Whether the controller is a card detail screen (set by the app).
    static std::function<bool(const UIKit::UIViewController&)>& isCardDetail();

protected:
    void setupInteraction() override;

private:
    void dispatch(Vornic::DispatchablePtr action);
};

// A delegate that forwards the library's calls to a chat screen it holds weakly.
std::shared_ptr<Prestal::TransitionDelegate> makeChatTransitionDelegate(const std::shared_ptr<OnboardingChatVC>& controller);

} // namespace Onboarding
