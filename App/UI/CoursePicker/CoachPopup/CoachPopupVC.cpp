/*
 * Turns the popup's outcomes, an answer or a tap outside, into one hide step with delayed work
 * behind it. The view's callbacks reach the controller weakly and call answer() or tapOutside(),
 * which both go through hide(). An answer ends in a closure from the context, a tap outside in a
 * HidePopup dispatch.
 */
#include "App/UI/CoursePicker/CoachPopup/CoachPopupVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

namespace CoachPopup {

std::weak_ptr<CoachPopupVC> CoachPopupVC::weakSelf() {
    return std::dynamic_pointer_cast<CoachPopupVC>(shared_from_this());
}

Sardel::RouteTable CoachPopupVC::routeTable() {
    return RouteTableHook::tableFor(Screen::coachPopup, *this, anyStore());
}

void CoachPopupVC::setupInteraction() {
    auto weak = weakSelf();
    auto view = modellableView();
    view->content()->onPopupDismissal = [weak](bool confirmed) {
        if (auto self = weak.lock()) self->answer(confirmed);
    };
    view->didTapOutside = [weak] {
        if (auto self = weak.lock()) self->tapOutside();
    };
}

bool CoachPopupVC::hide(std::function<void(CoachPopupVC&)> then) {
    // A popup on its way out takes no second answer.
    if (!localState().shouldUIBeVisible) return false;
    // Lowered before the timer starts, so that a second tap during the 0.3 s fails the check
    // above.
    updateLocalState([](CoachPopupLocalState& state) { state.shouldUIBeVisible = false; });
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + 0.3,
                                               [weak = weakSelf(), then = std::move(then)] {
                                                   if (auto self = weak.lock()) then(*self);
                                               });
    return true;
}

void CoachPopupVC::answer(bool confirmed) {
    std::function<void()> closure;
    // Copied now, as the context may be another one when hide() runs the closure later.
    if (const auto& context = localState().context)
        closure = confirmed ? context->didConfirmClosure : context->didCancelClosure;
    // Nothing is dispatched here: what follows an answer is up to the closure, and with an empty
    // one the popup is just hidden.
    hide([closure](CoachPopupVC&) {
        if (closure) closure();
    });
}

void CoachPopupVC::tapOutside() {
    const auto& context = localState().context;
    if (!context || !context->isDismissibleOnOutsideTap) return;
    hide([](CoachPopupVC& self) { (void)self.anyStore()->dispatch(CoachPopupLogic::HidePopup()); });
}

} // namespace CoachPopup
