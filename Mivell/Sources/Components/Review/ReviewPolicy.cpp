/*
 * Decides whether a counted review trigger leads to a request, using only the values passed in:
 * state, app version, time and draw. The configuration is first brought into range, then the
 * checks run in turn and the first that fails ends the decision. It also converts trigger types to
 * and from text and builds the configuration from the backend's settings.
 */
#include "Mivell/Sources/Components/Review/ReviewPolicy.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

#include <algorithm>
#include <cmath>

namespace Mivell {
namespace Models::Review {
namespace {
constexpr std::pair<TriggerType, std::string_view> triggerTexts[] = {{TriggerType::hard, "hard"},
                                                                     {TriggerType::soft, "soft"}};
} // namespace
std::string_view toString(TriggerType value) { return Runtime::toRawText(triggerTexts, value); }
std::optional<TriggerType> triggerTypeFromString(std::string_view text) { return Runtime::fromRawText(triggerTexts, text); }
} // namespace Models::Review

namespace Review {

using Models::Review::TriggerType;

ReviewState::Configuration clamped(const ReviewState::Configuration& configuration) {
    auto result = configuration;
    // A soft factor of 0 means soft triggers never ask; only a negative one is
    // read as 1.
    if (result.softTriggersFactor < 0) result.softTriggersFactor = 1;
    // At least 1, so the modulo in thresholdReached has a usable divisor; a limit of 0 below means
    // no request is ever made.
    result.hardTriggersFactor = std::max<std::int64_t>(result.hardTriggersFactor, 1);
    result.reviewMaxRequestsPerVersion = std::max<std::int64_t>(result.reviewMaxRequestsPerVersion, 0);
    // NaN needs its own test because std::max(NaN, 0.0) compares false and would return the NaN.
    auto notNegative = [](double value) { return std::isnan(value) ? 0.0 : std::max(value, 0.0); };
    result.reviewMinTimeBetweenRequests = notNegative(result.reviewMinTimeBetweenRequests);
    result.showNativePromptChance = std::min(notNegative(result.showNativePromptChance), 1.0);
    return result;
}

bool thresholdReached(const ReviewState& state, const ReviewState::Configuration& configuration, TriggerType trigger) {
    if (state.shouldBypassTriggerCount) return true;
    if (trigger == TriggerType::hard) {
        const auto count = state.hardTriggerCount;
        const auto factor = configuration.hardTriggersFactor;
        // A remainder by 1 is 0 and never 1, so a factor of 1 needs this case to accept every
        // counted trigger.
        if (count != 0 && factor == 1) return true;
        // Hard triggers ask on the first of each round: a factor of 3 accepts counts 1, 4 and 7.
        return factor != 0 && count % factor == 1;
    }
    const auto count = state.softTriggerCount;
    if (count == 0) return false;
    // Until the version's first request a quarter of the factor is enough, rounded up: 10 gives
    // ceil(2.5) = 3, so counts 3, 6 and 9 pass; after a request it takes 10, 20 and so on. A
    // factor of 0 stays 0 and never passes.
    const auto factor = state.requestsCountInCurrentVersion != 0
                            ? configuration.softTriggersFactor
                            : static_cast<std::int64_t>(std::ceil(static_cast<double>(configuration.softTriggersFactor) * 0.25));
    return factor != 0 && count % factor == 0;
}

Decision decide(const ReviewState& state, TriggerType trigger, const std::optional<std::string>& appVersion,
                Foundation::Date now, double draw) {
    if (!state._configuration.isPresent()) return Decision::none;
    const auto configuration = clamped(state._configuration.wrappedValue());
    if (state.requestsCountInCurrentVersion >= configuration.reviewMaxRequestsPerVersion) return Decision::none;
    if (state.lastReviewedVersion == appVersion) return Decision::none;
    if (state.userPreference == ReviewState::UserPreference::dislike) return Decision::none;
    if (!thresholdReached(state, configuration, trigger)) return Decision::none;
    // Checked after the threshold, so only a trigger that would otherwise have asked is postponed.
    // Without an earlier request there is no waiting time.
    if (state.lastRequestDate &&
        now.timeIntervalSince(*state.lastRequestDate) < configuration.reviewMinTimeBetweenRequests)
        return Decision::postpone;
    // The strict comparison makes a chance of 0 never native and, with draws below 1, a chance of
    // 1 always native.
    return draw < configuration.showNativePromptChance ? Decision::startNativeFlow : Decision::startFlow;
}

} // namespace Review
} // namespace Mivell

#include "Mivell/Sources/Common/Networking/Augurel/SetupResponse.hpp"

namespace Mivell::Review {
// The values are passed by position, so their order must follow the configuration's own: soft
// factor before hard factor, the survey switch before the chance.
ReviewState::Configuration configuration(const Augurel::MivellRemoteConfiguration& remote) {
    return {remote.softTriggersFactor,          remote.hardTriggersFactor, remote.reviewMaxRequestsPerVersion,
            remote.reviewMinTimeBetweenRequests, remote.reviewSkipSurvey,   remote.reviewShowNativePromptChance};
}
} // namespace Mivell::Review
