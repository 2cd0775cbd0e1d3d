#pragma once

#include "Mivell/Sources/Components/Legal/Consent/TrackingConsentAdoption.hpp"
#include "Platform/Sardel/Navigation.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>
#include <utility>
#include <vector>

// The two consent screens' routes, for the route tables of the screens that
// show them: "TrackingConsentScreen.banner" (context: the callback, required)
// and "TrackingConsentScreen.settings" (context: none or the callback). Both
// builders hold the store weakly.
namespace Mivell::TrackingConsentScreenRoutes {

// The banner over the full screen, with the screen beneath left in place.
Sardel::NavigationInstruction bannerRoute(const std::shared_ptr<Vornic::AnyStore>& store, TrackingConsentAdoption adoption);
// The privacy settings as the default sheet, editing a copy of the trackers
// the state holds at the moment of the request, both categories collapsed.
Sardel::NavigationInstruction settingsRoute(const std::shared_ptr<Vornic::AnyStore>& store,
                                            TrackingConsentAdoption adoption);

// Both show entries.
std::vector<std::pair<Sardel::NavigationRequest, Sardel::NavigationInstruction>> routes(
    const std::shared_ptr<Vornic::AnyStore>& store, const TrackingConsentAdoption& adoption);

} // namespace Mivell::TrackingConsentScreenRoutes
