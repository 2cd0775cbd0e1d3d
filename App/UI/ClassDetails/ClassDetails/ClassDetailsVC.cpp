/*
 * Connects the class details screen to the store: user actions reported by the view become
 * dispatched actions. The view exposes plain callbacks, which setupInteraction fills, and the
 * controller adds what the actions need from its view model. Starting a class is the one action
 * with a guard, since its dispatch takes time to finish and the button can be tapped again
 * meanwhile.
 */
#include "App/UI/ClassDetails/ClassDetails/ClassDetailsVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Logic/ClassDetails/ClassDetailsLogic.hpp"
#include "App/Logic/CourseSettings/CourseSettingsLogic.hpp"
#include "App/Logic/LiveClass/LiveLogic.hpp"
#include "App/Logic/Poses/PosesLogic.hpp"
#include "App/UI/ClassDetails/ClassDetailsRoutes.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"

ClassDetailsVC::ClassDetailsVC(std::shared_ptr<Vornic::AnyStore> store, ClassDetailsLS localState, bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, ClassDetailsView, ClassDetailsLS>(std::move(store), std::move(localState),
                                                                                       connected) {}

Sardel::RouteTable ClassDetailsVC::routeTable() {
    return RouteTableHook::tableFor(Screen::classDetails, *this, anyStore());
}

// Does nothing without a view model or while an earlier start is still pending. The flag is set
// before the dispatch, so a second tap finds it already raised, and it is lowered again on the
// main queue, where taps are handled too.
void ClassDetailsVC::startClass() {
    const auto& vm = viewModel();
    if (!vm || startingClass_) return;
    startingClass_ = true;
    // shared_from_this yields a base class pointer, hence the cast. The weak capture lets the
    // screen go away while the dispatch is pending.
    std::weak_ptr<ClassDetailsVC> weak = std::dynamic_pointer_cast<ClassDetailsVC>(shared_from_this());
    (void)anyStore()
        ->dispatch(LiveLogic::GoToLiveView(vm->zaveClass, playerClassType(vm->type)))
        .promise()
        .ensure(Dispatch::DispatchQueue::main(), [weak] {
            if (auto self = weak.lock()) self->startingClass_ = false;
        });
}

void ClassDetailsVC::viewWillAppear(bool animated) {
    ViewControllerWithLocalState::viewWillAppear(animated);
    // Turns the store connection on at each appearance, whatever connected value the constructor
    // received.
    setConnected(true);
}

// The controller's view stores these closures, so each holds the controller weakly; strong
// captures would keep the two alive through each other.
void ClassDetailsVC::setupInteraction() {
    auto view = modellableView();
    std::weak_ptr<ClassDetailsVC> weak = std::dynamic_pointer_cast<ClassDetailsVC>(shared_from_this());
    view->didTapStartClass = [weak] {
        if (auto self = weak.lock()) self->startClass();
    };
    view->didTapOnSettings = [weak] {
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(CourseSettingsLogic::GoToCustomizeSettings(CourseSettingsLogic::SettingsType::classSettings));
    };
    view->didTapOnPose = [weak](std::optional<ClassDetailsVM::PoseResource> pose) {
        // A tap may come without a pose, and then there is no detail screen to open.
        if (!pose) return;
        if (auto self = weak.lock())
            (void)self->anyStore()->dispatch(PosesLogic::GoToDetailView(std::move(*pose), PosesLogic::PoseTriggerScreen::zaveClass));
    };
    view->didDismiss = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(ClassDetailsLogic::HideView());
    };
}
