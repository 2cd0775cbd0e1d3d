/*
 * Runs the privacy settings screen: it turns store state plus a local copy of the trackers into
 * the view model, and view taps into local edits or store actions. Switches and expand buttons
 * change only the local copy, and each change rebuilds the view. The choices leave the screen when
 * a save is dispatched, and a failed save keeps both the screen and the edits. A flag shared by
 * the tap handlers, the save and the disappearance callbacks separates dismissals the screen began
 * from a swipe-down.
 */
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsVC.hpp"

#include "Mivell/Sources/Common/Utilities/Localizable.hpp"
#include "Platform/Dispatch/DispatchQueue.hpp"
#include "Mivell/Sources/Common/Utilities/Logger.hpp"

namespace Mivell {

namespace TC = Legal::TrackingConsent;
using Category = TrackingConsentState::TrackerCategory;

TrackingConsentSettingsVC::TrackingConsentSettingsVC(std::shared_ptr<Vornic::AnyStore> store,
                                                     TrackingConsentAdoption adoption,
                                                     TrackingConsentSettingsLocalState localState, bool connected)
    : ViewController(std::move(store), connected), adoption_(std::move(adoption)), localState_(std::move(localState)) {}

// Edits made before the view is loaded are kept in the local state without a rebuild.
void TrackingConsentSettingsVC::updateLocalState(const std::function<void(TrackingConsentSettingsLocalState&)>& change) {
    change(localState_);
    if (isViewLoaded()) rebuild();
}

std::string TrackingConsentSettingsVC::routeId() const {
    return std::string(toString(TrackingConsentScreen::settings));
}

// Ties a hide request for this screen's own route to dismissing one screen. Cancel relies on it:
// the action it dispatches carries the same `routeId()`, so the two must stay equal.
Sardel::RouteTable TrackingConsentSettingsVC::routeTable() {
    Sardel::RouteTable table;
    table.add(Sardel::NavigationRequest::hide(routeId()), Sardel::NavigationInstruction::dismiss(1));
    return table;
}

AlertModel TrackingConsentSettingsVC::trackerInfoAlert(const TrackingConsentState::TrackerInfo& info) {
    AlertModel alert;
    alert.title = info.title;
    // The description comes first, then a blank line, the retention heading, and the retention
    // text on the line below it.
    alert.message = info.description + "\n\n" + Localizable::PrivacySettings::retention() + "\n" + info.retention;
    alert.dismissingAction = AlertAction::cancel("Close");
    return alert;
}

// Gives null while the store has no state yet, and otherwise whatever the adoption function makes
// of the state, which callers also check for null.
std::shared_ptr<const AnyStateWithTrackingConsent> TrackingConsentSettingsVC::adopted() const {
    if (!anyStore()->hasState()) return nullptr;
    return adoption_(anyStore()->getAnyState());
}

// The state passed in is ignored in favour of the store's current one. Without an adopted state
// there is no model.
std::optional<TrackingConsentSettingsVM> TrackingConsentSettingsVC::makeViewModel(const Vornic::State*) {
    auto state = adopted();
    if (!state) return std::nullopt;
    return TrackingConsentSettingsVM::make(*state, localState());
}

// Both categories change within one local update, so the view rebuilds once. Trackers of any other
// category keep their consent.
void TrackingConsentSettingsVC::setAll(bool enabled) {
    updateLocalState([enabled](TrackingConsentSettingsLocalState& local) {
        for (Category category : {Category::analytics, Category::profiling})
            local.trackers = TrackerList::settingConsent(local.trackers, enabled, category);
    });
}

void TrackingConsentSettingsVC::saveAndClose(TC::TrackersToEnable choice) {
    isDismissingExplicitly = true;
    // `shared_from_this` needs the controller to be owned by a shared pointer already. The error
    // handler holds it weakly, so a pending save does not keep a closed screen alive.
    std::weak_ptr<TrackingConsentSettingsVC> weak = std::static_pointer_cast<TrackingConsentSettingsVC>(shared_from_this());
    auto store = anyStore();
    // A save that fails leaves the screen open with its edits: the flag is
    // cleared again (a later swipe-down is reported) and the user is told.
    (void)store->dispatch(std::make_shared<const TC::UI::SaveAndClose>(std::move(choice), localState().trackingConsentCallback))
        .promise()
        .catchError(Dispatch::DispatchQueue::main(), [weak](const Foundation::Error& error) {
            auto self = weak.lock();
            if (!self) return;
            self->isDismissingExplicitly = false;
            (void)self->anyStore()->dispatch(std::make_shared<const PresentAlert>(AlertModel::networkError(error)));
        });
}

void TrackingConsentSettingsVC::setupInteraction() {
    std::weak_ptr<TrackingConsentSettingsVC> weak = std::static_pointer_cast<TrackingConsentSettingsVC>(shared_from_this());
    auto view = modellableView();
    // Wraps a handler so that it holds the controller weakly and does nothing once the controller
    // is gone. A strong capture stored in the view could keep the controller alive through its own
    // view.
    auto with = [weak](auto body) {
        return [weak, body](auto&&... arguments) {
            if (auto self = weak.lock()) body(*self, arguments...);
        };
    };
    view->didTapCancel = with([](TrackingConsentSettingsVC& self) {
        // Set before the hide is dispatched, because `viewDidDisappear` would otherwise report
        // this dismissal as a swipe-down.
        self.isDismissingExplicitly = true;
        (void)self.anyStore()->dispatch(std::make_shared<const TC::Track::SettingsDidTapCancel>());
        (void)self.anyStore()->dispatch(std::make_shared<const Sardel::Hide>(self.routeId(), true));
    });
    view->didTapConfirm = with([](TrackingConsentSettingsVC& self) {
        self.isDismissingExplicitly = true;
        (void)self.anyStore()->dispatch(std::make_shared<const TC::Track::SettingsDidTapConfirm>());
        // Confirm sends the switches as they stand locally, as a choice per tracker ID.
        self.saveAndClose(TC::TrackersToEnable::custom(TrackerList::enabledByTrackerID(self.localState().trackers)));
    });
    view->didTapAcceptAll = with([](TrackingConsentSettingsVC& self) {
        (void)self.anyStore()->dispatch(std::make_shared<const TC::Track::SettingsDidTapAcceptAll>());
        // When the configuration makes the bottom buttons definitive, the tap saves at once and
        // the local switches are not consulted. Otherwise, or with no adopted state, it only turns
        // the switches on and the user still has to confirm.
        auto state = self.adopted();
        if (state && state->trackingConsentConfig().settingsAreBottomActionDefinitive)
            self.saveAndClose(TC::TrackersToEnable::acceptAll());
        else self.setAll(true);
    });
    view->didTapDenyNonEssential = with([](TrackingConsentSettingsVC& self) {
        (void)self.anyStore()->dispatch(std::make_shared<const TC::Track::SettingsDidTapDenyNonEssential>());
        // Follows the same split as accept all: an immediate save with the deny choice, or
        // switches turned off locally until confirm.
        auto state = self.adopted();
        if (state && state->trackingConsentConfig().settingsAreBottomActionDefinitive)
            self.saveAndClose(TC::TrackersToEnable::denyAll());
        else self.setAll(false);
    });
    view->didToggleExpandableCell = with([](TrackingConsentSettingsVC& self, Category category, bool enabled) {
        self.updateLocalState([&](TrackingConsentSettingsLocalState& local) {
            // A category's switch sets all its trackers together, while a sub cell's switch goes
            // by tracker ID and changes just that one.
            local.trackers = TrackerList::settingConsent(local.trackers, enabled, category);
        });
    });
    view->didTapExpandSubCells = with([](TrackingConsentSettingsVC& self, Category category) {
        self.updateLocalState([&](TrackingConsentSettingsLocalState& local) {
            // Every category other than analytics falls to the profiling flag, so a third
            // expandable category would need its own branch here.
            if (category == Category::analytics) local.isAnalyticsExpanded = !local.isAnalyticsExpanded;
            else local.isProfilingExpanded = !local.isProfilingExpanded;
        });
    });
    view->didToggleSubCell = with([](TrackingConsentSettingsVC& self, const TrackingConsentState::Tracker& tracker,
                                     bool enabled) {
        self.updateLocalState([&](TrackingConsentSettingsLocalState& local) {
            local.trackers = TrackerList::settingConsent(local.trackers, enabled, tracker.info.id);
        });
    });
    view->didTapSubCellInfoButton = with([](TrackingConsentSettingsVC& self, const TrackingConsentState::TrackerInfo& info) {
        (void)self.anyStore()->dispatch(std::make_shared<const PresentAlert>(trackerInfoAlert(info)));
    });
    // The basic row's switch is not expected to change, so a toggle is logged as fatal and no
    // local state is touched.
    view->didToggleBasicCell = [](bool) { Logger::fatal("Should not happen", Logger::MivellCategory::legal); };
}

void TrackingConsentSettingsVC::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    // Remembered here for `viewDidDisappear`, so that the dismissal still counts if it is no
    // longer being reported by then.
    disappearingByDismissal_ = isBeingDismissed();
}

void TrackingConsentSettingsVC::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    const bool dismissed = disappearingByDismissal_ || isBeingDismissed();
    // Cleared so that a later disappearance for another reason, such as being covered, does not
    // inherit this dismissal.
    disappearingByDismissal_ = false;
    // After cancel the explicit flag is true and nothing is sent. After a swipe-down it is false
    // and the event is tracked. A failed save resets it, so a swipe-down following the failure is
    // tracked too.
    if (dismissed && !isDismissingExplicitly)
        (void)anyStore()->dispatch(std::make_shared<const TC::Track::SettingsDidSwipeDownToDismiss>());
}

} // namespace Mivell
