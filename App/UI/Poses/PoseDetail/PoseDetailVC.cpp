/*
 * Ties the pose detail's buttons and the device's orientation to one flag in the local state,
 * `isFullScreen`. The button flips the flag and then turns the device; a turn by hand sets the
 * flag to match. Closing dispatches an action to the store.
 */
#include "App/UI/Poses/PoseDetail/PoseDetailVC.hpp"

#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/UI/Poses/PosesRoutes.hpp"
#include "Platform/UIKit/Views/UIDevice.hpp"

PoseDetailVC::PoseDetailVC(std::shared_ptr<Vornic::AnyStore> store, PoseDetailLS localState, bool connected)
    : Sardel::ViewControllerWithLocalState<AppState, PoseDetailView, PoseDetailLS>(std::move(store), std::move(localState),
                                                                                   connected) {}

Sardel::RouteTable PoseDetailVC::routeTable() {
    return RouteTableHook::tableFor(Screen::poseDetail, *this, anyStore());
}

void PoseDetailVC::setupInteraction() {
    auto view = modellableView();
    // The callbacks live in the view, so they hold the controller weakly and do not keep it alive.
    std::weak_ptr<PoseDetailVC> weak = std::dynamic_pointer_cast<PoseDetailVC>(shared_from_this());
    view->userDidTapFullScreenButton = [weak] {
        if (auto self = weak.lock()) self->toggleFullScreen();
    };
    view->userDidTapCloseButton = [weak] {
        if (auto self = weak.lock()) self->closeDetail();
    };
}

void PoseDetailVC::toggleFullScreen() {
    updateLocalState([](PoseDetailLS& state) { state.isFullScreen = !state.isFullScreen; });
    // Reads the flag after the flip: 3 is a landscape orientation, 1 is portrait.
    UIKit::UIDevice::current().setValue(localState().isFullScreen ? 3 : 1, "orientation");
}

void PoseDetailVC::closeDetail() {
    const auto& state = localState();
    // The action needs both values; without either, the tap is ignored.
    if (!state.pose || !state.triggerScreen) return;
    (void)anyStore()->dispatch(PosesLogic::HideDetail(*state.pose, *state.triggerScreen));
}

bool PoseDetailVC::shouldAutorotate() const {
    using O = UIKit::UIDeviceOrientation;
    // Stays empty when the device lies flat or its orientation is unknown, so the current mode is
    // kept.
    std::optional<bool> full;
    switch (UIKit::UIDevice::current().orientation()) {
    case O::portrait:
    case O::portraitUpsideDown: full = false; break;
    case O::landscapeLeft:
    case O::landscapeRight: full = true; break;
    default: break;
    }
    // Answering is where the turn is noticed: the local state follows the device.
    if (full && *full != localState().isFullScreen)
        const_cast<PoseDetailVC*>(this)->updateLocalState([&](PoseDetailLS& state) { state.isFullScreen = *full; });
    return true;
}
