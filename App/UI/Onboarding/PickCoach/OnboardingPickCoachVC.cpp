/*
 * Connects the coach picker's view to the store. Taps arrive through the two callbacks that
 * setupInteraction installs on the view and leave as dispatched actions; the new choice then
 * returns to the view as state. The controller keeps no choice of its own.
 */
#include "App/UI/Onboarding/PickCoach/OnboardingPickCoachVC.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/UI/Onboarding/OnboardingRoutes.hpp"
#include "App/UI/Shared/ChatCells/OnboardingChatCell.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/Prestal/Prestal.hpp"
#include "Platform/UIKit/Views/UIGestureRecognizer.hpp"

#include <algorithm>

namespace Onboarding {

OnboardingPickCoachVC::OnboardingPickCoachVC(std::shared_ptr<Vornic::AnyStore> store, bool connected)
    : ViewController(std::move(store), connected) {
    Prestal::setEnabled(*this, true);
}

// Returns a reference to one function shared by all instances, so assigning through it sets the
// hook. It starts empty, and the tap handler checks for that.
std::function<Vornic::DispatchablePtr()>& OnboardingPickCoachVC::trackCoachSelected() {
    static std::function<Vornic::DispatchablePtr()> track;
    return track;
}

Sardel::RouteTable OnboardingPickCoachVC::routeTable() {
    return RouteTableHook::tableFor(Screen::onboardingPickCoach, *this, anyStore());
}

void OnboardingPickCoachVC::setupInteraction() {
    // The view stores these closures; a strong pointer to the controller in them would make a
    // cycle. shared_from_this also needs the controller to be held by a shared_ptr already.
    std::weak_ptr<OnboardingPickCoachVC> weak = std::static_pointer_cast<OnboardingPickCoachVC>(shared_from_this());
    auto view = modellableView();
    view->userDidTapActionButton = [weak] {
        auto self = weak.lock();
        if (!self) return;
        (void)self->anyStore()->dispatch(std::make_shared<const OnboardingLogic::GoToOnboardingChat>(true));
        // Tracking follows the navigation action, and is skipped if the hook is empty or returns a
        // null action.
        if (auto track = trackCoachSelected())
            if (auto action = track()) (void)self->anyStore()->dispatch(action);
    };
    view->userDidTapCoachCell = [weak](Models::Coach coach) {
        auto self = weak.lock();
        if (!self) return;
        // Tapping the chosen coach again takes the choice back.
        auto current = self->state();
        std::optional<Models::Coach> chosen = coach;
        // With secondCoach chosen, tapping secondCoach sends an empty choice and tapping
        // thirdCoach sends thirdCoach. Without a state the tapped coach is sent as it is.
        if (current && current->userData.onboarding.chosenCoach == coach) chosen.reset();
        (void)self->anyStore()->dispatch(
            std::make_shared<const OnboardingLogic::SelectCoach>(chosen, Models::CoachChangeScreen::onboarding));
    };
}

} // namespace Onboarding
