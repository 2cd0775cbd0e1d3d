/*
 * Supplies the key tables that tie JSON names to the members of the analytics slice and its nested
 * time line types. Each table is a local static, built on the first call and shared by later ones.
 */
#include "Mivell/Sources/Common/Models/Analytics/AnalyticsState.hpp"

#include "Hestora/Sources/Helpers/HestoraCoding.hpp"

namespace Mivell {

const Foundation::CodingKeys<AnalyticsState::AppSetupMetrics::TimePoint>& AnalyticsState::AppSetupMetrics::TimePoint::codingKeys() {
    static const Foundation::CodingKeys<TimePoint> keys{{"status", &TimePoint::status}, {"timestamp", &TimePoint::timestamp}};
    return keys;
}

const Foundation::CodingKeys<AnalyticsState::AppSetupMetrics>& AnalyticsState::AppSetupMetrics::codingKeys() {
    static const Foundation::CodingKeys<AppSetupMetrics> keys{
        {"remoteConfiguration", &AppSetupMetrics::remoteConfiguration},
        {"remoteContent", &AppSetupMetrics::remoteContent},
        {"forceUpdater", &AppSetupMetrics::forceUpdater},
        {"customSteps", &AppSetupMetrics::customSteps},
    };
    return keys;
}

const Foundation::CodingKeys<AnalyticsState>& AnalyticsState::codingKeys() {
    // appSetupMetrics has no entry here although its type has a table of its own, so coding the
    // slice passes it by.
    static const Foundation::CodingKeys<AnalyticsState> keys{
        {"userTrackingStatus", &AnalyticsState::userTrackingStatus},
    };
    return keys;
}

} // namespace Mivell
