/*
 * Turns opening and closing a pose's details into navigation actions on one route, waiting for
 * each so that its error reaches the caller.
 */
#include "App/Logic/Poses/PosesLogic.hpp"

#include "App/Logic/LogicDependencies.hpp"
#include "Platform/Sardel/Navigation.hpp"

namespace PosesLogic {

using LogicSupport::waitFor;

tl::expected<void, Foundation::Error> GoToDetailView::sideEffect(const Vornic::AnySideEffectContext& context) const {
    return waitFor(context.dispatch(Sardel::Show(std::string(routeID), true, PoseDetailContext{pose, trigger, false})));
}

tl::expected<void, Foundation::Error> HideDetail::sideEffect(const Vornic::AnySideEffectContext& context) const {
    // A failed hide returns here, so the review trigger is dispatched only after a successful one.
    if (auto hidden = waitFor(context.dispatch(Sardel::Hide(std::string(routeID), true, {}, false))); !hidden)
        return hidden;
    return waitFor(context.dispatch(ReviewTrigger::ProcessTrigger(Mivell::Models::Review::TriggerType::soft, std::nullopt)));
}

} // namespace PosesLogic
