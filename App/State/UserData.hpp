#pragma once

#include "App/Models/Level.hpp"
#include "App/Models/Pose.hpp"
#include "App/State/CourseData.hpp"
#include "App/State/MessageState.hpp"
#include "App/State/OnboardingData.hpp"
#include "App/State/ProfileData.hpp"
#include "App/State/ReminderPreferences.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"
#include "Platform/Vornic/CopyOnWrite.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace Mivell {
class ReflectedFields;
}

namespace Models {

// The user's persisted data. The course history and the practice sessions,
// which grow with use, are shared between copies of the state until changed.
struct UserData {
    // The level never goes below this.
    static constexpr double minimumUserLevel = 1.0;

    bool inheritedUser = false;
    // Completed-session counts by course of the earlier app; coded as "sessionCompleted".
    std::map<std::string, std::int64_t> oldAppSessionCompleted;
    OnboardingData onboarding;
    Vornic::CopyOnWrite<CourseData> courses;
    Vornic::CopyOnWrite<ProfileData> profile;
    MessageState messageState;
    double userLevel = minimumUserLevel;
    ClassFeedback lastClassFeedback = ClassFeedback::ok;
    double cumulativeMultiplier = 1.0;
    std::optional<ContentID> selectedAmbientSoundId;
    ReminderPreferences reminderPreferences;

    static const Foundation::CodingKeys<UserData>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const UserData&, const UserData&) = default;
};

} // namespace Models
