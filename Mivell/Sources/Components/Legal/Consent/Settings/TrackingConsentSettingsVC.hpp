#pragma once

#include "Mivell/Sources/Common/Presentation/Alerts.hpp"
#include "Mivell/Sources/Components/Legal/Consent/Settings/TrackingConsentSettingsView.hpp"
#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentAdoption.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>
#include <optional>

namespace Mivell {

// The privacy settings' controller: the switches edit the local copy of the
// trackers; confirm (and accept all or deny when definitive) saves through
// the save-and-close action, cancel hides the screen, a swipe-down only
// reports itself.
class TrackingConsentSettingsVC
    : public Sardel::ViewController<Vornic::State, TrackingConsentSettingsView>,
      public Sardel::RoutableWithConfiguration {
public:
    TrackingConsentSettingsVC(std::shared_ptr<Vornic::AnyStore> store, TrackingConsentAdoption adoption,
                              TrackingConsentSettingsLocalState localState, bool connected = false);

    // Set before every dismissal the screen starts itself.
    bool isDismissingExplicitly = false;

    const TrackingConsentSettingsLocalState& localState() const { return localState_; }
    // Changes the local state, then rebuilds (when loaded).
    void updateLocalState(const std::function<void(TrackingConsentSettingsLocalState&)>& change);

    std::string routeId() const override;
    Sardel::RouteTable routeTable() override;

    // The alert of a tracker's information button.
    static AlertModel trackerInfoAlert(const TrackingConsentState::TrackerInfo& info);

protected:
    void setupInteraction() override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::optional<TrackingConsentSettingsVM> makeViewModel(const Vornic::State* state) override;

private:
    std::shared_ptr<const AnyStateWithTrackingConsent> adopted() const;
    // Every local tracker set to `enabled`.
    void setAll(bool enabled);
    // The controller's dispatch of the save with `choice` and the callback.
    void saveAndClose(Legal::TrackingConsent::TrackersToEnable choice);

    TrackingConsentAdoption adoption_;
    TrackingConsentSettingsLocalState localState_;
    bool disappearingByDismissal_ = false;
};

} // namespace Mivell
