/*
 * Connects the view's events to the app: closing dispatches an action, scrolling is stored in the
 * local state, and a status bar request makes UIKit ask for the style again.
 */
#include "App/UI/Onboarding/MeetOndessa/MeetOndessaVC.hpp"

#include "App/Logic/Profile/ProfileLogic.hpp"
#include "App/Logic/Shell/RouteTableHook.hpp"
#include "App/Shared/Components/DeviceTraits.hpp"
#include "App/Shared/Components/ImageAssets.hpp"
#include "App/Shared/Components/StyleUtilities.hpp"
#include "Mornel/Sources/UIKit/TargetActionable.hpp"
#include "Platform/AttributedText/AttributedText.hpp"

#include <algorithm>

namespace Onboarding {

UIKit::UIStatusBarStyle MeetOndessaVC::preferredStatusBarStyle() const {
    // Tested first, as view() would load the view just to answer a style query.
    if (!isViewLoaded()) return UIKit::UIStatusBarStyle::lightContent;
    auto view = std::static_pointer_cast<MeetOndessaView>(const_cast<MeetOndessaVC*>(this)->view());
    const auto& vm = view->model();
    // Light while the close button is over the header, or before a model exists.
    if (!vm || view->closeButtonOverHeader(vm->verticalScrollOffset)) return UIKit::UIStatusBarStyle::lightContent;
    return UIKit::UIStatusBarStyle::defaultStyle;
}

Sardel::RouteTable MeetOndessaVC::routeTable() {
    return RouteTableHook::tableFor(Screen::meetOndessa, *this, anyStore());
}

void MeetOndessaVC::setupInteraction() {
    // The view stores these closures and the controller holds the view, so strong captures would
    // form a cycle.
    std::weak_ptr<MeetOndessaVC> weak = std::static_pointer_cast<MeetOndessaVC>(shared_from_this());
    auto view = modellableView();
    view->didTapClose = [weak] {
        if (auto self = weak.lock()) (void)self->anyStore()->dispatch(std::make_shared<const ProfileLogic::CloseMeetOndessa>());
    };
    view->didScroll = [weak](CGFloat offset) {
        if (auto self = weak.lock()) self->updateLocalState([offset](MeetOndessaLS& local) { local.verticalScrollOffset = offset; });
    };
    view->needsStatusBarUpdate = [weak] {
        if (auto self = weak.lock()) self->setNeedsStatusBarAppearanceUpdate();
    };
}

} // namespace Onboarding
