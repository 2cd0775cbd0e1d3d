/*
 * Lists the names under which the user's data is stored, each paired with the member it fills.
 */
#include "App/State/UserData.hpp"

#include "Platform/Vornic/CopyOnWriteCoding.hpp"

namespace Models {

const Foundation::CodingKeys<UserData>& UserData::codingKeys() {
    // The text is the stored name: renaming a member is harmless, but changing a text stops data
    // saved under the old one from matching. Only oldAppSessionCompleted is stored under a
    // different name.
    static const Foundation::CodingKeys<UserData> keys{
        {"inheritedUser", &UserData::inheritedUser},
        {"sessionCompleted", &UserData::oldAppSessionCompleted},
        {"onboarding", &UserData::onboarding},
        {"courses", &UserData::courses},
        {"profile", &UserData::profile},
        {"messageState", &UserData::messageState},
        {"userLevel", &UserData::userLevel},
        {"lastClassFeedback", &UserData::lastClassFeedback},
        {"cumulativeMultiplier", &UserData::cumulativeMultiplier},
        {"selectedAmbientSoundId", &UserData::selectedAmbientSoundId},
        {"reminderPreferences", &UserData::reminderPreferences},
    };
    return keys;
}

} // namespace Models
