#pragma once

#include "App/Backend/Settings.hpp"
#include "App/State/AppState.hpp"
#include "App/UI/Profile/Cells/ProfileCells.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// What the profile tab shows: the user's name, the practice history, the
// completed courses and which entries are offered.
struct ProfileVM {
    std::string name;
    Models::ProfileData profileData;
    std::int64_t coursesCompleted = 0;
    bool isPrivacySettingsShown = false;
    Backend::Settings::CourseUIName courseUiName = Backend::Settings::CourseUIName::course;
    bool remindersAvailable = false;
    // The moment the averages are taken at.
    Foundation::Date now;

    explicit ProfileVM(const AppState& state) : ProfileVM(state, Foundation::Date::now()) {}
    ProfileVM(const AppState& state, Foundation::Date now);
    ProfileVM() = default;

    struct SectionModel {
        enum class CellModelType { stats, tappable };
        CellModelType cellModelType;
        std::string cellIdentifier;
        std::vector<std::variant<StatsCellVM, TappableProfileCellVM>> cellModels;
    };
    // The list's sections: the statistics, then the entry groups.
    std::vector<SectionModel> sections() const;

    // "1.5h" for 5400 seconds; "0h" for exactly none.
    static std::string hoursText(double seconds, bool zeroAsWhole);

    friend bool operator==(const ProfileVM& a, const ProfileVM& b) {
        return a.name == b.name && a.profileData == b.profileData && a.coursesCompleted == b.coursesCompleted &&
               a.isPrivacySettingsShown == b.isPrivacySettingsShown && a.courseUiName == b.courseUiName &&
               a.remindersAvailable == b.remindersAvailable;
    }
};
