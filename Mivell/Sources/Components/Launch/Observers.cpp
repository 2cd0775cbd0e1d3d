#include "Mivell/Sources/Components/Launch/Observers.hpp"

#include "Mivell/Sources/Components/Analytics/TrackingPermission.hpp"
#include "Mivell/Sources/Components/AppSetup/AppSetupState.hpp"
#include "Platform/UIKit/UIApplication.hpp"
#include "Platform/Vornic/ObserverInterceptor.hpp"

namespace Mivell::Observers {

tl::expected<void, Foundation::Error> CheckUserTrackingStatusOnNotification::sideEffect(const MivellSideEffectContext& context) const {
    context.dispatch(Analytics::CheckUserTrackingStatus());
    return {};
}

Vornic::Interceptor observers(std::vector<Vornic::DispatchableType> appDidLoadDispatchables, Foundation::NotificationCenter& center) {
    using Observation = Vornic::ObserverInterceptor::Observation;
    const auto check = Vornic::DispatchableType::of<CheckUserTrackingStatusOnNotification>();
    std::vector<Observation> observations{
        Observation::onNotification(UIKit::UIApplication::willEnterForegroundNotification, {check}),
        Observation::onNotification(UIKit::UIApplication::didFinishLaunchingNotification, {check}),
        Observation::onStateChange(appSetupBecameReady, std::move(appDidLoadDispatchables)),
    };
    return Vornic::ObserverInterceptor(std::move(observations), center).interceptor();
}

} // namespace Mivell::Observers
