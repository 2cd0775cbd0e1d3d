#pragma once

#include "Mivell/Sources/Common/Models/Review/ReviewState.hpp"
#include "Platform/Foundation/Values/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Mivell {

namespace Models::Review {
enum class TriggerType { hard, soft };
using UserReviewPreference = ReviewState::UserPreference;

std::string_view toString(TriggerType value);  // "hard", "soft"
std::optional<TriggerType> triggerTypeFromString(std::string_view text);
} // namespace Models::Review

namespace Review {

// The policy numbers as the policy uses them: factors at least 1, the chance
// within 0 to 1, the minimum time and the request limit not negative (a value
// that is not a number counts as 0).
ReviewState::Configuration clamped(const ReviewState::Configuration& configuration);

// Whether the counter of `trigger` in `state` (already counting this trigger)
// reaches its threshold under `configuration` (taken as it is).
bool thresholdReached(const ReviewState& state, const ReviewState::Configuration& configuration,
                      Models::Review::TriggerType trigger);

// What a counted trigger leads to.
enum class Decision { none, postpone, startFlow, startNativeFlow };

// The policy for a trigger that has just been counted in `state`: the request
// limit, the reviewed version, a dislike, the threshold, the minimum time since
// the last request (postpone: the next trigger passes the threshold) and the
// draw in [0, 1) against the native-prompt chance. No configuration: none.
Decision decide(const ReviewState& state, Models::Review::TriggerType trigger,
                const std::optional<std::string>& appVersion, Foundation::Date now, double draw);

} // namespace Review
} // namespace Mivell

namespace Mivell::Augurel {
struct MivellRemoteConfiguration;
}

namespace Mivell::Review {
// The six review settings of the backend's remote configuration, which
// replace the slice's whole configuration at each refresh.
ReviewState::Configuration configuration(const Augurel::MivellRemoteConfiguration& remote);
} // namespace Mivell::Review
