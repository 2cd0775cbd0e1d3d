#pragma once

// The alert presenter of the push-notification logic, stood in for: each
// alert is dispatched as a RecordedAlert that does nothing, so that the store's
// record keeps it for the test to read and answer.
#include "App/Logic/PushNotifications/PushNotificationLogic.hpp"
#include "Platform/Vornic/Store.hpp"

#include <memory>

namespace ScreenHarness {

struct RecordedAlert final : Vornic::ReturningSideEffect<void> {
    explicit RecordedAlert(PushNotificationLogic::Alert alert) : alert(std::move(alert)) {}
    PushNotificationLogic::Alert alert;
    tl::expected<void, Foundation::Error> sideEffect(const Vornic::AnySideEffectContext&) const override { return {}; }
};

// For PushNotificationLogic::Dependencies::showAlert.
inline Vornic::DispatchablePtr recordAlert(PushNotificationLogic::Alert alert) {
    return std::make_shared<const RecordedAlert>(std::move(alert));
}

} // namespace ScreenHarness
