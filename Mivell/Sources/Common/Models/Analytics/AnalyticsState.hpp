#pragma once

#include "Hestora/Sources/AppTransparencyTracking/IDFATransparencyManager.hpp"
#include "Mivell/Sources/Common/Models/AppSetup/AppSetupModels.hpp"
#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <map>
#include <string>
#include <vector>

namespace Mivell {

class ReflectedFields;

// The analytics slice: the user's tracking permission and the time line of the
// set-up steps. Only "userTrackingStatus" (the permission's number) is stored;
// the time line belongs to one launch and is empty after decoding.
struct AnalyticsState {
    struct AppSetupMetrics {
        // One status of one step, and when it was seen.
        struct TimePoint {
            Models::AppSetup::Status status = Models::AppSetup::Status::loading();
            Foundation::Date timestamp;

            static const Foundation::CodingKeys<TimePoint>& codingKeys();
            void reflectFields(ReflectedFields& fields) const;
            friend bool operator==(const TimePoint&, const TimePoint&) = default;
        };

        std::vector<TimePoint> remoteConfiguration;
        std::vector<TimePoint> remoteContent;
        std::vector<TimePoint> forceUpdater;
        std::map<std::string, std::vector<TimePoint>> customSteps;

        static const Foundation::CodingKeys<AppSetupMetrics>& codingKeys();
        void reflectFields(ReflectedFields& fields) const;
        friend bool operator==(const AppSetupMetrics&, const AppSetupMetrics&) = default;
    };

    Hestora::IDFAAuthorizationStatus userTrackingStatus = Hestora::IDFAAuthorizationStatus::notDetermined;
    AppSetupMetrics appSetupMetrics;

    static const Foundation::CodingKeys<AnalyticsState>& codingKeys();
    void reflectFields(ReflectedFields& fields) const;
    friend bool operator==(const AnalyticsState&, const AnalyticsState&) = default;
};

} // namespace Mivell
