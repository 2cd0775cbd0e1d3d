/*
 * Connects the coach screen's taps to local state and the store. A tap on a cell records the
 * candidate and sends a metrics action, the action button dispatches the choice and then the
 * close, and the close button dispatches the close alone. The closing_ flag is shared by both
 * buttons, so whichever acts first shuts out the other.
 */
#include "App/UI/Profile/ChangeCoach/ChangeCoachVC.hpp"

#include "App/Logic/Onboarding/OnboardingLogic.hpp"
#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Metrics/MetricsActions.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "App/Shared/Components/ViewHelpers.hpp"
#include "App/UI/Profile/ProfileStyles.hpp"
#include "App/UI/Shared/ChatCells/OnboardingStyles.hpp"

namespace {

using Models::Coach;

} // namespace

ChangeCoachVC::ChangeCoachVC(std::shared_ptr<Vornic::AnyStore> store, ChangeCoachLS localState, bool connected)
    : ViewControllerWithLocalState(std::move(store), std::move(localState), connected) {}

Sardel::RouteTable ChangeCoachVC::routeTable() {
    return RouteTableHook::tableFor(Screen::changeCoach, *this, anyStore());
}

void ChangeCoachVC::setupInteraction() {
    auto view = modellableView();
    // The view keeps these closures, so a strong pointer to its controller would form a cycle.
    // shared_from_this also requires a shared_ptr owner, which rules out calling this from the
    // constructor.
    std::weak_ptr<ChangeCoachVC> weak = std::static_pointer_cast<ChangeCoachVC>(shared_from_this());
    view->userDidTapCoachCell = [weak](Coach coach) {
        auto self = weak.lock();
        if (!self) return;
        self->updateLocalState([coach](ChangeCoachLS& state) { state.newCoach = coach; });
        (void)self->anyStore()->dispatch(ProfileMetrics::TrackCoachExplored(coach));
    };
    // The current coach cannot be confirmed again, and the screen acts on its
    // first confirmation or close only.
    view->userDidTapActionButton = [weak] {
        auto self = weak.lock();
        if (!self || self->closing_) return;
        // Built afresh from the store and local state at the moment of the tap, not taken from
        // what the view last displayed.
        const auto vm = ChangeCoachVM::make(self->state().get(), self->localState());
        // The newCoach test also guards the dereference below. Picking the current coach again
        // sets newCoach yet is still refused.
        if (!self->localState().newCoach || !vm || vm->isCurrentSelected()) return;
        // Set before dispatching, so a tap arriving during the dispatch is already ignored.
        self->closing_ = true;
        (void)self->anyStore()->dispatch(
            OnboardingLogic::SelectCoach(*self->localState().newCoach, Models::CoachChangeScreen::profile));
        (void)self->anyStore()->dispatch(ProfileLogic::CloseChangeCoach());
    };
    view->userDidTapCloseButton = [weak] {
        auto self = weak.lock();
        if (!self || self->closing_) return;
        self->closing_ = true;
        (void)self->anyStore()->dispatch(ProfileLogic::CloseChangeCoach());
    };
}
