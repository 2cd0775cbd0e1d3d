#pragma once

#include "Mivell/Sources/Components/Legal/TrackingConsentConfig.hpp"
#include "Platform/Vornic/State.hpp"

#include <functional>
#include <memory>

namespace Mivell {

// How the consent screens see the app's state: its snapshot as the consent
// feature's protocol. The screens work on any state type that gives one.
using TrackingConsentAdoption =
    std::function<std::shared_ptr<const AnyStateWithTrackingConsent>(const Vornic::AnyState& state)>;

// The adoption of state type S through its adopter A (made from the typed
// snapshot).
template <class S, class A>
TrackingConsentAdoption trackingConsentAdoption() {
    return [](const Vornic::AnyState& state) -> std::shared_ptr<const AnyStateWithTrackingConsent> {
        if (!state) return nullptr;
        return std::make_shared<const A>(Vornic::stateAs<S>(state));
    };
}

} // namespace Mivell
