#pragma once

#include "Mivell/Sources/Common/Bridge/MivellSideEffect.hpp"
#include "Platform/Foundation/System/NotificationCenter.hpp"
#include "Platform/Vornic/DispatchableType.hpp"
#include "Platform/Vornic/StoreCore.hpp"

#include <vector>

namespace Mivell::Observers {

// Checks the tracking permission again when the app launches or comes back
// to the foreground.
struct CheckUserTrackingStatusOnNotification final : Vornic::NotificationObserverDispatchable, MivellSideEffect<void> {
    explicit CheckUserTrackingStatusOnNotification(const Foundation::Notification&) {}
    tl::expected<void, Foundation::Error> sideEffect(const MivellSideEffectContext& context) const override;
};

// The framework's store observers as one observer interceptor on `center`:
// the tracking-permission check on the two lifecycle notifications, and the
// app's `appDidLoadDispatchables`, in order, each time the set-up becomes ready.
Vornic::Interceptor observers(std::vector<Vornic::DispatchableType> appDidLoadDispatchables,
                              Foundation::NotificationCenter& center);

} // namespace Mivell::Observers
