/*
 * Computes weekly averages of practice time and session count. Both sum over the sessions inside
 * the recent window and divide by weeksForAverages, which looks at the whole history. Each takes
 * `now` as an argument and uses it for the window and the divisor alike, so the two agree on the
 * moment.
 */
#include "App/State/ProfileData.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Models {

namespace {

// The bound is exclusive: a session exactly 28 days old no longer counts. There is no upper bound,
// so a session dated after `now` does count.
bool isInWindow(const ProfileData::ZaveSession& session, const Foundation::Date& now) {
    return session.date > now - ProfileData::averagesWindowSeconds;
}

} // namespace

const Foundation::CodingKeys<ProfileData::ZaveSession>& ProfileData::ZaveSession::codingKeys() {
    static const Foundation::CodingKeys<ZaveSession> keys{
        {"date", &ZaveSession::date},
        {"duration", &ZaveSession::duration},
    };
    return keys;
}

const Foundation::CodingKeys<ProfileData>& ProfileData::codingKeys() {
    static const Foundation::CodingKeys<ProfileData> keys{{"zaveSessions", &ProfileData::zaveSessions}};
    return keys;
}

std::optional<Foundation::Date> ProfileData::firstSessionDate() const {
    std::optional<Foundation::Date> first;
    for (const auto& session : zaveSessions)
        if (!first || session.date < *first) first = session.date;
    return first;
}

std::int64_t ProfileData::weeksForAverages(const Foundation::Date& now) const {
    const auto first = firstSessionDate();
    // With no sessions the divisor is 1, so the averages come out as 0 instead of dividing by
    // zero.
    if (!first) return 1;
    // Whole weeks elapsed, before the 1 is added. Ten days give 1, hence 2 weeks; forty days give
    // 5, hence 6, clamped to 4; three days in the future give -1, hence 0, raised to 1.
    const double weeks = std::floor((now - *first) / 60 / 60 / 24 / 7);
    // Clamped before it becomes an integer: a far future or past first session
    // stays within 1...4.
    return static_cast<std::int64_t>(std::clamp(weeks + 1, 1.0, double(maximumWeeksForAverages)));
}

double ProfileData::averageSecondsPerWeek(const Foundation::Date& now) const {
    std::int64_t total = 0;
    for (const auto& session : zaveSessions) {
        if (!isInWindow(session, now)) continue;
        // On overflow the total holds a wrapped value, so it is replaced by the nearest limit. The
        // sign of the duration tells which one, since a sum overflows only when both terms have
        // the same sign.
        if (__builtin_add_overflow(total, session.duration, &total))
            total = session.duration > 0 ? std::numeric_limits<std::int64_t>::max()
                                         : std::numeric_limits<std::int64_t>::min();
    }
    // Integer division comes before the cast: 1000 seconds over 3 weeks give 333.0.
    return static_cast<double>(total / weeksForAverages(now));
}

double ProfileData::averageSessionsPerWeek(const Foundation::Date& now) const {
    const auto count = std::count_if(zaveSessions.begin(), zaveSessions.end(),
                                     [&](const ZaveSession& session) { return isInWindow(session, now); });
    // Both sides become doubles first, so fractions survive: 3 sessions over 2 weeks give 1.5.
    return static_cast<double>(count) / static_cast<double>(weeksForAverages(now));
}

} // namespace Models
