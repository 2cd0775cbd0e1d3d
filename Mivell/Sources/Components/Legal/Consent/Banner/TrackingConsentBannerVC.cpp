/*
 * Runs the tracking-consent banner. The view model is made from the store's state through the
 * adoption function, and the buttons answer by dispatching to the same store: first a tracking
 * event, then either a saved choice or the request to show the settings. The consent callback kept
 * in the local state is passed on with that second action.
 */
#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerVC.hpp"

#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentRoutes.hpp"

namespace Mivell {

namespace TC = Legal::TrackingConsent;

TrackingConsentBannerVC::TrackingConsentBannerVC(std::shared_ptr<Vornic::AnyStore> store,
                                                 TrackingConsentAdoption adoption,
                                                 TrackingConsentBannerLocalState localState, bool connected)
    : ViewController(std::move(store), connected), adoption_(std::move(adoption)), localState_(std::move(localState)) {}

// Before the view is loaded only the stored state changes, as there is nothing to rebuild yet.
void TrackingConsentBannerVC::updateLocalState(const std::function<void(TrackingConsentBannerLocalState&)>& change) {
    change(localState_);
    if (isViewLoaded()) rebuild();
}

std::string TrackingConsentBannerVC::routeId() const { return std::string(toString(TrackingConsentScreen::banner)); }

Sardel::RouteTable TrackingConsentBannerVC::routeTable() {
    Sardel::RouteTable table;
    // The settings screen gets the same store and adoption as the banner, so both read the consent
    // state the same way.
    table.add(Sardel::NavigationRequest::show(std::string(toString(TrackingConsentScreen::settings))),
              TrackingConsentScreenRoutes::settingsRoute(anyStore(), adoption_));
    table.add(Sardel::NavigationRequest::hide(routeId()), Sardel::NavigationInstruction::dismiss(1));
    return table;
}

// The open event is tied to loading the view, so showing an already loaded banner again does not
// send it.
void TrackingConsentBannerVC::viewDidLoad() {
    ViewController::viewDidLoad();
    (void)anyStore()->dispatch(std::make_shared<const TC::Track::BannerOnOpen>());
}

// The argument is ignored and the type-erased state is read from the store instead. There is no
// view model while the store has no state, or when the adoption finds nothing in it.
std::optional<TrackingConsentBannerVM> TrackingConsentBannerVC::makeViewModel(const Vornic::State*) {
    if (!anyStore()->hasState()) return std::nullopt;
    auto adopted = adoption_(anyStore()->getAnyState());
    if (!adopted) return std::nullopt;
    return TrackingConsentBannerVM::make(*adopted);
}

void TrackingConsentBannerVC::setupInteraction() {
    // The handlers are stored in the view, so they hold the controller weakly; a strong pointer
    // would let the view keep its own controller alive. A tap after the controller is gone does
    // nothing. shared_from_this also requires a shared_ptr to own the controller already.
    std::weak_ptr<TrackingConsentBannerVC> weak = std::static_pointer_cast<TrackingConsentBannerVC>(shared_from_this());
    auto view = modellableView();
    // Each button sends its event, then its second action, without waiting.
    auto tapThen = [weak](auto event, auto next) {
        return [weak, event, next] {
            auto self = weak.lock();
            if (!self) return;
            (void)self->anyStore()->dispatch(std::make_shared<const decltype(event)>(event));
            (void)self->anyStore()->dispatch(next(*self));
        };
    };
    // The choice is fixed here, but the callback is read at the tap, so a later updateLocalState
    // still counts.
    auto save = [](TC::TrackersToEnable choice) {
        return [choice](TrackingConsentBannerVC& self) -> Vornic::DispatchablePtr {
            return std::make_shared<const TC::UI::SaveAndClose>(choice, self.localState().trackingConsentCallback);
        };
    };
    view->didTapClose = tapThen(TC::Track::BannerDidTapClose{}, save(TC::TrackersToEnable::denyAll()));
    view->didTapAcceptAll = tapThen(TC::Track::BannerDidTapAcceptAll{}, save(TC::TrackersToEnable::acceptAll()));
    // Saves no choice: it asks for the settings route declared in routeTable and hands the
    // callback over as the navigation context.
    view->didTapCustomize = tapThen(TC::Track::BannerDidTapCustomize{}, [](TrackingConsentBannerVC& self) {
        return std::make_shared<const Sardel::Show>(std::string(toString(TrackingConsentScreen::settings)), true,
                                                    std::any(self.localState().trackingConsentCallback));
    });
}

} // namespace Mivell
