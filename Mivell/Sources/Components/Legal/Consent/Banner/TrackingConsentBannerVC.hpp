#pragma once

#include "Mivell/Sources/Components/Legal/Consent/Banner/TrackingConsentBannerView.hpp"
#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentAdoption.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Sardel/ViewController.hpp"

#include <memory>
#include <optional>

namespace Mivell {

// The consent banner's controller: its three buttons dispatch their event and
// then the save with accept all or deny all, or open the privacy settings
// with the same callback. It never closes itself: the save hides it.
class TrackingConsentBannerVC
    : public Sardel::ViewController<Vornic::State, TrackingConsentBannerView>,
      public Sardel::RoutableWithConfiguration {
public:
    TrackingConsentBannerVC(std::shared_ptr<Vornic::AnyStore> store, TrackingConsentAdoption adoption,
                            TrackingConsentBannerLocalState localState, bool connected = false);

    const TrackingConsentBannerLocalState& localState() const { return localState_; }
    // Changes the local state, then rebuilds (when loaded).
    void updateLocalState(const std::function<void(TrackingConsentBannerLocalState&)>& change);

    std::string routeId() const override;
    // Shows the settings over the banner; hides the banner.
    Sardel::RouteTable routeTable() override;

protected:
    void viewDidLoad() override;
    void setupInteraction() override;
    std::optional<TrackingConsentBannerVM> makeViewModel(const Vornic::State* state) override;

private:
    TrackingConsentAdoption adoption_;
    TrackingConsentBannerLocalState localState_;
};

} // namespace Mivell
