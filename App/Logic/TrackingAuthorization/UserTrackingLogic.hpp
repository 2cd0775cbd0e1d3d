#pragma once

#include "App/Backend/Settings.hpp"
#include "App/State/AppState.hpp"
#include "Platform/Foundation/Values/Error.hpp"
#include "Platform/Vornic/Dispatchable.hpp"

// When the system's tracking-permission prompt is asked for.
namespace UserTrackingLogic {

// Asks for the tracking permission when it was never answered and the remote
// settings enable the prompt at `position`. Without remote settings nothing is asked.
struct RequestAuthorizationIfNeeded final : Vornic::ReturningSideEffect<void> {
    explicit RequestAuthorizationIfNeeded(Backend::Settings::UserTrackingPopupPosition position) : position(position) {}
    Backend::Settings::UserTrackingPopupPosition position;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext& context) const override;
};

} // namespace UserTrackingLogic
