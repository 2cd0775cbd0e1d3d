/*
 * Derives what the profile tab shows from the app state. The constructor copies the needed values
 * out of the state, and sections later turns them into an ordered list of cell models, formatting
 * numbers through the helpers here. The list is built afresh on each call, so the view's section
 * and item indexes hold only as long as the model is unchanged. The averages use the stored moment
 * and not the clock, so repeated calls on one model agree.
 */
#include "App/UI/Profile/ProfileScreen/ProfileVM.hpp"

#include "App/Resources/Localizable.hpp"

#include <cmath>
#include <cstdio>

namespace {

using CellType = TappableProfileCellVM::CellType;

// One decimal with a point, whatever the locale.
std::string oneDecimal(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    std::string text = buffer;
    // snprintf follows the C locale, which may write 1,5 for 1.5.
    for (auto& c : text)
        if (c == ',') c = '.';
    return text;
}

// Rounds halves away from zero before formatting. 900 seconds are 0.25 hours and become 0.3, where
// printf alone would usually print the exact tie as 0.2.
double tenths(double value) { return std::round(value * 10) / 10; }

// Makes one group of tappable entries in the given order. The first and last flags mark the ends
// of the group, and a single entry carries both.
ProfileVM::SectionModel entries(std::vector<CellType> types) {
    ProfileVM::SectionModel section{ProfileVM::SectionModel::CellModelType::tappable, "TappableProfileCell", {}};
    for (std::size_t i = 0; i < types.size(); ++i)
        section.cellModels.emplace_back(std::in_place_type<TappableProfileCellVM>,
                                        TappableProfileCellVM{types[i], i == 0, i + 1 == types.size()});
    return section;
}

} // namespace

ProfileVM::ProfileVM(const AppState& state, Foundation::Date at)
    : name(state.userData.onboarding.name.value_or("")), profileData(*state.userData.profile), now(at) {
    // Repeats count: one course finished three times and another finished once give 4.
    for (const auto& [id, completed] : state.userData.courses->completedCourses.wrappedValue) coursesCompleted += completed.times;
    isPrivacySettingsShown = state.mivell.legal().trackingConsent.allConsentsDecided();
    // Before the first set-up answer the settings' defaults apply: courses,
    // no reminders entry.
    if (const auto& settings = state.mivell.remoteConfiguration().remoteConfiguration) {
        courseUiName = settings->rebrandCoursesToChallenges ? Backend::Settings::CourseUIName::challenge
                                                            : Backend::Settings::CourseUIName::course;
        remindersAvailable = settings->remindersAvailable;
    }
}

std::string ProfileVM::hoursText(double seconds, bool zeroAsWhole) {
    // The test is on the raw seconds, so 100 seconds still give 0.0h after rounding, and so does
    // zero when the flag is off.
    if (zeroAsWhole && seconds == 0) return "0h";
    return oneDecimal(tenths(seconds / 60 / 60)) + "h";
}

// The statistics must stay first, because ProfileView gives section 0 the header and its own
// spacing. The reminders group adds a section, so there are four or five, while the privacy entry
// only lengthens the last one.
std::vector<ProfileVM::SectionModel> ProfileVM::sections() const {
    std::vector<SectionModel> list;
    double total = 0;
    for (const auto& session : profileData.zaveSessions) total += static_cast<double>(session.duration);
    SectionModel stats{SectionModel::CellModelType::stats, "StatsCell", {}};
    stats.cellModels.push_back(StatsCellVM{
        Localizable::Profile::totalZaveTime(), hoursText(total, true),
        Localizable::Profile::averageWeeklyTime() + ": " +
            hoursText(profileData.averageSecondsPerWeek(now), false)});
    stats.cellModels.push_back(StatsCellVM{
        Localizable::Profile::classesAttended(),
        std::to_string(profileData.zaveSessions.size()),
        Localizable::Profile::averageWeeklyClasses() + ": " +
            oneDecimal(tenths(profileData.averageSessionsPerWeek(now)))});
    // The setting changes just the title; the number is the same for courses and challenges.
    stats.cellModels.push_back(StatsCellVM{
        courseUiName == Backend::Settings::CourseUIName::challenge
            ? Localizable::Profile::challengesCompleted()
            : Localizable::Profile::coursesCompleted(),
        std::to_string(coursesCompleted), std::nullopt});
    list.push_back(std::move(stats));
    if (remindersAvailable) list.push_back(entries({CellType::reminders}));
    list.push_back(entries({CellType::leaveReview, CellType::followInstagram}));
    list.push_back(entries({CellType::aboutYou, CellType::changeCoach, CellType::meetOndessa}));
    if (isPrivacySettingsShown)
        list.push_back(entries({CellType::contactSupport, CellType::privacySettings}));
    else
        list.push_back(entries({CellType::contactSupport}));
    return list;
}
