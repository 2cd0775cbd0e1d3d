#pragma once

#include "App/Logic/CoachMessages/CoachMessagesTrackingService.hpp"
#include "Mivell/Sources/Common/Configurations/MivellConfigurations.hpp"

#include <string>

namespace Metrics {

// The app's analytics: no custom identifiers, the console logger, the
// notification logger and the coach's service over `dispatch` (in that order,
// after the framework's own forwarding to the tracking client), and the
// catalogue. `kestrinKey` is the tracking client's signing key, a setting.
Mivell::AnalyticsConfigurations analyticsConfigurations(CoachMessagesTrackingService::Dispatch dispatch,
                                                        bool installedBeforeTavlo, std::string kestrinKey);

// The outside services the app starts: the outside analytics kit only.
Mivell::ThirdPartiesConfigurations thirdPartiesConfigurations();

} // namespace Metrics
