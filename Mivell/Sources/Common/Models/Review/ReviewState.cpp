/*
 * Maps the review record, its nested configuration and the user preference to their stored form.
 * One table of pairs serves both directions of the preference's text conversion, and the raw-value
 * specialization hands those two functions to the coding layer. The key tables then tie each JSON
 * key to a member.
 */
#include "Mivell/Sources/Common/Models/Review/ReviewState.hpp"

#include "Platform/Runtime/RawTextTable.hpp"

// Stands ahead of the key tables because a specialization must be declared before the first use
// that would instantiate it, and ReviewState has a member of this enum.
template <>
struct Foundation::RawRepresentable<Mivell::ReviewState::UserPreference>
    : Runtime::RawTextCoding<Mivell::ReviewState::UserPreference, Mivell::toString,
                                       Mivell::userPreferenceFromString> {};

namespace Mivell {
namespace {

using Preference = ReviewState::UserPreference;
// Read in both directions, so a new enumerator needs its row here.
constexpr std::pair<Preference, std::string_view> preferenceTexts[] = {
    {Preference::like, "like"}, {Preference::dislike, "dislike"}, {Preference::noPreference, "noPreference"}};

} // namespace

std::string_view toString(Preference value) { return Runtime::toRawText(preferenceTexts, value); }
std::optional<Preference> userPreferenceFromString(std::string_view text) { return Runtime::fromRawText(preferenceTexts, text); }

const Foundation::CodingKeys<ReviewState::Configuration>& ReviewState::Configuration::codingKeys() {
    // Built on the first call and shared afterwards, so callers may keep the reference while the
    // program runs.
    static const Foundation::CodingKeys<Configuration> keys{
        {"softTriggersFactor", &Configuration::softTriggersFactor},
        {"hardTriggersFactor", &Configuration::hardTriggersFactor},
        {"reviewMaxRequestsPerVersion", &Configuration::reviewMaxRequestsPerVersion},
        {"reviewMinTimeBetweenRequests", &Configuration::reviewMinTimeBetweenRequests},
        {"shouldSkipSurvey", &Configuration::shouldSkipSurvey},
        {"showNativePromptChance", &Configuration::showNativePromptChance},
    };
    return keys;
}

const Foundation::CodingKeys<ReviewState>& ReviewState::codingKeys() {
    // The texts are the stored format: a member can be renamed freely, but a changed text no
    // longer matches records already written.
    static const Foundation::CodingKeys<ReviewState> keys{
        {"lastReviewedVersion", &ReviewState::lastReviewedVersion},
        {"lastAppVersion", &ReviewState::lastAppVersion},
        {"userPreference", &ReviewState::userPreference},
        {"lastRequestDate", &ReviewState::lastRequestDate},
        {"softTriggerCount", &ReviewState::softTriggerCount},
        {"hardTriggerCount", &ReviewState::hardTriggerCount},
        {"shouldBypassTriggerCount", &ReviewState::shouldBypassTriggerCount},
        {"requestsCountInCurrentVersion", &ReviewState::requestsCountInCurrentVersion},
        {"_configuration", &ReviewState::_configuration},
    };
    return keys;
}

} // namespace Mivell
