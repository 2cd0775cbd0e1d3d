#pragma once

#include "Platform/Foundation/Values/Date.hpp"
#include "Platform/Foundation/Coding/JSONCoding.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace Mivell {
class ReflectedFields;
}

namespace Models {

// The practice history: one session per practised class. The averages read
// the present moment unless one is given.
struct ProfileData {
    struct ZaveSession {
        Foundation::Date date;
        // Whole seconds practised.
        std::int64_t duration = 0;

        static const Foundation::CodingKeys<ZaveSession>& codingKeys();
        void reflectFields(Mivell::ReflectedFields& fields) const;
        friend bool operator==(const ZaveSession&, const ZaveSession&) = default;
    };

    // Sessions count towards the averages for this long.
    static constexpr double averagesWindowSeconds = 28.0 * 24 * 3600;
    static constexpr std::int64_t maximumWeeksForAverages = 4;

    std::vector<ZaveSession> zaveSessions;

    // The earliest session date (the first listed among equals).
    std::optional<Foundation::Date> firstSessionDate() const;
    // The started weeks since the first session, from 1 to 4. A first session
    // dated after `now` (a clock set back) counts as 1 week.
    std::int64_t weeksForAverages(const Foundation::Date& now) const;
    std::int64_t weeksForAverages() const { return weeksForAverages(Foundation::Date::now()); }
    // Seconds practised per week over the window, truncated to whole seconds.
    double averageSecondsPerWeek(const Foundation::Date& now) const;
    double averageSecondsPerWeek() const { return averageSecondsPerWeek(Foundation::Date::now()); }
    // Classes per week over the window.
    double averageSessionsPerWeek(const Foundation::Date& now) const;
    double averageSessionsPerWeek() const { return averageSessionsPerWeek(Foundation::Date::now()); }

    static const Foundation::CodingKeys<ProfileData>& codingKeys();
    void reflectFields(Mivell::ReflectedFields& fields) const;
    friend bool operator==(const ProfileData&, const ProfileData&) = default;
};

} // namespace Models
