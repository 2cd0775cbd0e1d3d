/*
 * Assembles the settings that the framework's analytics and outside services start with. The
 * dispatch function is moved into the coach's service, which the configuration then shares, and
 * the signing key is moved through without being read here.
 */
#include "App/Metrics/AnalyticsSetup.hpp"

#include "App/Metrics/Metrics.hpp"

#include <memory>

namespace Metrics {

Mivell::AnalyticsConfigurations analyticsConfigurations(CoachMessagesTrackingService::Dispatch dispatch,
                                                        bool installedBeforeTavlo, std::string kestrinKey) {
    using Kind = Mivell::TrackingServiceKind;
    return Mivell::AnalyticsConfigurations::make(
        installedBeforeTavlo, {},
        {Kind::consoleLogger(), Kind::notificationLogger(),
         Kind::custom(std::make_shared<CoachMessagesTrackingService>(std::move(dispatch)))},
        trackingTasks(), std::move(kestrinKey));
}

Mivell::ThirdPartiesConfigurations thirdPartiesConfigurations() {
    return {false, {Mivell::Models::ThirdParties::ServiceKind::analyticsKit()}};
}

} // namespace Metrics
