/*
 * Drives the feedback sheet through its steps: beforeContent, beforeSending, afterSending and end.
 * Appearing reveals the content, sending dispatches the text and schedules the hide, and hiding
 * first changes the local state and later dispatches the route's removal. The step is the guard
 * throughout, so repeated taps and late timers have no second effect.
 */
#include "App/UI/ClassFeedback/Feedback/FeedbackVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "Mivell/Sources/Components/Review/ReviewDispatchables.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

using FeedbackStep = FeedbackLS::Step;

FeedbackVC::FeedbackVC(std::shared_ptr<Vornic::AnyStore> store, FeedbackLS localState, bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, FeedbackView, FeedbackLS>(std::move(store), std::move(localState), connected) {}

Sardel::RouteTable FeedbackVC::routeTable() { return RouteTableHook::tableFor(Screen::feedback, *this, anyStore()); }

void FeedbackVC::setupInteraction() {
    auto view = modellableView();
    std::weak_ptr<FeedbackVC> weak = std::dynamic_pointer_cast<FeedbackVC>(shared_from_this());
    const auto hiding = [weak] {
        if (auto self = weak.lock()) self->hide();
    };
    view->didPanDownContainer = hiding;
    view->didTapBackground = hiding;
    view->didTapCloseButton = hiding;
    view->didTapSendFeedback = [weak] {
        if (auto self = weak.lock()) self->send();
    };
    // The typed text is kept in the local state, which is where send reads it.
    view->didChangeText = [weak](const std::string& text) {
        if (auto self = weak.lock()) self->updateLocalState([&](FeedbackLS& state) { state.text = text; });
    };
}

void FeedbackVC::viewWillAppear(bool animated) {
    ViewControllerWithLocalState::viewWillAppear(animated);
    setConnected(true);
}

void FeedbackVC::viewDidAppear(bool animated) {
    ViewControllerWithLocalState::viewDidAppear(animated);
    // Appearing again later must not reset the step, or a sheet already sent or closing would open
    // for sending once more.
    if (localState().step != FeedbackStep::beforeContent) return;
    updateLocalState([](FeedbackLS& state) {
        state.shouldUIBeVisible = true;
        state.step = FeedbackStep::beforeSending;
    });
}

void FeedbackVC::send() {
    if (localState().step != FeedbackStep::beforeSending) return;
    const std::string text = localState().text;
    // Moving on before the dispatch makes a second tap on send return at the guard.
    updateLocalState([](FeedbackLS& state) { state.step = FeedbackStep::afterSending; });
    (void)anyStore()->dispatch(Mivell::Review::AnswerFeedback(text));
    std::weak_ptr<FeedbackVC> weak = std::dynamic_pointer_cast<FeedbackVC>(shared_from_this());
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + thanksDuration, [weak] {
        // If the user closes the sheet during the thanks, the step is already end when this runs,
        // and hide returns at once.
        if (auto self = weak.lock()) self->hide();
    });
}

// Accepts any step but end, so the sheet can also be closed without sending, or before its content
// was shown.
void FeedbackVC::hide() {
    if (localState().step == FeedbackStep::end) return;
    updateLocalState([](FeedbackLS& state) {
        state.shouldUIBeVisible = false;
        state.step = FeedbackStep::end;
    });
    std::weak_ptr<FeedbackVC> weak = std::dynamic_pointer_cast<FeedbackVC>(shared_from_this());
    // The removal waits for hideDelay after the content is marked invisible, and is skipped if the
    // controller has gone by then.
    Dispatch::DispatchQueue::main().asyncAfter(Dispatch::DispatchTime::now() + hideDelay, [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(Sardel::Hide(routeIdentifier, false));
    });
}
